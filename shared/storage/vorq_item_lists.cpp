/*
 * Implements the item lists. The base list owns its items and makes each one through the factory
 * function it stores. TVorqItemList builds on the base AddItem and then sets the new item's owner
 * and resets its data. Because each item asks its owner for OwnsObjectData when it is destroyed,
 * the list clears its items in its own destructor. The integer list wraps a vector. The base Items
 * raises its own message for a bad index, while DelItem and the integer list share ListIndexError.
 */
#include "vorq_item_lists.h"

#include "vorq_error.h"
#include "vorq_general_tools.h"

#include <algorithm>

namespace vorq {

namespace {

// DelItem and every integer-list check raise through here, so index 3 gives "List index out of
// bounds (3)".
[[noreturn]] void ListIndexError(int index)
{
    throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

// ---- TVorqCustomItem ----

TVorqCustomItem::TVorqCustomItem() = default;
TVorqCustomItem::~TVorqCustomItem() = default;

// ---- TVorqCustomItemList ----

TVorqCustomItemList::TVorqCustomItemList(TVorqCustomItemClass AItemClass)
    : FItemClass(AItemClass ? AItemClass : ItemClassOf<TVorqCustomItem>())
{}

TVorqCustomItemList::~TVorqCustomItemList() = default;

// Both -1 and Count fail ValidIndex. The returned pointer stays owned by the list.
TVorqCustomItem* TVorqCustomItemList::Items(int Index) const
{
    if (!ValidIndex(Index))
        throw EVorqError(QStringLiteral("Błędny indeks itemu."));
    return FLista[size_t(Index)].get();
}

int TVorqCustomItemList::AddItem(const QString& ACaption)
{
    // FItemClass is the factory fixed at construction, so a list made with ItemClassOf<Special>()
    // gets Special items without overriding AddItem.
    FLista.push_back(FItemClass());
    FLista.back()->FCaption = ACaption;
    // The new item is always last, so the first add returns 0 and the second returns 1.
    return Count() - 1;
}

void TVorqCustomItemList::Clear()
{
    // Items are freed one by one, from the list, so that none is reachable
    // while it is being destroyed.
    while (!FLista.empty()) {
        // Each pass frees one item at the end of its body, last item first.
        std::unique_ptr<TVorqCustomItem> item = std::move(FLista.back());
        FLista.pop_back();
    }
}

void TVorqCustomItemList::DelItem(int idx)
{
    if (!ValidIndex(idx))
        ListIndexError(idx);
    // The item is moved out before the erase, so the vector no longer holds it when it is freed at
    // the end of the method. Later items shift down, so after DelItem(0) the old item 1 is at
    // index 0.
    std::unique_ptr<TVorqCustomItem> item = std::move(FLista[size_t(idx)]);
    FLista.erase(FLista.begin() + idx);
}

// Entry i of AStrings ends up holding item i's caption and pointer, which ItemAtIndex reads back.
// Clearing first drops any entries that were there before.
void TVorqCustomItemList::FillStrings(TStringList& AStrings) const
{
    AStrings.Clear();
    for (const auto& item : FLista)
        AStrings.AddObject(item->FCaption, item.get());
}

// ---- TVorqObjItem ----

TVorqObjItem::TVorqObjItem() = default;

TVorqObjItem::~TVorqObjItem()
{
    // Nothing is freed unless the item was added through a TVorqItemList, which sets FOwner, and
    // that list owns object data at the moment the item is destroyed.
    if (ObjectData && FOwner && FOwner->OwnsObjectData()) {
        TObject* object = ObjectData;
        // ObjectData is cleared before the delete, so the item never holds the pointer while the
        // object is being destroyed.
        ObjectData = nullptr;
        delete object;
    }
}

// ---- TVorqItemList ----

TVorqItemList::TVorqItemList() : TVorqCustomItemList(ItemClassOf<TVorqObjItem>()) {}

TVorqItemList::~TVorqItemList()
{
    // The items ask this list whether it owns their data, so they go while it
    // is still whole.
    Clear();
}

TVorqObjItem* TVorqItemList::Items(int Index) const
{
    // The cast relies on the factory TVorqItemList passes to the base, ItemClassOf<TVorqObjItem>,
    // so every item it makes is a TVorqObjItem.
    return static_cast<TVorqObjItem*>(TVorqCustomItemList::Items(Index));
}

int TVorqItemList::AddItem(const QString& ACaption)
{
    const int index = TVorqCustomItemList::AddItem(ACaption);
    TVorqObjItem* item = Items(index);
    // Setting FOwner is what later lets the item's destructor ask this list whether it owns the
    // object data.
    item->FOwner = this;
    item->IntegerData = 0;
    item->StringData.clear();
    item->ObjectData = nullptr;
    item->VariantData = Variant::Null();
    item->CurrencyData = Currency{};
    return index;
}

TVorqObjItem* TVorqItemList::CreateItem(const QString& ACaption)
{
    // The item stays owned by the list; DelItem or Clear can free it, so the pointer must not
    // outlive it.
    return Items(AddItem(ACaption));
}

int TVorqItemList::IndexOfInt(int iFind) const
{
    // A linear scan that returns the first match. With items 0 and 2 both holding 5, IndexOfInt(5)
    // gives 0.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IntegerData == iFind)
            return i;
    return -1;
}

int TVorqItemList::IndexOfStr(const QString& sFind) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->StringData == sFind)
            return i;
    return -1;
}

// Compares pointers only, so an equal but distinct object is not found.
int TVorqItemList::IndexOfObj(const TObject* oFind) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ObjectData == oFind)
            return i;
    return -1;
}

