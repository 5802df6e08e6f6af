/*
 * Keeps a tree of category, editor and multi-editor rows under a hidden root that owns them, and
 * draws the shown rows in a scroll area: captions on the left, values on the right. The focus is a
 * row plus a cell index. While the grid has the focus, an in-place editor is opened on the focused
 * cell; HideEdit posts its value back and CancelEdit/DropEditor discards it. Every change to the
 * structure ends in LayoutChanged, which BeginUpdate/EndUpdate can hold back. Before any row or
 * cell is freed, RowsRemoving or CellRemoving clears every pointer into it. Tab, Enter and the
 * arrow keys move between editable cells through AiGetNextEditableRow and can pass the focus on to
 * the next control.
 */
#include "vorq_cx_vertical_grid.h"

#include "vorq_error.h"
#include "vorq_grid_customization.h"
#include "vorq_grid_log_p.h"
#include "vorq_grid_metrics.h"
#include "vorq_grid_row_kinds.h"
#include "vorq_storage.h"
#include "vorq_vertical_grid_edit_items.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>

// Warnings about refused editor values are logged under this category.
Q_LOGGING_CATEGORY(lcVorqGrid, "vorq.grid")

namespace vorq {

using namespace grid_metrics;

namespace {

// Accepts only ASCII letters, underscore and digits, and the first character may not be a digit;
// an empty name is refused. Example: "row_1" passes, while "1row" and "ro w" fail.
bool IsValidIdent(const QString& name)
{
    if (name.isEmpty())
        return false;
    auto isAlpha = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    if (!isAlpha(name[0]))
        return false;
    for (QChar c : name)
        if (!isAlpha(c) && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

} // namespace

// The root row and the edit items exist before any row is added. The grid listens to
// application-wide focus changes, so it can post the editor's value when the focus moves to
// another widget. OnEditError defaults to a critical message box titled after the window.
TVorqCxVerticalGrid::TVorqCxVerticalGrid(QWidget* parent)
    : QAbstractScrollArea(parent), FRoot(std::make_unique<TcxRootRow>(this)),
      FEditItems(std::make_unique<TVorqCxVerticalGridEditItems>(this)), FRowHeaderWidth(kDefaultRowHeaderWidth),
      FValueWidth(kDefaultValueWidth)
{
    OptionsBehavior.GoToNextCellOnEnter = true;
    OptionsBehavior.GoToNextCellOnTab = true;
    OptionsBehavior.RowSizing = true;
    OptionsBehavior.AlwaysShowEditor = true;
    CellAutoHeight = true;
    CellEndEllipsis = true;
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(kBorderSize);
    setFocusPolicy(Qt::StrongFocus);
    // There is no horizontal scrolling: ValueRect stretches the value column to the viewport's
    // width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar never takes the focus, so clicking it leaves the focus and any open editor
    // where they are.
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    OnEditError = [this](const QString& message) { QMessageBox::critical(window(), window()->windowTitle(), message); };
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, &TVorqCxVerticalGrid::FocusChanged);
}

TVorqCxVerticalGrid::~TVorqCxVerticalGrid()
{
    // Disconnected first, so no focus change during teardown reaches FocusChanged on a grid that
    // is partly destroyed.
    disconnect(FFocusConnection);
    if (FCustomization)
        delete FCustomization.data();
    // The editor goes before the properties it shows.
    if (FEditor) {
        // Detach is called before the editor is deleted, in the same order DropEditor uses.
        FEditor->Detach();
        delete FEditor.data();
    }
    FEditingItem = nullptr;
    FMultiEditCaptionRows.clear();
    // Items go before the rows they stand for.
    FEditItems.reset();
    FFocusedRow = nullptr;
    FEditorProps = nullptr;
    // The root goes last: freeing it frees every row, and by then no member may still point into
    // the tree.
    FRoot.reset();
}

TVorqGridCustomizationForm* TVorqCxVerticalGrid::CustomizationForm() const
{
    return FCustomization;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGrid::EditingItem() const
{
    // An editing item is reported only while an editor is open; FEditingItem itself is not cleared
    // by DropEditor.
    return FEditor ? FEditingItem : nullptr;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGrid::FocusedEditingItem() const
{
    TVorqVerticalGridEditItem* item = EditingItem();
    if (!item || !FEditor)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Null unless the focus is on the editor itself or on one of its child widgets.
    return focus && (focus == FEditor || FEditor->isAncestorOf(focus)) ? item : nullptr;
}

// ---- the tree

void TVorqCxVerticalGrid::CheckRowName(const QString& name) const
{
    // An empty name is allowed and is never checked for duplicates.
    if (name.isEmpty())
        return;
    if (!IsValidIdent(name))
        throw EVorqError(QStringLiteral("'%1' is not a valid component name").arg(name));
    // RowByName ignores case, so "Name" clashes with an existing "name".
    if (RowByName(name))
        throw EVorqError(QStringLiteral("A component named %1 already exists").arg(name));
}

void TVorqCxVerticalGrid::InsertRow(std::unique_ptr<TcxCustomRow> row, TcxCustomRow* parent)
{
    // A null parent means the top level. The row is appended as the parent's last child.
    TcxCustomRow* owner = parent ? parent : FRoot.get();
    row->FParent = owner;
    owner->FChildren.push_back(std::move(row));
    LayoutChanged();
}

TcxCustomRow* TVorqCxVerticalGrid::Root() const
{
    return FRoot.get();
}

// Depth-first pre-order: each row is followed by all of its descendants, collapsed and hidden rows
// included.
void TVorqCxVerticalGrid::CollectRows(const TcxCustomRow* parent, std::vector<TcxCustomRow*>& out) const
{
    for (const auto& child : parent->FChildren) {
        out.push_back(child.get());
        CollectRows(child.get(), out);
    }
}

std::vector<TcxCustomRow*> TVorqCxVerticalGrid::Rows() const
{
    std::vector<TcxCustomRow*> rows;
    CollectRows(FRoot.get(), rows);
    return rows;
}

TcxCustomRow* TVorqCxVerticalGrid::FirstRow() const
{
    // The root's first child only; null when the tree is empty.
    return FRoot->FChildren.empty() ? nullptr : FRoot->FChildren.front().get();
}

TcxCustomRow* TVorqCxVerticalGrid::LastRow() const
{
    // Follows the last child down to the deepest descendant, which is the last row in pre-order.
    // Reaching only the root means the tree is empty.
    const TcxCustomRow* row = FRoot.get();
    while (!row->FChildren.empty())
        row = row->FChildren.back().get();
    return row == FRoot.get() ? nullptr : const_cast<TcxCustomRow*>(row);
}

// Pre-order successor. A null row starts at the first row, and a row with children goes to its
// first child. Otherwise the walk climbs until some ancestor has a following sibling. Example: in
// A{B,C},D the successor of C is D.
TcxCustomRow* TVorqCxVerticalGrid::NextRow(const TcxCustomRow* row) const
{
    if (!row)
        return FirstRow();
    if (!row->FChildren.empty())
        return row->FChildren.front().get();
    for (const TcxCustomRow* r = row; r && r->FParent; r = r->FParent) {
        const auto& siblings = r->FParent->FChildren;
        const int index = r->Index();
        if (index + 1 < int(siblings.size()))
            return siblings[std::size_t(index + 1)].get();
    }
    return nullptr;
}

// Pre-order predecessor: the deepest last descendant of the previous sibling, or the parent when
// the row comes first. The root is never returned, so a first top-level row has none. Example: in
// A{B,C},D the predecessor of D is C, and of B it is A.
TcxCustomRow* TVorqCxVerticalGrid::PrevRow(const TcxCustomRow* row) const
{
    if (!row)
        return LastRow();
    if (!row->FParent)
        return nullptr;
    const int index = row->Index();
    if (index == 0)
        return row->FParent == FRoot.get() ? nullptr : row->FParent;
    const TcxCustomRow* r = row->FParent->FChildren[std::size_t(index - 1)].get();
    while (!r->FChildren.empty())
        r = r->FChildren.back().get();
    return const_cast<TcxCustomRow*>(r);
}

// Unlike Rows(), a hidden row is skipped together with its whole subtree, and the walk does not go
// into collapsed rows. Painting, hit-testing and key moves all use this order.
std::vector<TcxCustomRow*> TVorqCxVerticalGrid::ShownRows() const
{
    std::vector<TcxCustomRow*> shown;
    std::function<void(const TcxCustomRow*)> walk = [&](const TcxCustomRow* parent) {
        for (const auto& child : parent->FChildren) {
            if (!child->Visible())
                continue;
            shown.push_back(child.get());
            if (child->Expanded())
                walk(child.get());
        }
    };
    walk(FRoot.get());
    return shown;
}

int TVorqCxVerticalGrid::VisibleIndex(const TcxCustomRow* row) const
{
    // The shown list is rebuilt on every call, so the cost grows with the whole tree. -1 means the
    // row is hidden, lies under a collapsed or hidden parent, or is not in the tree.
    const std::vector<TcxCustomRow*> shown = ShownRows();
    const auto it = std::find(shown.begin(), shown.end(), row);
    return it == shown.end() ? -1 : int(it - shown.begin());
}

TcxCustomRow* TVorqCxVerticalGrid::RowByName(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TcxCustomRow* row : Rows())
        if (row->Name.compare(name, Qt::CaseInsensitive) == 0)
            return row;
    return nullptr;
}

// Clears every grid pointer into the subtree that is about to be freed. An open editor on one of
// its cells is cancelled, and the focus, the sizing row, multi-editor captions and edit items that
// point into it are dropped. It must run while the rows still exist, as Remove does.
void TVorqCxVerticalGrid::RowsRemoving(TcxCustomRow* row)
{
    // Matches both rows and cell properties of the subtree, because an edit item may stand for
    // either.
    auto inSubtree = [row](const TObject* object) {
        if (auto* r = dynamic_cast<const TcxCustomRow*>(object))
            return row->IsOrContains(r);
        if (auto* cell = dynamic_cast<const TcxCustomEditorRowProperties*>(object))
            return row->IsOrContains(cell->Row());
        return false;
    };
    if (FEditorProps && row->IsOrContains(FEditorProps->Row()))
        CancelEdit();
    if (FEditingItem && inSubtree(FEditingItem->EditObject()))
        FEditingItem = nullptr;
    if (FFocusedRow && row->IsOrContains(FFocusedRow)) {
        FFocusedRow = nullptr;
        FFocusedCell = 0;
    }
    if (FSizingRow && row->IsOrContains(FSizingRow))
        FSizingRow = nullptr;
    std::erase_if(FMultiEditCaptionRows, [row](const auto& entry) { return row->IsOrContains(entry.second); });
    FEditItems->EditObjectsRemoving(inSubtree);
}

void TVorqCxVerticalGrid::CellRemoving(TcxEditorRowItemProperties* cell)
{
    if (FEditorProps == cell)
        CancelEdit();
    if (FEditingItem && FEditingItem->EditObject() == cell)
        FEditingItem = nullptr;
    // The focused cell index shifts down when a cell at or before it goes, but never below 0.
    // Example: focus on cell 2 and cell 1 removed, so the focus moves to cell 1.
    if (FFocusedRow == cell->Row() && FFocusedCell >= cell->Index() && FFocusedCell > 0)
        --FFocusedCell;
    FEditItems->EditObjectsRemoving([cell](const TObject* object) { return object == cell; });
}

void TVorqCxVerticalGrid::Remove(TcxCustomRow* row)
{
    if (!row || row == FRoot.get() || !row->FParent)
        return;
    RowsRemoving(row);
    auto& siblings = row->FParent->FChildren;
    const int index = row->Index();
    // The row is taken out of the vector before it is freed. It is destroyed only after leaving
    // its siblings, so LayoutChanged sees the tree without it.
    std::unique_ptr<TcxCustomRow> owned = std::move(siblings[std::size_t(index)]);
    siblings.erase(siblings.begin() + index);
    owned.reset();
    LayoutChanged();
}

void TVorqCxVerticalGrid::ClearRows()
{
    // Removes from the back, so each Remove erases the last element; the loop ends when the root
    // has no children left.
    while (!FRoot->FChildren.empty())
        Remove(FRoot->FChildren.back().get());
}

bool TVorqCxVerticalGrid::SetRowParent(TcxCustomRow* row, TcxCustomRow* parent)
{
    if (!row || !row->FParent)
        return false;
    TcxCustomRow* owner = parent ? parent : FRoot.get();
    // Putting a row under itself or one of its descendants would cut the subtree off the tree, so
    // that is refused. Staying under the same parent returns true and changes nothing; otherwise
    // the row becomes the new parent's last child.
    if (row->IsOrContains(owner))
        return false;
    if (owner == row->FParent)
        return true;
    auto& siblings = row->FParent->FChildren;
    const int index = row->Index();
    std::unique_ptr<TcxCustomRow> owned = std::move(siblings[std::size_t(index)]);
    siblings.erase(siblings.begin() + index);
    owned->FParent = owner;
    owner->FChildren.push_back(std::move(owned));
    LayoutChanged();
    return true;
}

void TVorqCxVerticalGrid::SetRowIndex(TcxCustomRow* row, int index)
{
    if (!row || !row->FParent)
        return;
    auto& siblings = row->FParent->FChildren;
    const int from = row->Index();
    // The index is clamped to the siblings' range: -5 gives 0, and 99 among four siblings gives 3.
    // Erasing and then inserting at the clamped index puts the row exactly there.
    const int to = std::clamp(index, 0, int(siblings.size()) - 1);
    if (from == to)
        return;
    std::unique_ptr<TcxCustomRow> owned = std::move(siblings[std::size_t(from)]);
    siblings.erase(siblings.begin() + from);
    siblings.insert(siblings.begin() + to, std::move(owned));
    LayoutChanged();
}

// ---- the library's row operations

TcxCategoryRow* TVorqCxVerticalGrid::AddCategoryRow(const QString& AName, const QString& ACaption,
                                                    TcxCustomRow* AParent)
{
    // TabStop is turned off, so Tab moves never stop on a category row: AiGetNextEditableRow
    // accepts only rows that are tab stops.
    auto* row = Add<TcxCategoryRow>(AParent, AName);
    row->Caption = ACaption;
    row->Options.TabStop = false;
    return row;
}

TcxMultiEditorRow* TVorqCxVerticalGrid::AddMultiEditRow(const QString& AName, TcxCustomRow* AParent)
{
    return Add<TcxMultiEditorRow>(AParent, AName);
}

TcxCustomRow* TVorqCxVerticalGrid::CategoryRowByName(const QString& AName) const
{
    // Returns any row with that name, not only a category row; no match throws.
    if (TcxCustomRow* row = RowByName(AName))
        return row;
    throw EVorqError(QStringLiteral("Nie znaleziono kategorii:") + AName);
}

void TVorqCxVerticalGrid::HideEditRow(TcxCustomRow* ARow, bool AValue)
{
    if (!ARow)
        throw EVorqError(QStringLiteral("Nie zadano wiersza do ukrycia: HideEditRow"));
    // Hiding also takes the row out of the customization form's list, which is refreshed at once.
    ARow->SetVisible(!AValue);
    ARow->Options.ShowInCustomizationForm = !AValue;
    if (FCustomization)
        FCustomization->Refresh();
}

// The first call gives the row a string separator with empty text and records the caption; later
// calls only replace the caption. PaintRow draws a recorded caption in place of the per-cell
// captions.
void TVorqCxVerticalGrid::SetMultiEditRowCaption(TcxMultiEditorRow* AMultiEditorRow, const QString& ACaption)
{
    if (!AMultiEditorRow)
        return;
    for (auto& entry : FMultiEditCaptionRows)
        if (entry.second == AMultiEditorRow) {
            entry.first = ACaption;
            AMultiEditorRow->Changed();
            return;
        }
    AMultiEditorRow->SeparatorString.clear();
    AMultiEditorRow->SeparatorKind = TSeparatorKind::skString;
    FMultiEditCaptionRows.emplace_back(ACaption, AMultiEditorRow);
    AMultiEditorRow->Changed();
}

QString TVorqCxVerticalGrid::MultiEditRowCaption(const TcxMultiEditorRow* row) const
{
    for (const auto& entry : FMultiEditCaptionRows)
        if (entry.second == row)
            return entry.first;
    return QString();
}

bool TVorqCxVerticalGrid::HasMultiEditRowCaption(const TcxMultiEditorRow* row) const
{
    return std::any_of(FMultiEditCaptionRows.begin(), FMultiEditCaptionRows.end(),
                       [row](const auto& entry) { return entry.second == row; });
}

TcxCustomRow* TVorqCxVerticalGrid::AiGetParentRow(TcxCustomRow* ARow) const
{
    return ARow ? ARow->FParent : nullptr;
}

// Walks in pre-order from ACurrentRow (null means from the start or the end), forward or backward
// as ACzyNext says, to the next place that can be edited. ACurrentCellIdx is both the cell to
// start after and, on return, the chosen cell. Inside a multi-editor row the search goes cell by
// cell before leaving the row. Returns null at the end of the tree.
TcxCustomRow* TVorqCxVerticalGrid::AiGetNextEditableRow(TcxCustomRow* ACurrentRow, int& ACurrentCellIdx,
                                                        bool ACzyNext) const
{
    TcxCustomRow* row = ACurrentRow;
    for (;;) {
        // 1. The next editable cell of a multi-editor row.
        if (row && VisibleIndex(row) >= 0) {
            if (auto* multi = dynamic_cast<TcxMultiEditorRow*>(row)) {
                const int count = multi->EditorCount();
                // Starts one cell past the current one in the chosen direction. Example: going
                // backward from cell 2 of a three-cell row tries cell 1, then cell 0.
                for (int i = ACzyNext ? ACurrentCellIdx + 1 : ACurrentCellIdx - 1; i >= 0 && i < count;
                     i += ACzyNext ? 1 : -1) {
                    const TcxEditorRowItemProperties* cell = multi->Editors(i);
                    if (cell->Options.Editing && cell->Options.Focusing) {
                        ACurrentCellIdx = i;
                        return row;
                    }
                }
            }
        }
        // 2. Move on.
        if (row)
            ACurrentCellIdx = 0;
        TcxCustomRow* next = ACzyNext ? NextRow(row) : PrevRow(row);
        if (!next)
            return nullptr;
        row = next;
        if (auto* multi = dynamic_cast<TcxMultiEditorRow*>(row))
            ACurrentCellIdx = ACzyNext ? -1 : multi->EditorCount();
        if (row->Options.Focusing && row->Options.TabStop && VisibleIndex(row) >= 0) {
            bool qualifies;
            // A plain editor row qualifies when its value can be edited, and other row kinds
            // qualify once they can take the focus and are tab stops. A multi-editor row never
            // qualifies here, because its cells are checked on the next round.
            if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row))
                qualifies = editorRow->Properties.Options.Editing;
            else
                qualifies = !dynamic_cast<TcxMultiEditorRow*>(row);
            if (qualifies) {
                ACurrentCellIdx = 0;
                return row;
            }
        }
    }
}

// ---- focus and the in-place editor

TcxCustomEditorRowProperties* TVorqCxVerticalGrid::CellProperties(TcxCustomRow* row, int cellIndex)
{
    // An editor row has one cell whatever the index. A multi-editor row needs an index inside its
    // cell count. Any other row has no cell.
    if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row))
        return &editorRow->Properties;
    if (auto* multi = dynamic_cast<TcxMultiEditorRow*>(row))
        if (cellIndex >= 0 && cellIndex < multi->EditorCount())
            return multi->Editors(cellIndex);
    return nullptr;
}

