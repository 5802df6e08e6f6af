// The edit row's list operations: combo entries with integers or objects,
// the check list as a bit set, the lookup combo over the row's own table and
// the extended lookup over an outside data set.

#include "vorq_vertical_grid_edit_item.h"

#include "vorq_cx_vertical_grid.h"
#include "vorq_data_source.h"
#include "vorq_error.h"
#include "vorq_general_tools.h"
#include "vorq_grid_lookup_kinds.h"
#include "vorq_grid_row_kinds.h"
#include "vorq_item_lists.h"
#include "vorq_mem_data.h"
#include "vorq_string_list.h"
#include "vorq_vertical_grid_edit_items.h"

#include <cstdint>

namespace vorq {

namespace {

// Returns the edit properties cast to T, or raises an EVorqError. The message is the given text
// followed by the actual class name, or by "nil" when the row has no properties. The EditPropsAs…
// accessors below go through it, so a call on a row of the wrong kind fails here instead of on a
// null pointer.
template <class T> T* TypedListProps(TVorqCustomEditProperties* props, const char* text)
{
    if (auto* typed = qobject_cast<T*>(props))
        return typed;
    throw EVorqError(QString::fromUtf8(text) + (props ? props->ClassName() : QStringLiteral("nil")));
}

// Stores an integer in a combo entry's pointer-sized Data slot through intptr_t, so negatives
// round-trip: -1 becomes a slot with every bit set, and IntegerOfSlot turns it back into -1.
quintptr SlotOfInteger(int value)
{
    return quintptr(std::intptr_t(value));
}

int IntegerOfSlot(quintptr slot)
{
    return int(std::intptr_t(slot));
}

} // namespace

TcxCheckComboBoxProperties* TVorqVerticalGridEditItem::EditPropsAsCheckComboBox() const
{
    return TypedListProps<TcxCheckComboBoxProperties>(EditProperties(),
                                                      "GetEditPropsAsCheckComboBox - nieprawidłowy typ:");
}

TcxLookupComboBoxProperties* TVorqVerticalGridEditItem::EditPropsAsLookupComboBox() const
{
    return TypedListProps<TcxLookupComboBoxProperties>(EditProperties(),
                                                       "GetEditPropsAsLookupComboBox - nieprawidłowy typ:");
}

TcxExtLookupComboBoxProperties* TVorqVerticalGridEditItem::EditPropsAsExtLookup() const
{
    return TypedListProps<TcxExtLookupComboBoxProperties>(EditProperties(),
                                                          "GetEditPropsAsExtLookup - nieprawidłowy typ:");
}

TcxCustomGridTableView* TVorqVerticalGridEditItem::View() const
{
    return FView.data();
}

void TVorqVerticalGridEditItem::ReleaseLookups()
{
    // The view pointer goes first, then the data source, then the in-memory table that source may
    // point at, so the source is gone before the table it refers to is freed.
    FView.clear();
    // The list source and the view hold the data source weakly: they let go of it here.
    FDataSource.reset();
    FMemDataSet.reset();
}

TVorqCustomDataSet* TVorqVerticalGridEditItem::OpenListDataSet() const
{
    // Returns the list data set only when a source exists, has a data set and that set is active,
    // and null otherwise, so callers need no further checks before refreshing.
    TVorqCustomDataSet* dataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

// ---- combo ----

int TVorqVerticalGridEditItem::AddComboBoxInteger(const QString& ACaption, int AValue)
{
    TcxComboBoxProperties* props = EditPropsAsComboBox();
    // The integer goes into the entry's Data slot; the returned index is that of the entry just
    // appended, e.g. 0 for the first entry.
    props->AddItem(ACaption, SlotOfInteger(AValue));
    return int(props->Items.size()) - 1;
}

int TVorqVerticalGridEditItem::IndexOfComboBoxInteger(int AValue) const
{
    const TcxComboBoxProperties* props = EditPropsAsComboBox();
    // Searches by slot value; with duplicate values the first entry wins, and -1 means no entry
    // holds the value.
    for (int i = 0; i < props->Items.size(); ++i)
        if (props->Items[i].Data == SlotOfInteger(AValue))
            return i;
    return -1;
}

int TVorqVerticalGridEditItem::GetComboBoxInteger(const QString& AComboBoxText) const
{
    const TcxComboBoxProperties* props = EditPropsAsComboBox();
    // The text is matched against the entry captions; text that matches none, such as an empty
    // cell, yields FComboBoxNotAssignedInteger instead of an entry's value.
    const int index = props->IndexOfText(AComboBoxText);
    return index < 0 ? FComboBoxNotAssignedInteger : IntegerOfSlot(props->Items[index].Data);
}

int TVorqVerticalGridEditItem::AsComboBoxInteger() const
{
    // Called only for its type check: a row of another kind raises here before its text is read.
    EditPropsAsComboBox();
    return GetComboBoxInteger(AsString());
}

void TVorqVerticalGridEditItem::SetAsComboBoxInteger(int value)
{
    // Turns the integer into the same slot value AddComboBoxInteger stored, so integer entries and
    // object entries are found by one comparison.
    SetAsComboBoxObject(reinterpret_cast<TObject*>(SlotOfInteger(value)));
}

TObject* TVorqVerticalGridEditItem::AsComboBoxObject() const
{
    const TcxComboBoxProperties* props = EditPropsAsComboBox();
    // The same text lookup as GetComboBoxInteger, but text with no matching entry gives nullptr.
    const int index = props->IndexOfText(AsString());
    return index < 0 ? nullptr : reinterpret_cast<TObject*>(props->Items[index].Data);
}

void TVorqVerticalGridEditItem::SetAsComboBoxObject(TObject* value)
{
    const TcxComboBoxProperties* props = EditPropsAsComboBox();
    const quintptr slot = reinterpret_cast<quintptr>(value);
    // The row shows the caption of the first entry whose slot matches; with no match the value
    // becomes null, which empties the cell instead of leaving the old text.
    for (const TVorqComboItem& entry : props->Items) {
        if (entry.Data == slot) {
            SetAsString(entry.Text);
            return;
        }
    }
    SetValue(Variant::Null());
}

// ---- check list ----

int TVorqVerticalGridEditItem::AddCheckComboBoxInteger(const QString& ACaption, int AValue)
{
    TcxCheckComboBoxProperties* props = EditPropsAsCheckComboBox();
    // Each item keeps its value in Tag and its caption in Description; the position returned is
    // also the bit number the row's integer value uses for this item.
    TcxCheckComboBoxItem& item = props->Items.Add();
    item.Tag = AValue;
    item.Description = ACaption;
    return props->Items.Count() - 1;
}

void TVorqVerticalGridEditItem::GetCheckComboIntegerTab(QList<int>& AIntegerTab) const
{
    const TcxCheckComboBoxProperties* props = EditPropsAsCheckComboBox();
    AIntegerTab.clear();
    // Bit i of the row's integer value stands for item i: with tags 10, 20, 30 and value 5 (binary
    // 101) the list becomes [10, 30]. Bits above the item count are ignored.
    const int bits = AsInteger();
    for (int i = 0; i < props->Items.Count(); ++i)
        if (BitIsSet(bits, i))
            AIntegerTab.append(props->Items.Items(i).Tag);
}

void TVorqVerticalGridEditItem::PutCheckComboIntegerTab(const QList<int>& AIntegerTab)
{
    const TcxCheckComboBoxProperties* props = EditPropsAsCheckComboBox();
    // Starts from zero, so bits past the item count are cleared. Each item's bit is set when its
    // tag is in the list, so with tags 10, 20, 30 the list [30] stores 4. Tags with no matching
    // item are ignored.
    int bits = 0;
    for (int i = 0; i < props->Items.Count(); ++i)
        bits = SetBitValue(bits, i, IntArrayIndexOf(AIntegerTab, props->Items.Items(i).Tag) >= 0);
    SetAsInteger(bits);
}

bool TVorqVerticalGridEditItem::IsCheckComboAllSet() const
{
    const TcxCheckComboBoxProperties* props = EditPropsAsCheckComboBox();
    // True when no item is unchecked, so a row with no items counts as all set; bits above the
    // item count play no part.
    const int bits = AsInteger();
    for (int i = 0; i < props->Items.Count(); ++i)
        if (!BitIsSet(bits, i))
            return false;
    return true;
}

// ---- lookup combo ----

void TVorqVerticalGridEditItem::InitStringsLookupComboBox(const QStringList& AStrings)
{
    TcxLookupComboBoxProperties* props = EditPropsAsLookupComboBox();
    // Starts at 1 so the TEXT field is at least one character wide even for an empty list or empty
    // strings; ["a", "bcd"] gives width 3.
    qsizetype longest = 1;
    for (const QString& text : AStrings)
        longest = std::max(longest, text.size());
    // The old table is freed and a new one built on every call, while an existing data source is
    // kept and pointed at the new table.
    FMemDataSet.reset();
    FMemDataSet = std::make_unique<TdxMemData>();
    if (!FDataSource)
        FDataSource = std::make_unique<TDataSource>();
    FDataSource->SetDataSet(FMemDataSet.get());
    AddMemDataField(*FMemDataSet, QStringLiteral("INDEX"), TFieldKind::fkData, TFieldType::ftInteger, 0);
    AddMemDataField(*FMemDataSet, QStringLiteral("TEXT"), TFieldKind::fkData, TFieldType::ftString, int(longest));
    FMemDataSet->Open();
    // Rows are keyed by position: ["a", "bcd"] gives (0, "a") and (1, "bcd"), so the row's value
    // is the index of the chosen string.
    for (int i = 0; i < AStrings.size(); ++i)
        AddLookupComboBoxRow({Variant(i), Variant(AStrings[i])});
    // A single headerless column shows TEXT, while INDEX is the key kept as the row's value.
    props->SetListSource(FDataSource.get());
    props->ListColumns.Clear();
    props->ListColumns.Add()->FieldName = QStringLiteral("TEXT");
    props->KeyFieldNames = QStringLiteral("INDEX");
    props->ListOptions.ShowHeader = false;
    props->ListFieldIndex = 0;
    props->DropDownAutoSize = true;
}

void TVorqVerticalGridEditItem::InitStringsLookupComboBox(const TStringList& AStrings)
{
    // Copies the strings in order, so their positions become the INDEX keys.
    QStringList texts;
    for (int i = 0; i < AStrings.Count(); ++i)
        texts << AStrings.Strings(i);
    InitStringsLookupComboBox(texts);
}

void TVorqVerticalGridEditItem::InitItemsLookupComboBox(const TVorqItemList& AItemList)
{
    // Item i's caption gets key i, so the row's value is an index into AItemList.
    QStringList captions;
    for (int i = 0; i < AItemList.Count(); ++i)
        captions << AItemList.Items(i)->Caption();
    InitStringsLookupComboBox(captions);
}

TcxLookupDBGridColumn* TVorqVerticalGridEditItem::AddLookupComboBoxColumn(const QString& AFieldName,
                                                                          const QString& ACaption,
                                                                          TFieldType AFieldType, int AFieldSize,
                                                                          bool ACzyHiddenKeyField, bool ACzyEditColumn)
{
    TcxLookupComboBoxProperties* props = EditPropsAsLookupComboBox();
    // The first column added creates the table and becomes the key field; later calls only add
    // fields and columns.
    const bool newTable = !FMemDataSet;
    if (newTable)
        FMemDataSet = std::make_unique<TdxMemData>();
    // The source is made and bound only when missing; an existing one keeps its data set and list
    // source as they are.
    if (!FDataSource) {
        FDataSource = std::make_unique<TDataSource>();
        FDataSource->SetDataSet(FMemDataSet.get());
        props->SetListSource(FDataSource.get());
    }
    AddMemDataField(*FMemDataSet, AFieldName, TFieldKind::fkData, AFieldType, AFieldSize);
    TcxLookupDBGridColumn* column = nullptr;
    // A hidden key field is a table field only: no list column is made and nullptr is returned.
    if (!ACzyHiddenKeyField) {
        column = props->ListColumns.Add();
        column->FieldName = AFieldName;
        column->Caption = ACaption;
    }
    if (newTable)
        props->KeyFieldNames = AFieldName;
    // The edit column is the first visible column, or a later one when ACzyEditColumn asks for it.
    // For example, a hidden "ID" followed by a visible "NAME" gives ListFieldIndex 0.
    if (props->ListColumns.Count() == 1 || ACzyEditColumn) {
        props->ListFieldIndex = props->ListColumns.Count() - 1;
        props->DropDownAutoSize = true;
        props->ListOptions.ShowHeader = true;
    }
    return column;
}

void TVorqVerticalGridEditItem::AddLookupComboBoxRow(const QList<Variant>& AValues)
{
    // Called only for its type check: a row of another kind raises here.
    EditPropsAsLookupComboBox();
    // Needs the table made by AddLookupComboBoxColumn or InitStringsLookupComboBox; the values are
    // given in field order.
    if (!FMemDataSet)
        throw EVorqError(QStringLiteral("AddLookupComboBoxRow - lista nie ma kolumn"));
    FMemDataSet->AppendRecord(AValues);
}

void TVorqVerticalGridEditItem::ClearLookupComboBoxRows(bool ACzyClearColumns)
{
    TcxLookupComboBoxProperties* props = EditPropsAsLookupComboBox();
    // With ACzyClearColumns false only the table is closed, while its fields, list columns and
    // source stay. With true everything goes, so the next AddLookupComboBoxColumn starts a new
    // table and a new key.
    if (FMemDataSet)
        FMemDataSet->Close();
    if (ACzyClearColumns) {
        props->ListColumns.Clear();
        FDataSource.reset();
        FMemDataSet.reset();
    }
}

// ---- extended lookup ----

void TVorqVerticalGridEditItem::InitExtLookup(TVorqCustomDataSet* ADataSet, const TcxCustomGridTableView& APaternView,
                                              const QString& AKeyFieldNames, const QString& ADisplayFieldName)
{
    TcxExtLookupComboBoxProperties* props = EditPropsAsExtLookup();
    // A blank display field falls back to the key field names, so the key column is shown.
    const QString listField = IsBlank(ADisplayFieldName) ? AKeyFieldNames : ADisplayFieldName;
    // The view is made once per row from the owner's repository. On later calls the source is
    // first detached, so the view is not bound to the old data set while Assign reconfigures it
    // from the pattern.
    if (!FView)
        FView = FOwner->GridViewRepository()->CreateItem(APaternView);
    else if (FDataSource)
        FDataSource->SetDataSet(nullptr);
    FView->Assign(APaternView);
    FView->PopupMenu = FOwner->ExtLookupPopupMenu();
    // Reaches the row through its collection, so a popup after the row went does nothing.
    props->OnInitPopup = [owner = FOwner, editObject = FEditObject](QObject*) {
        const int index = owner->IndexOfEditObject(editObject);
        if (index >= 0)
            owner->Items(index)->ExtLookupInitPopup();
    };
    if (!FDataSource)
        FDataSource = std::make_unique<TDataSource>();
    FDataSource->SetDataSet(ADataSet);
    props->SetView(FView);
    // Only a DB table view gets the data source and a list field item; for other view kinds both
    // steps are skipped.
    if (auto* dbView = qobject_cast<TcxGridDBTableView*>(FView.data())) {
        dbView->DataController.DataSource = FDataSource.get();
        props->SetListFieldItem(dbView->GetColumnByFieldName(listField));
    }
    props->KeyFieldNames = AKeyFieldNames;
    props->DropDownAutoSize = true;
    props->DropDownAutoWidth = true;
    props->DropDownSizeable = true;
}

void TVorqVerticalGridEditItem::RefreshExtLookupData()
{
    // Does nothing when there is no open list data set.
    if (TVorqCustomDataSet* dataSet = OpenListDataSet())
        dataSet->Refresh();
}

void TVorqVerticalGridEditItem::RefreshListClick()
{
    // Goes through the collection, which refreshes the data set of the row being edited.
    if (FOwner)
        FOwner->ExtLookupRefreshClick();
}

void TVorqVerticalGridEditItem::ExtLookupInitPopup()
{
    TVorqCustomDataSet* dataSet = OpenListDataSet();
    // Refreshes only when the active record index is at or past the number of buffered records,
    // e.g. active record 5 with 5 buffered.
    if (dataSet && dataSet->ActiveRecord() >= dataSet->BufferCount())
        dataSet->Refresh();
}

} // namespace vorq