int TVorqItemList::IndexOfCaption(const QString& ACaption) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Caption() == ACaption)
            return i;
    return -1;
}

TVorqObjItem* TVorqItemList::ItemAtIndex(const TStringList& sList, int idx)
{
    // An index outside 0..Count-1 gives null instead of raising. The dynamic_cast also gives null
    // for an entry with no object or with an object of another class.
    if (idx < 0 || idx >= sList.Count())
        return nullptr;
    return dynamic_cast<TVorqObjItem*>(sList.Objects(idx));
}

TVorqObjItem* TVorqItemList::ItemAtIndexRaiseAs(const TStringList& sList, int idx, const QString& className)
{
    TVorqObjItem* item = ItemAtIndex(sList, idx);
    if (!item)
        throw EVorqError(QStringLiteral("Niwłaściwy indeks dla pobrania obiektu z listy. (") + className + u')');
    return item;
}

// First rewinds the cursor, so records before the current position are read too.
void TVorqItemList::ReadDataSet(TVorqDataSet& tbl, const QString& ACaptionFld, const QString& AIntegerFld,
                                const QString& AStringFld)
{
    tbl.First();
    while (!tbl.Eof()) {
        // The item is appended before its fields are read, so a missing field or a non-integer
        // value leaves that half-filled item in the list. A name of only spaces counts as blank
        // here.
        TVorqObjItem* item = CreateItem(QString());
        if (!IsBlank(ACaptionFld))
            item->SetCaption(tbl.FieldByName(ACaptionFld).AsString());
        if (!IsBlank(AIntegerFld))
            item->IntegerData = tbl.FieldByName(AIntegerFld).AsInteger();
        if (!IsBlank(AStringFld))
            item->StringData = tbl.FieldByName(AStringFld).AsString();
        // Next is the only call that moves the cursor, so without it Eof would never become true.
        tbl.Next();
    }
}

// ---- TVorqIntegerList ----

TVorqIntegerList::TVorqIntegerList() = default;
TVorqIntegerList::~TVorqIntegerList() = default;

void TVorqIntegerList::CheckIndex(int index) const
{
    // The valid range is 0..Count-1. InsertInteger does its own wider check.
    if (index < 0 || index >= Count())
        ListIndexError(index);
}

int TVorqIntegerList::AddInteger(int AValue)
{
    FItems.push_back(AValue);
    return Count() - 1;
}

void TVorqIntegerList::InsertInteger(int idx, int AValue)
{
    // Unlike CheckIndex, this check accepts idx equal to Count, which appends. Inserting at 2 into
    // a list of two values puts the new value last.
    if (idx < 0 || idx > Count())
        ListIndexError(idx);
    FItems.insert(FItems.begin() + idx, AValue);
}

int TVorqIntegerList::IndexOfInteger(int AValue) const
{
    // Gives the first occurrence, or -1 when the value is absent.
    const auto it = std::find(FItems.begin(), FItems.end(), AValue);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

int TVorqIntegerList::Integers(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)];
}

void TVorqIntegerList::SetIntegers(int Index, int AValue)
{
    CheckIndex(Index);
    FItems[size_t(Index)] = AValue;
}

void TVorqIntegerList::Delete(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

void TVorqIntegerList::SortIntegers()
{
    // Sorts in ascending order in place, so {3, -1, 2} becomes {-1, 2, 3} and earlier indexes no
    // longer match their values.
    std::sort(FItems.begin(), FItems.end());
}

} // namespace vorq