bool TVorqCxVerticalGrid::IsCellEditable(TcxCustomRow* row, int cellIndex)
{
    if (!row || !row->Options.Focusing)
        return false;
    // An editor row ignores the cell index and checks only its own editing option and edit
    // properties.
    if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row))
        return editorRow->Properties.Options.Editing && editorRow->Properties.EditProperties();
    TcxCustomEditorRowProperties* cell = CellProperties(row, cellIndex);
    return cell && cell->Options.Editing && cell->Options.Focusing && cell->EditProperties();
}

bool TVorqCxVerticalGrid::HasFocusWithin() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void TVorqCxVerticalGrid::FocusRow(TcxCustomRow* row, int cellIndex)
{
    // Focusing the same place again only reopens the editor, and only while the grid holds the
    // focus.
    if (row == FFocusedRow && cellIndex == FFocusedCell) {
        if (row && HasFocusWithin())
            ShowEdit();
        return;
    }
    // A value that cannot be posted is dropped, so the focus can still move. HideEdit has already
    // reported the refusal.
    if (FEditor && !HideEdit()) {
        CancelEdit();
    }
    FFocusedRow = row;
    FFocusedCell = row ? cellIndex : 0;
    viewport()->update();
    emit FocusedRowChanged();
    if (row) {
        EnsureVisible(row);
        if (HasFocusWithin() && OptionsBehavior.AlwaysShowEditor)
            ShowEdit();
    }
}

