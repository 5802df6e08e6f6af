/*
 * VarType maps a Variant's kind to a var code, and VarTypeToKonfItemType maps those codes to
 * configurator item types. It raises for any code without a mapping, so a Float, Empty or Null
 * value cannot become an item type. A configurator owns its items, its child configurators and at
 * most one object. Each child gets this configurator as its parent when added. The ini
 * configurator adds items of its own type and requires a storage before Storage is called. The
 * shortcut configurator creates its list of available shortcuts when it is constructed.
 */
#include "vorq_konfigurator.h"

#include "vorq_error.h"

namespace vorq {

namespace {

// Raises the same message text as the item lists do for a bad index.
[[noreturn]] void ListIndexError(int index)
{
    throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

// Text maps to varUString, never to varString. The final return covers any value outside the
// listed kinds.
std::uint16_t VarType(const Variant& value)
{
    switch (value.GetKind()) {
    case Variant::Kind::Empty: return varEmpty;
    case Variant::Kind::Null: return varNull;
    case Variant::Kind::Integer: return varInteger;
    case Variant::Kind::Float: return varDouble;
    case Variant::Kind::Currency: return varCurrency;
    case Variant::Kind::Boolean: return varBoolean;
    case Variant::Kind::Text: return varUString;
    case Variant::Kind::Date: return varDate;
    }
    return varEmpty;
}

// ---- items ----

TVorqInputGridCellPickValue::TVorqInputGridCellPickValue() = default;
TVorqInputGridCellPickValue::~TVorqInputGridCellPickValue() = default;

TVorqKonfiguratorItem::TVorqKonfiguratorItem() = default;
TVorqKonfiguratorItem::~TVorqKonfiguratorItem() = default;

// The pick value is owned by the item. The returned index counts from 0 in insertion order.
int TVorqKonfiguratorItem::AddPickValueItem(const QString& ACaption, const Variant& AValue)
{
    auto entry = std::make_unique<TVorqInputGridCellPickValue>();
    entry->Caption = ACaption;
    entry->Value = AValue;
    FPickValueList.push_back(std::move(entry));
    return int(FPickValueList.size()) - 1;
}

TVorqIniKonfiguratorItem::TVorqIniKonfiguratorItem() = default;
TVorqIniKonfiguratorItem::~TVorqIniKonfiguratorItem() = default;

// ---- TVorqKonfigurator ----

TVorqKonfigurator::TVorqKonfigurator() = default;

TVorqKonfigurator::~TVorqKonfigurator()
{
    // The owned object is released first, then the children, then the items, in that explicit
    // order.
    FOwnedObjectData.reset();
    FChildList.clear();
    FItems.clear();
}

TVorqKonfiguratorItem* TVorqKonfigurator::Items(int index) const
{
    // Any index outside 0..Count-1 raises, including -1 on an empty configurator.
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[size_t(index)].get();
}

int TVorqKonfigurator::Add(std::unique_ptr<TVorqKonfiguratorItem> item)
{
    // The configurator takes ownership of the item and returns its index, Count minus one.
    FItems.push_back(std::move(item));
    return Count() - 1;
}

void TVorqKonfigurator::Delete(int index)
{
    if (index < 0 || index >= Count())
        ListIndexError(index);
    // Erasing frees the item, and later items move down one index.
    FItems.erase(FItems.begin() + index);
}

int TVorqKonfigurator::AddChildConfig(std::unique_ptr<TVorqKonfigurator> child)
{
    // The parent link is set before ownership moves into FChildList, so Child(i) always has this
    // configurator as its parent.
    child->FParent = this;
    FChildList.push_back(std::move(child));
    return ChildCount() - 1;
}

TVorqKonfigurator* TVorqKonfigurator::Child(int index) const
{
    if (index < 0 || index >= ChildCount())
        ListIndexError(index);
    return FChildList[size_t(index)].get();
}

void TVorqKonfigurator::SetOwnedObjectData(std::unique_ptr<TObject> object)
{
    // Passing the object that is already held keeps it, because releasing the argument stops a
    // second owner from deleting it. Any other value, null included, replaces the held object and
    // frees it.
    if (object && object.get() == FOwnedObjectData.get()) {
        (void)object.release(); // the one already held: nothing changes
        return;
    }
    FOwnedObjectData = std::move(object);
}

TVorqKonfiguratorItemType TVorqKonfigurator::VarTypeToKonfItemType(std::uint16_t AVarType) const
{
    // varString and varUString both map to the string type. varEmpty, varNull and varDouble fall
    // to the default branch and raise with the code and the class name.
    switch (AVarType) {
    case varInteger: return vkonfiTypInteger;
    case varCurrency: return vkonfiTypCurrency;
    case varDate: return vkonfiTypDate;
    case varBoolean: return vkonfiTypBoolean;
    case varString:
    case varUString: return vkonfiTypString;
    default:
        throw EVorqError(QStringLiteral("Nie zaimplementowano konwersji:") + QString::number(AVarType) +
                         QStringLiteral(" w VarTypeToKonfItemType ") + ClassName());
    }
}

// ---- TVorqIniKonfigurator ----

TVorqIniKonfigurator::TVorqIniKonfigurator() = default;
TVorqIniKonfigurator::~TVorqIniKonfigurator() = default;

TVorqIniKonfiguratorItem* TVorqIniKonfigurator::AddItem()
{
    // The pointer is taken before the move, and the item stays owned by the configurator.
    auto item = std::make_unique<TVorqIniKonfiguratorItem>();
    TVorqIniKonfiguratorItem* result = item.get();
    Add(std::move(item));
    return result;
}

TVorqIniKonfiguratorItem* TVorqIniKonfigurator::IniItems(int index) const
{
    // A bad index raises through Items. An item that is not an ini item gives null.
    return dynamic_cast<TVorqIniKonfiguratorItem*>(Items(index));
}

TVorqStoragePrototyp& TVorqIniKonfigurator::Storage() const
{
    // Raises with this configurator's class name when no storage has been set.
    if (!FStorage)
        throw EVorqError(QStringLiteral("Nie zadano Storage - ") + ClassName());
    return *FStorage;
}

// ---- TVorqShortCutKonfigurator ----

TVorqShortCutKonfigurator::TVorqShortCutKonfigurator() : FAvailableShortCuts(std::make_unique<TVorqShortCutList>()) {}

TVorqShortCutKonfigurator::~TVorqShortCutKonfigurator() = default;

} // namespace vorq
