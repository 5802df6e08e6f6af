/*
 * Keeps the process-wide list of editor properties classes in registration order, each matched by
 * class name without regard to case. Register replaces a matching entry in place or appends a new
 * one, and Unregister drops every match. Find hands out a pointer into the list, and Create runs
 * the factory of the entry Find returns.
 */
#include "vorq_edit_registry.h"

namespace vorq {

TVorqEditPropertiesRegistry& TVorqEditPropertiesRegistry::Instance()
{
    // A function-local static is built on first use, so namespace-scope registration objects in
    // other source files find it ready whatever their start-up order.
    static TVorqEditPropertiesRegistry registry;
    return registry;
}

void TVorqEditPropertiesRegistry::Register(const QString& className, const QString& description,
                                           TVorqEditPropertiesFactory create)
{
    for (auto& item : FItems)
        if (item.ClassName.compare(className, Qt::CaseInsensitive) == 0) {
            // The replacement keeps the entry's position and takes the new spelling of the name.
            item = {className, description, std::move(create)};
            return;
        }
    FItems.append({className, description, std::move(create)});
}

void TVorqEditPropertiesRegistry::Unregister(const QString& className)
{
    // Removes every entry with a matching name; an unknown name leaves the list unchanged.
    FItems.removeIf([&](const TVorqRegisteredEditProperties& item) {
        return item.ClassName.compare(className, Qt::CaseInsensitive) == 0;
    });
}

const TVorqRegisteredEditProperties* TVorqEditPropertiesRegistry::Find(const QString& className) const
{
    for (const auto& item : FItems)
        if (item.ClassName.compare(className, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

std::unique_ptr<TVorqCustomEditProperties> TVorqEditPropertiesRegistry::Create(const QString& className) const
{
    const TVorqRegisteredEditProperties* item = Find(className);
    // Null both for an unknown name and for an entry whose factory is empty.
    return item && item->Create ? item->Create() : nullptr;
}

} // namespace vorq