bool TVorqCxVerticalGrid::DoEditing(TcxCustomEditorRowProperties* props)
{
    // The edit item is looked up by the row for a plain editor row, and by the cell properties for
    // a multi-editor cell. OnEditing may then refuse to open the editor.
    FEditingItem = nullptr;
    if (FFocusedRow) {
        const TObject* object = dynamic_cast<TcxEditorRow*>(FFocusedRow) ? static_cast<const TObject*>(FFocusedRow)
                                                                         : static_cast<const TObject*>(props);
        const int index = FEditItems->IndexOfEditObject(object);
        if (index >= 0)
            FEditingItem = FEditItems->Items(index);
    }
    return OnEditing ? OnEditing(props) : true;
}

// Opens the in-place editor for the focused cell when that cell can be edited and is shown. The
// grid filters key events of the editor and of every child it has at this moment, so Tab, Enter,
// Esc and the arrows reach AiKeyDown. FInternalFocus keeps FocusChanged and focusInEvent from
// reacting while the grid moves the focus itself.
bool TVorqCxVerticalGrid::ShowEdit()
{
    if (FEditor)
        return true;
    if (!FFocusedRow || !IsCellEditable(FFocusedRow, FFocusedCell) || VisibleIndex(FFocusedRow) < 0)
        return false;
    TcxCustomEditorRowProperties* props = CellProperties(FFocusedRow, FFocusedCell);
    if (!DoEditing(props))
        return false;
    TVorqGridEdit* editor = CreateGridEditor(*props->EditProperties(), viewport());
    editor->InitValue(props->Value());
    FEditor = editor;
    FEditorProps = props;
    editor->installEventFilter(this);
    for (QWidget* child : editor->findChildren<QWidget*>())
        child->installEventFilter(this);
    UpdateEditorGeometry();
    editor->show();
    if (HasFocusWithin()) {
        FInternalFocus = true;
        editor->setFocus(Qt::OtherFocusReason);
        FInternalFocus = false;
    }
    return true;
}

