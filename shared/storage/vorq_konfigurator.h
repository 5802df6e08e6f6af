#pragma once
// Configurators: trees that describe a set of user settings for an editor
// showing them as rows of an input grid, one row per item. Every configurator
// owns its items, its child configurators and its owned object; storages,
// grid views, pick-list objects and ObjectData references are never freed.

#include "vorq_object.h"
#include "vorq_shortcut_list.h"
#include "vorq_storage.h"
#include "vorq_string_list.h"

#include "variant.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorq {

enum TVorqInputGridCellEditorTypes {
    vigcEdEdit = 0,
    vigcEdComboBox = 1,
    vigcEdBool = 2,
    vigcEdMemo = 3,
    vigcEdExtLookup = 4,
    vigcEdExtComboBox = 5,
};

enum TVorqKonfiguratorItemType {
    vkonfiTypString = 0,
    vkonfiTypBoolean = 1,
    vkonfiTypMemo = 2,
    vkonfiTypInteger = 3,
    vkonfiTypCurrency = 4,
    vkonfiTypDate = 5,
    vkonfiTypShortCut = 6,
};

// The type codes of a variant value, as the configurator maps them to row types.
constexpr std::uint16_t varEmpty = 0;
constexpr std::uint16_t varNull = 1;
constexpr std::uint16_t varSmallint = 2;
constexpr std::uint16_t varInteger = 3;
constexpr std::uint16_t varDouble = 5;
constexpr std::uint16_t varCurrency = 6;
constexpr std::uint16_t varDate = 7;
constexpr std::uint16_t varOleStr = 8;
constexpr std::uint16_t varBoolean = 11;
constexpr std::uint16_t varInt64 = 20;
constexpr std::uint16_t varString = 256;
constexpr std::uint16_t varUString = 258;

// The type code of a variant's value (text is varUString).
std::uint16_t VarType(const Variant& value);

class TVorqInputGridCellPickValue : public TObject {
public:
    TVorqInputGridCellPickValue();
    ~TVorqInputGridCellPickValue() override;
    VORQ_CLASS_NAME(TVorqInputGridCellPickValue)

    QString Caption;
    Variant Value;
};

class TVorqKonfiguratorItem : public TObject {
public:
    TVorqKonfiguratorItem();
    ~TVorqKonfiguratorItem() override;
    VORQ_CLASS_NAME(TVorqKonfiguratorItem)

    // Appends an entry with the caption and its own copy of the value; returns its index.
    int AddPickValueItem(const QString& ACaption, const Variant& AValue);
    const std::vector<std::unique_ptr<TVorqInputGridCellPickValue>>& PickValueList() const { return FPickValueList; }

    QString Opis;
    TVorqInputGridCellEditorTypes EditorType = vigcEdEdit;
    TStringList PickList; // its objects are the caller's
    QString Maska;
    int MaxLength = 0;
    TObject* ObjectData = nullptr; // not owned
    TVorqKonfiguratorItemType ItemType = vkonfiTypString;
    Variant DefaultValue;
    QString KeyFieldNames;
    std::vector<Variant> KeyPreValues;
    QString DisplayFieldName;
    QObject* LookupGridView = nullptr; // not owned

private:
    std::vector<std::unique_ptr<TVorqInputGridCellPickValue>> FPickValueList;
};

class TVorqIniKonfiguratorItem : public TVorqKonfiguratorItem {
public:
    TVorqIniKonfiguratorItem();
    ~TVorqIniKonfiguratorItem() override;
    VORQ_CLASS_NAME(TVorqIniKonfiguratorItem)

    QString Section;
    QString Key;
};

class TVorqKonfigurator : public TObject {
public:
    TVorqKonfigurator();
    // Frees, in this order, the owned object, the children and the items.
    ~TVorqKonfigurator() override;
    VORQ_CLASS_NAME(TVorqKonfigurator)

    // The items, as an owning object list.
    int Count() const { return int(FItems.size()); }
    TVorqKonfiguratorItem* Items(int index) const; // a bad index raises "List index out of bounds (N)"
    int Add(std::unique_ptr<TVorqKonfiguratorItem> item);
    void Delete(int index);

    // Takes the child, sets its parent and returns its index.
    int AddChildConfig(std::unique_ptr<TVorqKonfigurator> child);
    int ChildCount() const { return int(FChildList.size()); }
    TVorqKonfigurator* Child(int index) const; // a bad index raises "List index out of bounds (N)"
    TVorqKonfigurator* Parent() const { return FParent; }
    // No items and no children; an empty child still counts.
    bool IsEmpty() const { return FItems.empty() && FChildList.empty(); }

    TObject* OwnedObjectData() const { return FOwnedObjectData.get(); }
    // Frees the object held before and takes the new one; the object already
    // held is kept as it is.
    void SetOwnedObjectData(std::unique_ptr<TObject> object);

    // Maps a variant type code to the item type; an unmapped code raises
    // "Nie zaimplementowano konwersji:<code> w VarTypeToKonfItemType <class>".
    TVorqKonfiguratorItemType VarTypeToKonfItemType(std::uint16_t AVarType) const;

    QString SaveSectionId;
    QString Caption;
    bool FormAutoSize = true;
    TObject* ObjectData = nullptr; // not owned

protected:
    TVorqKonfigurator* FParent = nullptr;
    std::vector<std::unique_ptr<TVorqKonfigurator>> FChildList;
    std::unique_ptr<TObject> FOwnedObjectData;

private:
    std::vector<std::unique_ptr<TVorqKonfiguratorItem>> FItems;
};

class TVorqIniKonfigurator : public TVorqKonfigurator {
public:
    TVorqIniKonfigurator();
    ~TVorqIniKonfigurator() override;
    VORQ_CLASS_NAME(TVorqIniKonfigurator)

    // Creates an item, appends it and returns it.
    TVorqIniKonfiguratorItem* AddItem();
    TVorqIniKonfiguratorItem* IniItems(int index) const;

    // Raises "Nie zadano Storage - <class>" while none is set. Not owned.
    TVorqStoragePrototyp& Storage() const;
    void SetStorage(TVorqStoragePrototyp* storage) { FStorage = storage; }
    bool HasStorage() const { return FStorage != nullptr; }

private:
    TVorqStoragePrototyp* FStorage = nullptr;
};

class TVorqShortCutKonfigurator : public TVorqIniKonfigurator {
public:
    TVorqShortCutKonfigurator();
    ~TVorqShortCutKonfigurator() override;
    VORQ_CLASS_NAME(TVorqShortCutKonfigurator)

    TVorqShortCutList& AvailableShortCuts() const { return *FAvailableShortCuts; }
    QString ShortCutSection;

private:
    std::unique_ptr<TVorqShortCutList> FAvailableShortCuts;
};

// Class references: make a new configurator or item of one class.
using TVorqKonfiguratorClass = std::unique_ptr<TVorqKonfigurator> (*)();
using TVorqKonfiguratorItemClass = std::unique_ptr<TVorqKonfiguratorItem> (*)();

template <class T> std::unique_ptr<TVorqKonfigurator> CreateKonfiguratorOf()
{
    return std::make_unique<T>();
}

template <class T> std::unique_ptr<TVorqKonfiguratorItem> CreateKonfiguratorItemOf()
{
    return std::make_unique<T>();
}

} // namespace vorq
