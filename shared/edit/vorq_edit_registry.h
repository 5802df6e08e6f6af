#pragma once
// The registry of editor properties classes: each entry names a class, its
// description ("name|hint") and how to make a new object of it. A module
// enters its classes when it starts and removes them when it ends
// (TVorqEditPropertiesRegistration).

#include "vorq_edit_properties.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vorq {

using TVorqEditPropertiesFactory = std::function<std::unique_ptr<TVorqCustomEditProperties>()>;

struct TVorqRegisteredEditProperties {
    QString ClassName;
    QString Description;
    TVorqEditPropertiesFactory Create;

    // The part of the description before "|", and the part after it.
    QString DisplayName() const { return Description.section(u'|', 0, 0); }
    QString Hint() const { return Description.section(u'|', 1); }
};

class TVorqEditPropertiesRegistry {
public:
    static TVorqEditPropertiesRegistry& Instance();

    // A class registered again replaces its entry.
    void Register(const QString& className, const QString& description, TVorqEditPropertiesFactory create);
    void Unregister(const QString& className);

    int Count() const { return int(FItems.size()); }
    const TVorqRegisteredEditProperties& Items(int index) const { return FItems.at(index); }
    // Class names compare without case; null when not registered.
    const TVorqRegisteredEditProperties* Find(const QString& className) const;
    // A new object of the class, or null when it is not registered.
    std::unique_ptr<TVorqCustomEditProperties> Create(const QString& className) const;

private:
    QList<TVorqRegisteredEditProperties> FItems;
};

// Registers T for its lifetime; a namespace-scope object of this type in the
// module's source registers the class at library start.
template <class T> class TVorqEditPropertiesRegistration {
public:
    TVorqEditPropertiesRegistration(const QString& className, const QString& description) : FClassName(className)
    {
        TVorqEditPropertiesRegistry::Instance().Register(
            className, description, [] { return std::unique_ptr<TVorqCustomEditProperties>(new T()); });
    }
    ~TVorqEditPropertiesRegistration() { TVorqEditPropertiesRegistry::Instance().Unregister(FClassName); }
    TVorqEditPropertiesRegistration(const TVorqEditPropertiesRegistration&) = delete;
    TVorqEditPropertiesRegistration& operator=(const TVorqEditPropertiesRegistration&) = delete;

private:
    QString FClassName;
};

} // namespace vorq