void TVorqCxVerticalGrid::DropEditor()
{
    if (!FEditor)
        return;
    // The members are cleared before the focus moves, so any focus handler that runs meanwhile
    // sees no editor. The focus comes back to the grid only if it was inside the editor.
    // deleteLater keeps the widget alive while one of its own events may still be running.
    TVorqGridEdit* editor = FEditor;
    FEditor = nullptr;
    FEditorProps = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == editor || editor->isAncestorOf(focus))) {
        FInternalFocus = true;
        setFocus(Qt::OtherFocusReason);
        FInternalFocus = false;
    }
    editor->Detach();
    editor->removeEventFilter(this);
    for (QWidget* child : editor->findChildren<QWidget*>())
        child->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
    viewport()->update();
}

// Asks the editor to post its value. A false result or a thrown EVorqError counts as a refusal: it
// is reported through ReportEditError when report is set, and the editor stays open. On success
// the value is read before DropEditor deletes the editor, and written into the properties
// afterwards.
bool TVorqCxVerticalGrid::HideEdit(bool report)
{
    if (!FEditor)
        return true;
    QString errorText;
    bool posted = false;
    try {
        posted = FEditor->PostEditValue(errorText);
    } catch (const EVorqError& error) {
        errorText = error.Message();
    }
    if (!posted) {
        if (errorText.isEmpty())
            errorText = QStringLiteral("Błędnie wprowadzone dane w okienku edycyjnym");
        if (report)
            ReportEditError(errorText);
        return false;
    }
    TcxCustomEditorRowProperties* props = FEditorProps;
    const Variant value = FEditor->EditValue();
    DropEditor();
    if (props)
        props->SetValue(value);
    return true;
}

void TVorqCxVerticalGrid::CancelEdit()
{
    DropEditor();
}

void TVorqCxVerticalGrid::ReportEditError(const QString& message)
{
    // One refusal reached by several ways at once (the focus leaving, then the
    // button that took it) is shown once.
    if (FEditErrorPending)
        return;
    qCWarning(lcVorqGrid) << "value refused:" << message;
    if (OnEditError) {
        FEditErrorPending = true;
        // The message is shown from a zero-delay timer, outside the key or focus handler that
        // found the refusal. FEditErrorPending stays set until then, so further refusals in the
        // meantime are not shown.
        QTimer::singleShot(0, this, [this, message] {
            FEditErrorPending = false;
            if (OnEditError)
                OnEditError(message);
        });
    }
}

