/*
 * Keeps the grid's edit items as owned entries in creation order, each tied to one edit object:
 * either the editor row or the multi-editor cell it was made for. The typed Add… methods shown
 * here all go through AddEdit, which picks a new cell in a multi-editor row or a new row.
 * NewEditItem then records the item's name, its edit object and a running number. Deletions remove
 * the row or cell from the grid and then drop the matching item, and EditObjectsRemoving is how
 * the grid drops items itself. Lookups by name ignore ASCII case, while lookups by edit object
 * compare addresses.
 */
#include "vorq_vertical_grid_edit_items.h"

#include "vorq_cx_edits.h"
#include "vorq_cx_mask_edit.h"
#include "vorq_cx_vertical_grid.h"
#include "vorq_error.h"
#include "vorq_grid_lookup_kinds.h"
#include "vorq_grid_row_kinds.h"

#include <algorithm>

namespace vorq {

namespace {

// Only ASCII a–z are folded to upper case, so "Name" matches "NAME" but accented letters must
// match exactly. Strings of different lengths never match.
bool SameAsciiCaseless(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = QChar(x.unicode() - 32);
        if (y >= u'a' && y <= u'z')
            y = QChar(y.unicode() - 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TVorqCxVerticalGridEditItems::TVorqCxVerticalGridEditItems(TVorqCxVerticalGrid* AOwner) : FOwner(AOwner) {}

TVorqCxVerticalGridEditItems::~TVorqCxVerticalGridEditItems() = default;

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::Items(int index) const
{
    // Raises for any index outside 0..Count-1, including every index on an empty list.
    if (index < 0 || index >= Count())
        throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FList[std::size_t(index)].get();
}

TcxCustomEditPropertiesClass TVorqCxVerticalGridEditItems::MaskEditPropertiesClass()
{
    return EditPropertiesClassOf<TVorqCxMaskEditProperties>();
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::NewEditItem(const QString& AName, TObject* AEditObject)
{
    // The list owns the item. FIndex comes from a counter that starts at 0 and only grows, so the
    // first item gets 1 and the numbers of deleted items are not reused.
    FList.push_back(std::make_unique<TVorqVerticalGridEditItem>(this));
    TVorqVerticalGridEditItem* item = FList.back().get();
    item->FName = AName;
    item->FEditObject = AEditObject;
    item->FIndex = ++FLastIndex;
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddEditRow(
    const QString& AName, const TcxCustomEditPropertiesClass& AEditPropertiesClass, const QString& ACaption,
    TcxCustomRow* AParent)
{
    // The name is checked before the row is added, so a refused name leaves nothing behind.
    auto* row = FOwner->Add<TcxEditorRow>(AParent, AName);
    // The item's edit object is the new row itself, which the lookups by edit object compare
    // against.
    TVorqVerticalGridEditItem* item = NewEditItem(AName, row);
    item->SetEditPropertiesClass(AEditPropertiesClass);
    item->SetCaption(ACaption);
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddMultiEdit(
    TcxMultiEditorRow* AMultiEditorRow, const QString& AName, const TcxCustomEditPropertiesClass& AEditPropertiesClass,
    const QString& ACaption)
{
    // The new cell is appended to the multi-editor row, and the cell, not the row, becomes the
    // item's edit object.
    TcxEditorRowItemProperties* cell = AMultiEditorRow->AddEditor();
    TVorqVerticalGridEditItem* item = NewEditItem(AName, cell);
    item->SetEditPropertiesClass(AEditPropertiesClass);
    item->SetCaption(ACaption);
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddEdit(
    const QString& AName, const TcxCustomEditPropertiesClass& AEditPropertiesClass, const QString& ACaption,
    TcxCustomRow* AParentOrMultiEditRow, bool ACzyMultiEditRowIsParent)
{
    // A multi-editor row gets a new cell unless ACzyMultiEditRowIsParent asks for a row under it;
    // any other row, or null, is passed on as the parent of a new row.
    if (auto* multi = dynamic_cast<TcxMultiEditorRow*>(AParentOrMultiEditRow); multi && !ACzyMultiEditRowIsParent)
        return AddMultiEdit(multi, AName, AEditPropertiesClass, ACaption);
    return AddEditRow(AName, AEditPropertiesClass, ACaption, AParentOrMultiEditRow);
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddMaskEdit(const QString& AName, const QString& ACaption,
                                                                     TcxCustomRow* AParentOrMultiEditRow,
                                                                     bool ACzyMultiEditRowIsParent)
{
    return AddEdit(AName, MaskEditPropertiesClass(), ACaption, AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddButtonEdit(const QString& AName, const QString& ACaption,
                                                                       TcxCustomRow* AParentOrMultiEditRow,
                                                                       bool ACzyMultiEditRowIsParent)
{
    return AddEdit(AName, EditPropertiesClassOf<TVorqCxButtonEditProperties>(), ACaption, AParentOrMultiEditRow,
                   ACzyMultiEditRowIsParent);
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddDateEdit(const QString& AName, const QString& ACaption,
                                                                     TcxCustomRow* AParentOrMultiEditRow,
                                                                     bool ACzyMultiEditRowIsParent)
{
    TVorqVerticalGridEditItem* item = AddEdit(AName, EditPropertiesClassOf<TcxDateEditProperties>(), ACaption,
                                              AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
    // Date only, with masked input: the time is neither shown nor stored.
    TcxDateEditProperties* props = item->EditPropsAsDateEdit();
    props->SaveTime = false;
    props->ShowTime = false;
    props->InputKind = TcxInputKind::ikMask;
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddLabel(const QString& AName, const QString& ACaption,
                                                                  TcxCustomRow* AParentOrMultiEditRow,
                                                                  bool ACzyMultiEditRowIsParent)
{
    TVorqVerticalGridEditItem* item = AddEdit(AName, EditPropertiesClassOf<TcxLabelProperties>(), ACaption,
                                              AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
    // Disabled so the label cannot be edited.
    item->SetEnabled(false);
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddComboBox(const QString& AName, const QString& ACaption,
                                                                     TcxCustomRow* AParentOrMultiEditRow,
                                                                     bool ACzyMultiEditRowIsParent)
{
    TVorqVerticalGridEditItem* item = AddEdit(AName, EditPropertiesClassOf<TcxComboBoxProperties>(), ACaption,
                                              AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
    // A fixed list keeps the text to entry captions, which the text lookups in GetComboBoxInteger
    // and AsComboBoxObject rely on to find the value.
    item->EditPropsAsComboBox()->DropDownListStyle = TcxEditDropDownListStyle::lsFixedList;
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddMemo(const QString& AName, const QString& ACaption,
                                                                 TcxCustomRow* AParentOrMultiEditRow,
                                                                 bool ACzyMultiEditRowIsParent)
{
    TVorqVerticalGridEditItem* item = AddEdit(AName, EditPropertiesClassOf<TcxMemoProperties>(), ACaption,
                                              AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
    // Enter does not insert a line break in the memo.
    item->EditPropsAsMemo()->WantReturns = false;
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddCheckBox(const QString& AName, const QString& ACaption,
                                                                     TcxCustomRow* AParentOrMultiEditRow,
                                                                     bool ACzyMultiEditRowIsParent)
{
    return AddEdit(AName, EditPropertiesClassOf<TcxCheckBoxProperties>(), ACaption, AParentOrMultiEditRow,
                   ACzyMultiEditRowIsParent);
}

int TVorqCxVerticalGridEditItems::IndexOf(const QString& AName) const
{
    // Returns the first match in list order, or -1 when no name matches.
    for (std::size_t i = 0; i < FList.size(); ++i)
        if (SameAsciiCaseless(FList[i]->Name(), AName))
            return int(i);
    return -1;
}

int TVorqCxVerticalGridEditItems::IndexOfEditObject(const TObject* AEditObject) const
{
    // Compares by address only; -1 when no item holds the object.
    for (std::size_t i = 0; i < FList.size(); ++i)
        if (FList[i]->EditObject() == AEditObject)
            return int(i);
    return -1;
}

int TVorqCxVerticalGridEditItems::IndexOfEditorRowProperties(
    const TcxCustomEditorRowProperties* AEditorRowProperties) const
{
    // For a plain editor row the properties belong to the row, and the row is the item's edit
    // object, so the row is searched for. Otherwise the properties object itself is searched for,
    // which matches a multi-editor cell. Null gives -1.
    if (!AEditorRowProperties)
        return -1;
    if (auto* row = dynamic_cast<const TcxEditorRow*>(AEditorRowProperties->Row());
        row && &row->Properties == AEditorRowProperties)
        return IndexOfEditObject(row);
    return IndexOfEditObject(AEditorRowProperties);
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::EditByName(const QString& AName) const
{
    const int index = IndexOf(AName);
    // Unlike IndexOf, a missing name raises, with the name in the message.
    if (index < 0)
        throw EVorqError(QStringLiteral("Nie znaleziono komórki edycyjnej o nazwie:") + AName);
    return FList[std::size_t(index)].get();
}

void TVorqCxVerticalGridEditItems::ClearRows()
{
    // The grid frees every row; the items of their rows and cells go first.
    FOwner->ClearRows();
    // The views are deleted one by one from the front until none is left, then the list is
    // emptied; when no repository exists yet, none is made.
    if (FGridViewRepository)
        while (FGridViewRepository->Count() > 0)
            FGridViewRepository->Delete(0);
    FList.clear();
}

void TVorqCxVerticalGridEditItems::DeleteEdit(int idx)
{
    TVorqVerticalGridEditItem* item = Items(idx);
    // A cell is removed through its multi-editor row by its position there, and a row is removed
    // from the grid.
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(item->EditObject())) {
        auto* row = static_cast<TcxMultiEditorRow*>(cell->Row());
        row->DeleteEditor(cell->Index());
    } else if (auto* row = dynamic_cast<TcxCustomRow*>(item->EditObject())) {
        // The item's own row, whatever its name; the items of the rows under it go with it.
        FOwner->Remove(row);
    }
    // Removing the row or cell freed the item already (compared by address only).
    std::erase_if(FList, [item](const std::unique_ptr<TVorqVerticalGridEditItem>& p) { return p.get() == item; });
}

void TVorqCxVerticalGridEditItems::DeleteRow(TcxCustomRow* ARow)
{
    if (!ARow)
        return;
    // Children go first, from last to first, so removing one does not shift the positions of those
    // still to visit.
    for (int i = ARow->Count() - 1; i >= 0; --i)
        DeleteRow(ARow->Rows(i));
    // A row with an item is deleted through DeleteEdit so the item goes too, and a row without one
    // is removed from the grid directly. Null rows are ignored.
    const int index = IndexOfEditObject(ARow);
    if (index >= 0)
        DeleteEdit(index);
    else
        FOwner->Remove(ARow);
}

void TVorqCxVerticalGridEditItems::EditObjectsRemoving(const std::function<bool(const TObject*)>& goes)
{
    // Each item whose edit object the predicate picks is erased and freed; the grid's rows and
    // cells are left to the caller.
    std::erase_if(FList,
                  [&](const std::unique_ptr<TVorqVerticalGridEditItem>& item) { return goes(item->EditObject()); });
}

void TVorqCxVerticalGridEditItems::FocuseEdit(TVorqVerticalGridEditItem* AItem)
{
    if (!AItem)
        return;
    // An editor row gets the focus on its cell 0, and a multi-editor cell on its row at its own
    // position. Items of any other kind leave the focus unchanged.
    if (auto* row = dynamic_cast<TcxEditorRow*>(AItem->EditObject()))
        FOwner->FocusRow(row, 0);
    else if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(AItem->EditObject()))
        FOwner->FocusRow(cell->Row(), cell->Index());
}

void TVorqCxVerticalGridEditItems::FocuseNextEdit()
{
    int cell = FOwner->FocusedCellIndex();
    // Asks the grid for the next editable row after the focused one, starting from the focused
    // cell; when there is none the focus stays where it is.
    if (TcxCustomRow* next = FOwner->AiGetNextEditableRow(FOwner->FocusedRow(), cell, true))
        FOwner->FocusRow(next, cell);
}

} // namespace vorq
