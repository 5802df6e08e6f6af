#pragma once
// Item lists: captioned items created through a class reference, the list of
// items carrying integer, text, object, variant and currency data, and a list
// of 32-bit integers.

#include "vorq_data_set.h"
#include "vorq_object.h"
#include "vorq_string_list.h"

#include "variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace vorq {

class TVorqCustomItemList;

class TVorqCustomItem : public TObject {
public:
    TVorqCustomItem();
    ~TVorqCustomItem() override;
    VORQ_CLASS_NAME(TVorqCustomItem)

protected:
    QString FCaption;

private:
    friend class TVorqCustomItemList;
};

// A class reference: makes a new item of one class.
using TVorqCustomItemClass = std::unique_ptr<TVorqCustomItem> (*)();

template <class T> std::unique_ptr<TVorqCustomItem> CreateItemOf()
{
    return std::make_unique<T>();
}

template <class T> constexpr TVorqCustomItemClass ItemClassOf()
{
    return &CreateItemOf<T>;
}

// Owns its items.
class TVorqCustomItemList : public TObject {
public:
    // A null class makes TVorqCustomItem items.
    explicit TVorqCustomItemList(TVorqCustomItemClass AItemClass = nullptr);
    ~TVorqCustomItemList() override;
    VORQ_CLASS_NAME(TVorqCustomItemList)

    int Count() const { return int(FLista.size()); }
    // Raises "Błędny indeks itemu." for a bad index.
    TVorqCustomItem* Items(int Index) const;
    // Creates an item of the list's class with the caption; returns its index.
    virtual int AddItem(const QString& ACaption);
    void Clear();
    // Frees the item; a bad index raises "List index out of bounds (N)".
    void DelItem(int idx);
    bool ValidIndex(int idx) const { return idx >= 0 && idx < Count(); }
    // Clears AStrings, then adds each caption with its item as object.
    void FillStrings(TStringList& AStrings) const;

private:
    TVorqCustomItemClass FItemClass;
    std::vector<std::unique_ptr<TVorqCustomItem>> FLista;
};

class TVorqItemList;

class TVorqObjItem : public TVorqCustomItem {
public:
    TVorqObjItem();
    // Frees ObjectData when the owner list owns object data.
    ~TVorqObjItem() override;
    VORQ_CLASS_NAME(TVorqObjItem)

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption) { FCaption = caption; }
    TVorqItemList* Owner() const { return FOwner; }

    int IntegerData = 0;
    QString StringData;
    TObject* ObjectData = nullptr;
    Variant VariantData;
    Currency CurrencyData;

private:
    friend class TVorqItemList;
    TVorqItemList* FOwner = nullptr;
};

// In the declaration of TVorqItemList and of each of its subclasses: the class
// name, and ItemAtIndexRaise naming the class it is called through.
#define VORQ_ITEM_LIST_CLASS(name)                                                                                     \
    VORQ_CLASS_NAME(name)                                                                                              \
    static TVorqObjItem* ItemAtIndexRaise(const TStringList& sList, int idx)                                           \
    {                                                                                                                  \
        return ItemAtIndexRaiseAs(sList, idx, QStringLiteral(#name));                                                  \
    }

class TVorqItemList : public TVorqCustomItemList {
public:
    TVorqItemList();
    ~TVorqItemList() override;
    VORQ_ITEM_LIST_CLASS(TVorqItemList)

    bool OwnsObjectData() const { return FOwnsObjectData; }
    void SetOwnsObjectData(bool owns) { FOwnsObjectData = owns; }

    // Raises "Błędny indeks itemu." for a bad index.
    TVorqObjItem* Items(int Index) const;
    // The new item's data start as 0, "", null, Null and 0.
    int AddItem(const QString& ACaption) override;
    TVorqObjItem* CreateItem(const QString& ACaption);

    // The first item with equal data, or -1; texts compare with case.
    int IndexOfInt(int iFind) const;
    int IndexOfStr(const QString& sFind) const;
    int IndexOfObj(const TObject* oFind) const;
    int IndexOfCaption(const QString& ACaption) const;

    // The item attached to entry idx of a list that FillStrings filled; null
    // for a bad index, an entry without object, or an object that is no item.
    static TVorqObjItem* ItemAtIndex(const TStringList& sList, int idx);
    // ItemAtIndex, raising "Niwłaściwy indeks dla pobrania obiektu z listy. (<class>)"
    // instead of giving null; ItemAtIndexRaise gives the class it is called through.
    static TVorqObjItem* ItemAtIndexRaiseAs(const TStringList& sList, int idx, const QString& className);

    // Appends one item per record, from the first; a blank field name leaves
    // that part of the item at its start value. A missing field raises the
    // data set's error; the items added before stay.
    void ReadDataSet(TVorqDataSet& tbl, const QString& ACaptionFld, const QString& AIntegerFld,
                     const QString& AStringFld);

private:
    bool FOwnsObjectData = false;
};

// 32-bit integers; a bad index raises "List index out of bounds (N)".
class TVorqIntegerList : public TObject {
public:
    TVorqIntegerList();
    ~TVorqIntegerList() override;
    VORQ_CLASS_NAME(TVorqIntegerList)

    int Count() const { return int(FItems.size()); }
    int AddInteger(int AValue);
    void InsertInteger(int idx, int AValue); // idx may be Count
    int IndexOfInteger(int AValue) const;
    int Integers(int Index) const;
    void SetIntegers(int Index, int AValue);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    void SortIntegers();

private:
    void CheckIndex(int index) const;

    std::vector<int> FItems;
};

} // namespace vorq