// Acts only when the focus moves from inside the grid to somewhere outside it; focus moves made by
// the grid itself are ignored.
void TVorqCxVerticalGrid::FocusChanged(QWidget* old, QWidget* now)
{
    if (FInternalFocus || !now || !old)
        return;
    const bool wasIn = old == this || isAncestorOf(old);
    const bool isIn = now == this || isAncestorOf(now);
    if (!wasIn || isIn)
        return;
    // The focus left the grid: the open editor posts its value. A hosted
    // editor has already reported a refusal on losing the focus.
    if (FEditor && !HideEdit(!FEditor->ReportsOwnErrors())) {
        // When the value is refused, the focus goes back to the editor once the current focus
        // change has finished. The QPointer covers the editor being deleted in between.
        QPointer<TVorqGridEdit> editor = FEditor;
        QTimer::singleShot(0, this, [editor] {
            if (editor)
                editor->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TVorqCxVerticalGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (FInternalFocus)
        return;
    // A mouse click does its own focusing in mousePressEvent, so no row is picked here.
    if (FFocusSetByMouse || event->reason() == Qt::MouseFocusReason)
        return;
    if (FFocusedRow) {
        ShowEdit();
        return;
    }
    // A widget with no parent that is not a window gets no automatic first row.
    if (!parentWidget() && !isWindow())
        return;
    // Shift+Tab into the grid starts from the last editable place; any other reason starts from
    // the first.
    FocusEntry(event->reason() != Qt::BacktabFocusReason);
}

void TVorqCxVerticalGrid::FocusEntry(bool forward)
{
    int cell = 0;
    if (TcxCustomRow* row = AiGetNextEditableRow(nullptr, cell, forward)) {
        FocusRow(row, cell);
        return;
    }
    // With nothing editable, the first shown row gets the focus.
    const std::vector<TcxCustomRow*> shown = ShownRows();
    if (!shown.empty())
        FocusRow(shown.front(), 0);
}

// Closes the editor and clears the focused row, puts the focus on the grid itself, and then lets
// Qt's focus chain move on to the next or previous control from there.
bool TVorqCxVerticalGrid::LeaveGrid(bool forward)
{
    CancelEdit();
    FocusRow(nullptr, 0);
    FInternalFocus = true;
    setFocus(Qt::OtherFocusReason);
    FInternalFocus = false;
    // A move by the keyboard: the control that takes the focus shows its focus cue.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    return QWidget::focusNextPrevChild(forward);
}

// Returns true when the key has been used. Tab and Enter post the editor's value first; a refused
// value keeps both the focus and the key.
bool TVorqCxVerticalGrid::AiKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (!FFocusedRow)
        return false;
    const bool isTab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((isTab && OptionsBehavior.GoToNextCellOnTab) || (isEnter && OptionsBehavior.GoToNextCellOnEnter)) {
        const bool backward = (shift & Qt::ShiftModifier) || key == Qt::Key_Backtab;
        TcxCustomRow* row = FFocusedRow;
        const int cell = FFocusedCell;
        if (!HideEdit())
            return true;
        // With GoToNextCellOnEnter off the focus never moves here, for Tab as well as for Enter.
        if (OptionsBehavior.GoToNextCellOnEnter) {
            // The grid's own move: the next editable cell.
            int next = cell;
            if (TcxCustomRow* target = AiGetNextEditableRow(row, next, !backward))
                FocusRow(target, next);
        }
        // If the focus did not move and there is no editable place left in that direction, the key
        // leaves the grid for the next or previous control. A grid without a parent stays where it
        // is and reopens its editor.
        if (FFocusedRow == row && FFocusedCell == cell) {
            int next = FFocusedCell;
            if (!AiGetNextEditableRow(FFocusedRow, next, !backward) && parentWidget()) {
                LeaveGrid(!backward);
                return true;
            }
        }
        ShowEdit();
        return true;
    }
    // Esc in a changed editor restores its value and is used up; in an unchanged editor it is left
    // for the caller.
    if (key == Qt::Key_Escape && FEditor && FEditor->IsModified()) {
        FEditor->Reset();
        return true;
    }
    return false;
}

bool TVorqCxVerticalGrid::event(QEvent* event)
{
    // Tab is caught here because QWidget::event would otherwise use it to move the focus before
    // keyPressEvent sees it. Combinations with Ctrl or Alt keep their usual meaning.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (AiKeyDown(key->key(), key->modifiers()))
                return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Runs for the editor and its children while an editor is open. Tab and Enter are taken over
// unless the editor wants Return. Up and Down move between rows unless the editor wants them.
bool TVorqCxVerticalGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && FEditor && watched->isWidgetType()) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        const Qt::KeyboardModifiers mods = keyEvent->modifiers();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
            return AiKeyDown(key, mods);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !FEditor->WantsReturn() &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier)))
            return AiKeyDown(key, mods);
        if (key == Qt::Key_Escape) {
            if (AiKeyDown(key, mods))
                return true;
            // An unchanged editor passes Esc on to the form, whatever the editor does with it.
            QKeyEvent copy(QEvent::KeyPress, key, mods, keyEvent->text());
            // The copy goes to the grid's keyPressEvent, which ignores it when it is not used. The
            // key can then go on to the parent widgets.
            QCoreApplication::sendEvent(this, &copy);
            return true;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !FEditor->WantsUpDown() && mods == Qt::NoModifier) {
            keyPressEvent(keyEvent);
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TVorqCxVerticalGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
        AiKeyDown(key, event->modifiers())) {
        event->accept();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End) {
        // Row moves follow the shown order and skip rows that cannot take the focus; the new row
        // always gets cell 0.
        const std::vector<TcxCustomRow*> shown = ShownRows();
        if (shown.empty())
            return;
        auto it = std::find(shown.begin(), shown.end(), FFocusedRow);
        TcxCustomRow* target = nullptr;
        auto focusable = [](TcxCustomRow* r) { return r->Options.Focusing; };
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            auto found = key == Qt::Key_Home ? std::find_if(shown.begin(), shown.end(), focusable)
                                             : std::find_if(shown.rbegin(), shown.rend(), focusable).base();
            if (key == Qt::Key_End && found != shown.begin())
                target = *(found - 1);
            else if (key == Qt::Key_Home && found != shown.end())
                target = *found;
        } else if (key == Qt::Key_Down) {
            // With no focused row, Down starts at the first shown row; Up then does nothing.
            for (auto i = it == shown.end() ? shown.begin() : it + 1; i != shown.end(); ++i)
                if (focusable(*i)) {
                    target = *i;
                    break;
                }
        } else if (it != shown.end()) {
            for (auto i = it; i != shown.begin();) {
                --i;
                if (focusable(*i)) {
                    target = *i;
                    break;
                }
            }
        }
        if (target)
            FocusRow(target, 0);
        event->accept();
        return;
    }
    // Right expands and Left collapses a row that has children.
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && FFocusedRow && FFocusedRow->HasChildren()) {
        FFocusedRow->SetExpanded(key == Qt::Key_Right);
        event->accept();
        return;
    }
    event->ignore();
}

// ---- geometry and painting

int TVorqCxVerticalGrid::CalculatedRowHeight(const TcxCustomRow* row) const
{
    // A height set on the row wins. Otherwise the default height comes from the font, and a memo
    // row with automatic height grows to its line count. Example: three lines at a line spacing of
    // 16 give 48 plus twice the vertical margin, when that is above the default.
    if (!row)
        return 0;
    if (row->Height() > 0)
        return row->Height();
    const int base = DefaultRowHeight(fontMetrics());
    if (!CellAutoHeight)
        return base;
    // With automatic height a memo row shows every line of its value.
    if (auto* editorRow = dynamic_cast<const TcxEditorRow*>(row))
        if (qobject_cast<TcxMemoProperties*>(editorRow->Properties.EditProperties())) {
            const Variant& value = editorRow->Properties.Value();
            const int lines = value.IsNullOrEmpty() ? 1 : int(value.AsText().count(u'\n')) + 1;
            return std::max(base, lines * fontMetrics().lineSpacing() + 2 * kCellTextMarginV);
        }
    return base;
}

int TVorqCxVerticalGrid::RowIndentWidth(const TcxCustomRow* row) const
{
    if (!row)
        return 0;
    // One step per level, and one more for the expand buttons when any row has children.
    bool anyChildren = false;
    // Only top-level rows are checked for children when deciding on the extra step.
    for (int i = 0; i < FRoot->Count() && !anyChildren; ++i)
        anyChildren = FRoot->Rows(i)->HasChildren();
    return (row->Level() + (anyChildren ? 1 : 0)) * kLevelIndent;
}

void TVorqCxVerticalGrid::SetRowHeaderWidth(int value)
{
    // Widths below the minimum are raised to it; an unchanged width causes no relayout.
    value = std::max(value, kMinRowHeaderWidth);
    if (value == FRowHeaderWidth)
        return;
    FRowHeaderWidth = value;
    LayoutChanged();
}

void TVorqCxVerticalGrid::SetValueWidth(int value)
{
    value = std::max(value, kMinValueWidth);
    if (value == FValueWidth)
        return;
    FValueWidth = value;
    LayoutChanged();
}

