/*
 * Implements the grid's row tree and the properties its editors hold. A value or edit-properties
 * change calls the row's Changed, which asks the grid to redraw that row; visibility, expansion
 * and height changes ask the grid for a new layout. Position, depth and ancestry are found by
 * walking parent pointers. A top-level row's parent pointer is the grid's root row, which Parent()
 * hides. A multi-editor row owns its cells and tells the grid before one is freed.
 */
#include "vorq_grid_rows.h"

#include "vorq_cx_vertical_grid.h"

#include <algorithm>

namespace vorq {

TcxCustomEditorRowProperties::~TcxCustomEditorRowProperties() = default;

void TcxCustomEditorRowProperties::SetValue(const Variant& value)
{
    // There is no equality check: every call redraws the row, and without a row the value is only
    // stored.
    FValue = value;
    if (FRow)
        FRow->Changed();
}

void TcxCustomEditorRowProperties::SetEditPropertiesClass(const TcxCustomEditPropertiesClass& cls)
{
    TVorqCxVerticalGrid* grid = FRow ? FRow->Grid() : nullptr;
    // An editor open on these properties goes with them.
    if (grid && grid->InplaceEditor() && &grid->InplaceEditor()->Properties() == FEditProperties.get())
        grid->CancelEdit();
    // An empty class leaves the editor with no edit properties at all.
    FEditProperties = cls ? cls() : nullptr;
    if (FRow)
        FRow->Changed();
}

int TcxEditorRowItemProperties::Index() const
{
    const auto* row = static_cast<const TcxMultiEditorRow*>(Row());
    // -1 when the cell has no row.
    return row ? row->IndexOfEditor(this) : -1;
}

TcxCustomRow::~TcxCustomRow() = default;

TcxCustomRow* TcxCustomRow::Parent() const
{
    // Null for a top-level row, whose FParent is the root (the root has no FParent), and for the
    // root itself.
    return FParent && FParent->FParent ? FParent : nullptr;
}

int TcxCustomRow::Index() const
{
    // The index of a top-level row counts among the root's children.
    if (!FParent)
        return -1;
    const auto& siblings = FParent->FChildren;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return int(i);
    return -1;
}

int TcxCustomRow::Level() const
{
    int level = 0;
    // Counts Parent() steps, so the hidden root adds no level.
    for (const TcxCustomRow* p = Parent(); p; p = p->Parent())
        ++level;
    return level;
}

bool TcxCustomRow::IsOrContains(const TcxCustomRow* row) const
{
    // Walks up by FParent, so the root contains every row; a null row gives false.
    for (const TcxCustomRow* p = row; p; p = p->FParent)
        if (p == this)
            return true;
    return false;
}

void TcxCustomRow::SetVisible(bool value)
{
    // Each setter returns early on an unchanged value, sparing the grid a layout.
    if (FVisible == value)
        return;
    FVisible = value;
    if (FGrid)
        FGrid->LayoutChanged();
}

void TcxCustomRow::SetExpanded(bool value)
{
    if (FExpanded == value)
        return;
    FExpanded = value;
    if (FGrid)
        FGrid->LayoutChanged();
}

void TcxCustomRow::SetHeight(int value)
{
    if (FHeight == value)
        return;
    FHeight = value;
    if (FGrid)
        FGrid->LayoutChanged();
}

void TcxCustomRow::Changed()
{
    if (FGrid)
        FGrid->RowChanged(this);
}

int TcxMultiEditorRow::IndexOfEditor(const TcxEditorRowItemProperties* cell) const
{
    for (std::size_t i = 0; i < FEditors.size(); ++i)
        if (FEditors[i].get() == cell)
            return int(i);
    return -1;
}

TcxEditorRowItemProperties* TcxMultiEditorRow::AddEditor()
{
    FEditors.push_back(std::make_unique<TcxEditorRowItemProperties>(this));
    Changed();
    return FEditors.back().get();
}

void TcxMultiEditorRow::DeleteEditor(int index)
{
    // at() throws for an index out of range before anything changes.
    TcxEditorRowItemProperties* cell = FEditors.at(std::size_t(index)).get();
    if (Grid())
        Grid()->CellRemoving(cell);
    FEditors.erase(FEditors.begin() + index);
    Changed();
}

} // namespace vorq