// Walks the shown rows from the scrolled top; each takes its height plus a horizontal line above
// and below. A row that is not shown gives a null rectangle, which callers test with isNull.
QRect TVorqCxVerticalGrid::RowRect(const TcxCustomRow* row) const
{
    int y = -verticalScrollBar()->value();
    for (TcxCustomRow* shown : ShownRows()) {
        const int pitch = CalculatedRowHeight(shown) + 2 * kHorzLineWidth;
        if (shown == row)
            return QRect(0, y, viewport()->width(), pitch);
        y += pitch;
    }
    return QRect();
}

QRect TVorqCxVerticalGrid::HeaderRect(const TcxCustomRow* row) const
{
    const QRect r = RowRect(row);
    if (r.isNull())
        return r;
    return QRect(0, r.top() + kHorzLineWidth, FRowHeaderWidth, r.height() - 2 * kHorzLineWidth);
}

QRect TVorqCxVerticalGrid::ValueRect(const TcxCustomRow* row, int cellIndex) const
{
    const QRect r = RowRect(row);
    if (r.isNull())
        return r;
    // The value area starts right after the header and its vertical line, and is never narrower
    // than kMinValueWidth.
    const int left = FRowHeaderWidth + kVertLineWidth;
    const int width = std::max(kMinValueWidth, viewport()->width() - left);
    QRect value(left, r.top() + kHorzLineWidth, width, r.height() - 2 * kHorzLineWidth);
    auto* multi = dynamic_cast<const TcxMultiEditorRow*>(row);
    if (!multi || multi->EditorCount() == 0)
        return value;
    // A multi-editor row shares the width, minus the separators, among its cells in proportion to
    // their Width (at least 1 each); the last cell takes whatever rounding leaves over. Example:
    // widths 1 and 3 over 203 pixels with a 1-pixel separator give 50 and 152.
    int total = 0;
    for (int i = 0; i < multi->EditorCount(); ++i)
        total += std::max(1, multi->Editors(i)->Width);
    const int separators = (multi->EditorCount() - 1) * kVertLineWidth;
    int x = value.left();
    for (int i = 0; i < multi->EditorCount(); ++i) {
        const int w = i == multi->EditorCount() - 1
            ? value.right() + 1 - x
            : (value.width() - separators) * std::max(1, multi->Editors(i)->Width) / total;
        if (i == cellIndex)
            return QRect(x, value.top(), w, value.height());
        x += w + kVertLineWidth;
    }
    // An index outside the cells gives a null rectangle.
    return QRect();
}

TcxCustomRow* TVorqCxVerticalGrid::RowAt(int y) const
{
    int top = -verticalScrollBar()->value();
    for (TcxCustomRow* row : ShownRows()) {
        const int pitch = CalculatedRowHeight(row) + 2 * kHorzLineWidth;
        if (y >= top && y < top + pitch)
            return row;
        top += pitch;
    }
    return nullptr;
}

// Outside every cell, on a separator included, cell 0 is returned.
int TVorqCxVerticalGrid::CellAt(const TcxCustomRow* row, int x) const
{
    auto* multi = dynamic_cast<const TcxMultiEditorRow*>(row);
    if (!multi)
        return 0;
    for (int i = 0; i < multi->EditorCount(); ++i) {
        const QRect r = ValueRect(row, i);
        if (x >= r.left() && x <= r.right())
            return i;
    }
    return 0;
}

// The range is the total content height minus one page, so scrolling ends with the last row at the
// bottom. Content shorter than the viewport gives a range of 0.
void TVorqCxVerticalGrid::UpdateScrollBars()
{
    int total = 0;
    for (TcxCustomRow* row : ShownRows())
        total += CalculatedRowHeight(row) + 2 * kHorzLineWidth;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(DefaultRowHeight(fontMetrics()));
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void TVorqCxVerticalGrid::UpdateEditorGeometry()
{
    if (!FEditor || !FFocusedRow)
        return;
    const QRect r = ValueRect(FFocusedRow, FFocusedCell);
    // A focused row that is not shown has no rectangle, so the editor is hidden instead of staying
    // at an old place.
    if (r.isNull()) {
        FEditor->hide();
        return;
    }
    FEditor->setGeometry(r);
}

void TVorqCxVerticalGrid::EnsureVisible(const TcxCustomRow* row)
{
    const QRect r = RowRect(row);
    if (r.isNull())
        return;
    QScrollBar* bar = verticalScrollBar();
    // Scrolls by the least amount: up until the row's top is at 0, or down until its bottom is the
    // last visible pixel. Example: a bottom at 310 in a viewport 300 high scrolls 11 pixels down.
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top());
    else if (r.bottom() >= viewport()->height())
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
}

// Skipped entirely while an update is open; EndUpdate calls it once at the end. A focused row that
// is no longer shown loses its editor but keeps the focus.
void TVorqCxVerticalGrid::LayoutChanged()
{
    if (FUpdateCount > 0)
        return;
    if (FFocusedRow && VisibleIndex(FFocusedRow) < 0) {
        CancelEdit();
    }
    UpdateScrollBars();
    UpdateEditorGeometry();
    viewport()->update();
    if (FCustomization)
        FCustomization->Refresh();
}

// Only repaints: the scroll range and the editor's position are not recomputed.
void TVorqCxVerticalGrid::RowChanged(TcxCustomRow* row)
{
    Q_UNUSED(row);
    if (FUpdateCount == 0)
        viewport()->update();
}

void TVorqCxVerticalGrid::BeginUpdate()
{
    ++FUpdateCount;
}

void TVorqCxVerticalGrid::EndUpdate()
{
    // An EndUpdate at a count of 0 does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        LayoutChanged();
}

void TVorqCxVerticalGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    UpdateEditorGeometry();
}

// Rows are painted from the scroll bar's value instead of by moving pixels, so the whole viewport
// is repainted and the editor is moved.
void TVorqCxVerticalGrid::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    UpdateEditorGeometry();
    viewport()->update();
}

void TVorqCxVerticalGrid::hideEvent(QHideEvent* event)
{
    // A grid going out of sight keeps what was typed, when it is valid.
    if (FEditor && !HideEdit(false))
        CancelEdit();
    QAbstractScrollArea::hideEvent(event);
}

// DisableFocusingStyle takes precedence over MarkedStyle. Null tells the caller to use the default
// content style.
TcxStyle* TVorqCxVerticalGrid::AiGetContentStyle(TcxCustomEditorRowProperties* AEditProp) const
{
    if (!AEditProp)
        return nullptr;
    TcxCustomRow* row = AEditProp->Row();
    auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(AEditProp);
    if (DisableFocusingStyle &&
        ((row && !row->Options.Focusing) || (cell && (!cell->Options.Focusing || !cell->Options.Editing))))
        return DisableFocusingStyle;
    if (MarkedStyle) {
        const int index = FEditItems->IndexOfEditorRowProperties(AEditProp);
        if (index >= 0 && FEditItems->Items(index)->Marked())
            return MarkedStyle;
    }
    return nullptr;
}

void TVorqCxVerticalGrid::PaintCell(QPainter& painter, TcxCustomEditorRowProperties* props, const QRect& rect,
                                    bool focused)
{
    TcxStyle* style = AiGetContentStyle(props);
    if (!style)
        style = ContentStyle;
    QColor background = palette().color(QPalette::Base);
    QColor text = palette().color(QPalette::Text);
    if (style && style->Color.isValid())
        background = style->Color;
    if (style && style->TextColor.isValid())
        text = style->TextColor;
    // The focused cell is highlighted only while no editor covers it.
    if (focused && !FEditor) {
        background = palette().color(QPalette::Highlight);
        text = palette().color(QPalette::HighlightedText);
    }
    painter.fillRect(rect, background);
    TVorqCustomEditProperties* edit = props->EditProperties();
    if (!edit)
        return;
    // A check box is drawn with the style's own indicator instead of text.
    if (auto* box = qobject_cast<TcxCheckBoxProperties*>(edit)) {
        QStyleOptionButton option;
        option.initFrom(this);
        const int side = style ? 13 : 13;
        option.rect = QRect(rect.left() + kCellTextMarginH, rect.center().y() - side / 2, side, side);
        option.state = (box->IsChecked(props->Value()) ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Enabled;
        QWidget::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
        return;
    }
    const QRect textRect = rect.adjusted(kCellTextMarginH, 0, -kCellTextMarginH, 0);
    // The text is shortened with an ellipsis to fit the cell's width, and always drawn on one line
    // whatever the row's height.
    QString shown = GridDisplayText(*edit, props->Value());
    if (CellEndEllipsis)
        shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, textRect.width());
    painter.setPen(text);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TVorqCxVerticalGrid::PaintRow(QPainter& painter, const TcxCustomRow* row, const QRect& rect)
{
    const QPalette& pal = palette();
    const bool focused = row == FFocusedRow;
    const QRect inner = rect.adjusted(0, kHorzLineWidth, 0, -kHorzLineWidth);
    const QRect header(0, inner.top(), FRowHeaderWidth, inner.height());
    const int indent = RowIndentWidth(row);
    // Indent with the expand button.
    painter.fillRect(QRect(0, inner.top(), indent, inner.height()), pal.color(QPalette::Button));
    if (row->HasChildren()) {
        // The button sits centred in the last indent step: a minus when the row is expanded, a
        // plus when it is collapsed.
        const QRect button(indent - kLevelIndent + (kLevelIndent - kExpandButtonSize) / 2,
                           inner.center().y() - kExpandButtonSize / 2, kExpandButtonSize, kExpandButtonSize);
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawRect(button.adjusted(0, 0, -1, -1));
        painter.drawLine(button.left() + 2, button.center().y(), button.right() - 2, button.center().y());
        if (!row->Expanded())
            painter.drawLine(button.center().x(), button.top() + 2, button.center().x(), button.bottom() - 2);
    }
    const QRect captionArea = header.adjusted(indent, 0, 0, 0);
    // The caption is highlighted for the focused row only while the grid holds the focus.
    const QColor headerBack =
        focused && HasFocusWithin() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button);
    const QColor headerText =
        focused && HasFocusWithin() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText);
    auto drawCaption = [&](const QRect& area, const QString& caption) {
        const QRect textRect = area.adjusted(kCellTextMarginH, 0, -kCellTextMarginH, 0);
        QString shown = caption;
        if (CellEndEllipsis)
            shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, textRect.width());
        painter.setPen(headerText);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };
    // A category row spans both columns with a bold caption and has no value cells or column line.
    if (auto* category = dynamic_cast<const TcxCategoryRow*>(row)) {
        const QRect area(indent, inner.top(), inner.width() - indent, inner.height());
        painter.fillRect(area, focused ? pal.color(QPalette::Highlight) : pal.color(QPalette::Midlight));
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.setPen(focused ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText));
        painter.drawText(area.adjusted(kCellTextMarginH, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, category->Caption);
        painter.restore();
        return;
    }
    painter.fillRect(captionArea, headerBack);
    if (auto* editorRow = dynamic_cast<const TcxEditorRow*>(row)) {
        drawCaption(captionArea, editorRow->Properties.Caption);
        PaintCell(painter, const_cast<TcxEditorRowProperties*>(&editorRow->Properties), ValueRect(row, 0), focused);
    } else if (auto* multi = dynamic_cast<const TcxMultiEditorRow*>(row)) {
        // A recorded caption replaces the per-cell captions. Otherwise the header is split into
        // equal parts, one per cell.
        if (HasMultiEditRowCaption(multi)) {
            drawCaption(captionArea, MultiEditRowCaption(multi));
        } else if (multi->EditorCount() > 0) {
            const int w = captionArea.width() / multi->EditorCount();
            for (int i = 0; i < multi->EditorCount(); ++i)
                drawCaption(QRect(captionArea.left() + i * w, captionArea.top(), w, captionArea.height()),
                            multi->Editors(i)->Caption);
        }
        for (int i = 0; i < multi->EditorCount(); ++i)
            PaintCell(painter, multi->Editors(i), ValueRect(row, i), focused && FFocusedCell == i);
    }
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(FRowHeaderWidth, inner.top(), FRowHeaderWidth, inner.bottom());
}

void TVorqCxVerticalGrid::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    int y = -verticalScrollBar()->value();
    painter.setPen(palette().color(QPalette::Mid));
    for (TcxCustomRow* row : ShownRows()) {
        const int pitch = CalculatedRowHeight(row) + 2 * kHorzLineWidth;
        // Only rows that touch the viewport are painted, but the heights of all shown rows are
        // added up to find the positions.
        if (y + pitch >= 0 && y < viewport()->height()) {
            PaintRow(painter, row, QRect(0, y, viewport()->width(), pitch));
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(0, y + pitch - 1, viewport()->width(), y + pitch - 1);
        }
        y += pitch;
    }
}

// ---- mouse

bool TVorqCxVerticalGrid::viewportEvent(QEvent* event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

void TVorqCxVerticalGrid::mousePressEvent(QMouseEvent* event)
{
    // The flag is set only for the length of this handler, and the Reset guard clears it on every
    // return. A focusInEvent caused by this click therefore skips its own choice of row.
    FFocusSetByMouse = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FFocusSetByMouse};
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press within kSizingGrip of the header's edge starts resizing the column; mouseMoveEvent
    // then follows the pointer until the button is released.
    if (OptionsBehavior.RowSizing && std::abs(pos.x() - FRowHeaderWidth) <= kSizingGrip) {
        FSizingHeader = true;
        return;
    }
    TcxCustomRow* row = RowAt(pos.y());
    if (!row) {
        if (!hasFocus() && !HasFocusWithin())
            setFocus(Qt::MouseFocusReason);
        return;
    }
    const QRect rect = RowRect(row);
    // A press within one pixel of a row's bottom line starts resizing that row.
    if (OptionsBehavior.RowSizing && std::abs(pos.y() - rect.bottom()) <= 1) {
        FSizingRow = row;
        return;
    }
    const int indent = RowIndentWidth(row);
    // The expand button's hit area is the last indent step of the row.
    if (row->HasChildren() && pos.x() < indent && pos.x() >= indent - kLevelIndent) {
        row->SetExpanded(!row->Expanded());
        return;
    }
    if (!HasFocusWithin())
        setFocus(Qt::MouseFocusReason);
    // A row that cannot take the focus leaves the old focus in place, and ShowEdit then reopens
    // the editor there.
    if (row->Options.Focusing)
        FocusRow(row, CellAt(row, pos.x()));
    ShowEdit();
}

void TVorqCxVerticalGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (FSizingHeader) {
        SetRowHeaderWidth(pos.x());
        return;
    }
    if (FSizingRow) {
        const QRect rect = RowRect(FSizingRow);
        // The row never gets lower than half the default row height.
        FSizingRow->SetHeight(std::max(DefaultRowHeight(fontMetrics()) / 2, pos.y() - rect.top() - 2 * kHorzLineWidth));
        return;
    }
    const bool onHeaderEdge = OptionsBehavior.RowSizing && std::abs(pos.x() - FRowHeaderWidth) <= kSizingGrip;
    viewport()->setCursor(onHeaderEdge ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TVorqCxVerticalGrid::mouseReleaseEvent(QMouseEvent* event)
{
    FSizingHeader = false;
    FSizingRow = nullptr;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TVorqCxVerticalGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    TcxCustomRow* row = RowAt(event->position().toPoint().y());
    if (row && row->HasChildren())
        row->SetExpanded(!row->Expanded());
}

// ---- sizes

int TVorqCxVerticalGrid::AiCalcRowsHeight(bool ACzyOnlyVisible) const
{
    // With ACzyOnlyVisible, rows that are hidden or lie under a collapsed or hidden parent are
    // skipped; otherwise every row counts as if all were expanded.
    int height = 0;
    for (TcxCustomRow* row : Rows()) {
        if (ACzyOnlyVisible && (!row->Visible() || VisibleIndex(row) < 0))
            continue;
        height += CalculatedRowHeight(row) + 2 * kHorzLineWidth;
    }
    return height;
}

int TVorqCxVerticalGrid::CalcGridHeight(bool ACzyOnlyVisibleRows) const
{
    // Adds the frame on both sides and, with AlignWithMargins, the top and bottom margins.
    int height = AiCalcRowsHeight(ACzyOnlyVisibleRows) + 2 * kBorderSize;
    if (AlignWithMargins)
        height += Margins.top() + Margins.bottom();
    return height;
}

int TVorqCxVerticalGrid::AiCalcRowHeadersWidth(bool ACzyOnlyVisible) const
{
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (TcxCustomRow* row : Rows()) {
        if (ACzyOnlyVisible && (!row->Visible() || VisibleIndex(row) < 0))
            continue;
        int width = RowIndentWidth(row);
        if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row)) {
            // The caption's width plus fixed content offsets on both sides.
            width += fm.horizontalAdvance(editorRow->Properties.Caption) + 2 * (2 * kEditorContentOffset) + 2;
        } else if (auto* multi = dynamic_cast<TcxMultiEditorRow*>(row)) {
            for (int i = 0; i < multi->EditorCount(); ++i) {
                width += fm.horizontalAdvance(multi->Editors(i)->Caption);
                if (multi->SeparatorKind == TSeparatorKind::skVertLine)
                    width += kVertLineWidth;
            }
        }
        widest = std::max(widest, width);
    }
    return widest;
}

int TVorqCxVerticalGrid::AiCalcRowDataWidth(bool ACzyOnlyVisible) const
{
    const QFontMetrics fm = fontMetrics();
    auto cellWidth = [&fm](TcxCustomEditorRowProperties* props) {
        TVorqCustomEditProperties* edit = props->EditProperties();
        if (!edit)
            return 0;
        // A cell needs room for its display text plus its edit buttons.
        return fm.horizontalAdvance(GridDisplayText(*edit, props->Value())) + GridButtonCount(*edit) * kEditButtonWidth;
    };
    int widest = 0;
    for (TcxCustomRow* row : Rows()) {
        if (ACzyOnlyVisible && (!row->Visible() || VisibleIndex(row) < 0))
            continue;
        int width = RowIndentWidth(row);
        if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row)) {
            width += cellWidth(&editorRow->Properties);
        } else if (auto* multi = dynamic_cast<TcxMultiEditorRow*>(row)) {
            for (int i = 0; i < multi->EditorCount(); ++i) {
                width += cellWidth(multi->Editors(i));
                if (multi->SeparatorKind == TSeparatorKind::skVertLine)
                    width += kVertLineWidth;
            }
        }
        widest = std::max(widest, width);
    }
    return widest;
}

void TVorqCxVerticalGrid::AfterDragToOtherGrid()
{
    FSizingHeader = false;
    FSizingRow = nullptr;
}

// ---- in-place editor to edit item

TVorqVerticalGridEditItem* TVorqCxVerticalGrid::SenderToEditItem(QObject* ASender, Variant& AValue, bool ACzyRaise)
{
    // Finds the editing item of the grid whose in-place editor made the call, and returns the
    // editor's value in AValue. Each failure throws EVorqError when ACzyRaise is set, and returns
    // null otherwise.
    const QString cls = QStringLiteral("TVorqCxVerticalGrid");
    auto fail = [&](const char* text) -> TVorqVerticalGridEditItem* {
        if (ACzyRaise)
            throw EVorqError(QString::fromUtf8(text) + cls);
        return nullptr;
    };
    if (!ASender)
        return fail("SenderToEditItem - Sender przesłany jako nil w:");
    auto* edit = qobject_cast<TVorqGridEdit*>(ASender);
    if (!edit)
        return fail("SenderToEditItem - Sender nie jest typu TcxCustomEdit w:");
    QWidget* parent = edit->parentWidget();
    if (!parent)
        return fail("SenderToEditItem - Sender.Parent=nil w:");
    // The editor lies on the grid's viewport.
    TVorqCxVerticalGrid* grid = qobject_cast<TVorqCxVerticalGrid*>(parent);
    // The parent's parent is tried too, for an editor whose parent is not the grid itself.
    if (!grid)
        grid = qobject_cast<TVorqCxVerticalGrid*>(parent->parentWidget());
    if (!grid)
        return fail("SenderToEditItem - Sender.Parent nie jest typu TVorqCxVerticalGrid w:");
    if (!grid->EditingItem())
        return fail("SenderToEditItem - Nie odnaleziony EditItem w ");
    AValue = edit->EditValue();
    return grid->EditingItem();
}

TVorqCxVerticalGrid* TVorqCxVerticalGrid::VertGridByRowProperties(TcxCustomEditorRowProperties* AEditorRowProperties)
{
    // Throws instead of returning null when the properties, their row or the row's grid is
    // missing.
    if (AEditorRowProperties && AEditorRowProperties->Row() && AEditorRowProperties->Row()->Grid())
        return AEditorRowProperties->Row()->Grid();
    throw EVorqError(QStringLiteral("VertGridByRowProperties() - nie określono VertGrid - ") +
                     (AEditorRowProperties ? AEditorRowProperties->ClassName() : QStringLiteral("nil")));
}

} // namespace vorq
