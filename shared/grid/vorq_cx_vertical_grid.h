#pragma once
// The vertical grid: one row per named value, a caption column on the left
// and the value on the right, with one in-place editor open on the focused
// cell while the grid has the focus. Enter and Tab walk from one editable
// cell to the next and leave the grid at its ends; the row layout is saved in
// and restored from the settings storage.

#include "vorq_grid_rows.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace vorq {

class TVorqCxVerticalGridEditItems;
class TVorqVerticalGridEditItem;
class TVorqGridCustomizationForm;
class TVorqStoragePrototyp;
class TVorqMemStorage;

// A cell style: background and text colour; an invalid colour leaves it alone.
struct TcxStyle {
    QColor Color;
    QColor TextColor;
};

struct TcxVerticalGridOptionsBehavior {
    bool GoToNextCellOnEnter = false;
    bool GoToNextCellOnTab = false;
    bool RowSizing = false;
    bool AlwaysShowEditor = false;
};

enum TVorqCxVerticalGridOption : unsigned {
    vvirtgrOptDisableToolPopup = 0x01,
};
using TVorqCxVerticalGridOptions = unsigned;

class TVorqCxVerticalGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TVorqCxVerticalGrid(QWidget* parent = nullptr);
    ~TVorqCxVerticalGrid() override;

    // The grid's component name.
    QString Name() const { return objectName(); }

    TVorqCxVerticalGridEditItems& EditItems() const { return *FEditItems; }
    TVorqVerticalGridEditItem* EditingItem() const;
    TVorqVerticalGridEditItem* FocusedEditingItem() const;

    // ---- rows: the tree ----
    // A new row of the kind, last child of parent (last top-level row for null).
    // The name is checked before anything is added.
    template <class TRow> TRow* Add(TcxCustomRow* parent = nullptr, const QString& name = QString())
    {
        CheckRowName(name);
        auto row = std::make_unique<TRow>(this);
        TRow* raw = row.get();
        raw->Name = name;
        InsertRow(std::move(row), parent);
        return raw;
    }
    // Every row of every level, in the grid's order.
    std::vector<TcxCustomRow*> Rows() const;
    int RowCount() const { return int(Rows().size()); }
    TcxCustomRow* FirstRow() const;
    TcxCustomRow* LastRow() const;
    TcxCustomRow* NextRow(const TcxCustomRow* row) const;
    TcxCustomRow* PrevRow(const TcxCustomRow* row) const;
    // Position among the rows shown; -1 when hidden or under a hidden or collapsed row.
    int VisibleIndex(const TcxCustomRow* row) const;
    TcxCustomRow* RowByName(const QString& name) const;
    // Frees the row together with every row under it.
    void Remove(TcxCustomRow* row);
    void ClearRows();
    // Moves the row under another parent (null: top level), as its last child.
    // Refuses a parent that lies under the row.
    bool SetRowParent(TcxCustomRow* row, TcxCustomRow* parent);
    // Moves the row to the position among its siblings (clamped).
    void SetRowIndex(TcxCustomRow* row, int index);
    TcxCustomRow* Root() const;
    // Raises an error for a name no row may take: not an identifier, or another row's.
    // An empty name is allowed.
    void CheckRowName(const QString& name) const;

    // ---- the library's row operations ----
    TcxCategoryRow* AddCategoryRow(const QString& AName, const QString& ACaption, TcxCustomRow* AParent);
    TcxMultiEditorRow* AddMultiEditRow(const QString& AName, TcxCustomRow* AParent);
    TcxCustomRow* CategoryRowByName(const QString& AName) const;
    void HideEditRow(TcxCustomRow* ARow, bool AValue);
    void SetMultiEditRowCaption(TcxMultiEditorRow* AMultiEditorRow, const QString& ACaption);
    // The registered caption of a multi-editor row; empty when none.
    QString MultiEditRowCaption(const TcxMultiEditorRow* row) const;
    bool HasMultiEditRowCaption(const TcxMultiEditorRow* row) const;
    TcxCustomRow* AiGetParentRow(TcxCustomRow* ARow) const;
    TcxCustomRow* AiGetNextEditableRow(TcxCustomRow* ACurrentRow, int& ACurrentCellIdx, bool ACzyNext) const;

    // ---- focus and the in-place editor ----
    TcxCustomRow* FocusedRow() const { return FFocusedRow; }
    int FocusedCellIndex() const { return FFocusedCell; }
    void FocusRow(TcxCustomRow* row, int cellIndex = 0);
    // The editor's properties of a row's cell: the editor row's own, or a cell's.
    static TcxCustomEditorRowProperties* CellProperties(TcxCustomRow* row, int cellIndex);
    TVorqGridEdit* InplaceEditor() const { return FEditor; }
    // Opens the editor on the focused cell when it can be edited.
    bool ShowEdit();
    // Closes the editor, posting its value; false (editor kept) when the value is
    // refused, which is reported unless report is off.
    bool HideEdit(bool report = true);
    // Closes the editor without posting.
    void CancelEdit();
    // Whether the focus is on the grid or inside it.
    bool HasFocusWithin() const;
    // What shows a refused value's message; a message box by default.
    std::function<void(const QString& message)> OnEditError;
    // Asked before editing begins; false refuses it.
    std::function<bool(TcxCustomEditorRowProperties* props)> OnEditing;

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

    // ---- options and styles ----
    TcxVerticalGridOptionsBehavior OptionsBehavior;
    int RowHeaderWidth() const { return FRowHeaderWidth; }
    void SetRowHeaderWidth(int value);
    int ValueWidth() const { return FValueWidth; }
    void SetValueWidth(int value);
    bool CellAutoHeight = false;
    bool CellEndEllipsis = false;
    bool AlignWithMargins = false;
    QMargins Margins{3, 3, 3, 3};

    TcxStyle* ContentStyle = nullptr;
    TcxStyle* DisableFocusingStyle = nullptr;
    TcxStyle* MarkedStyle = nullptr;
    TVorqCxVerticalGridOptions AiToolOptions = 0;
    QString IniSaveSection;
    QString IniSavePreKey;

    // The style for a cell, null for the default.
    TcxStyle* AiGetContentStyle(TcxCustomEditorRowProperties* AEditProp) const;

    // ---- sizes ----
    // The height of a row as drawn, without its lines.
    int CalculatedRowHeight(const TcxCustomRow* row) const;
    int AiCalcRowsHeight(bool ACzyOnlyVisible) const;
    int CalcGridHeight(bool ACzyOnlyVisibleRows) const;
    int AiCalcRowHeadersWidth(bool ACzyOnlyVisible) const;
    int AiCalcRowDataWidth(bool ACzyOnlyVisible) const;
    int RowIndentWidth(const TcxCustomRow* row) const;

    // ---- layout ----
    void SaveDisplay();
    void RestoreDisplay();
    void RestoreDefaultDisplay();
    bool HasDefaultDisplay() const { return FMemStorage != nullptr; }
    void SaveDisplayToStorage(TVorqStoragePrototyp& storage, const QString& section, const QString& preKey) const;
    void RestoreDisplayFromStorage(TVorqStoragePrototyp& storage, const QString& section, const QString& preKey);
    // The storage and section the layout lives in; a null storage means the
    // default ini storage.
    TVorqStoragePrototyp* GetDisplayStorage(QString& section) const;
    // For a form that is no library form: gives its settings storage, and may
    // change the candidate section (the form's class name); null for none.
    static inline std::function<TVorqStoragePrototyp*(QWidget* form, QString& candidateSection)> LayoutFormHook;
    // The layout key prefix: IniSavePreKey, or the component name when that is blank.
    QString LayoutPrefix(const QString& preKey) const;

    // ---- menu and customisation ----
    void ListSettingsClick();
    void RestoreDefaultClick();
    // The menu the grid shows on a context-menu request; built anew each time.
    QMenu* BuildContextMenu();
    // The menu assigned to the grid, which the grid's own items are merged into.
    QPointer<QMenu> PopupMenu;
    TVorqGridCustomizationForm* CustomizationForm() const;
    void AfterDragToOtherGrid();

    // ---- in-place editor to edit item ----
    static TVorqVerticalGridEditItem* SenderToEditItem(QObject* ASender, Variant& AValue, bool ACzyRaise);
    static TVorqCxVerticalGrid* VertGridByRowProperties(TcxCustomEditorRowProperties* AEditorRowProperties);

    // Called by rows when they change.
    void RowChanged(TcxCustomRow* row);
    void LayoutChanged();
    // Called by a multi-editor row before one of its cells is freed.
    void CellRemoving(TcxEditorRowItemProperties* cell);

    // Rectangles in viewport coordinates.
    QRect RowRect(const TcxCustomRow* row) const;
    QRect HeaderRect(const TcxCustomRow* row) const;
    QRect ValueRect(const TcxCustomRow* row, int cellIndex) const;

signals:
    void FocusedRowChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;

public:
    // The grid's key handling for Tab, Enter and Esc; true when the key was consumed.
    bool AiKeyDown(int key, Qt::KeyboardModifiers shift);

private:
    void InsertRow(std::unique_ptr<TcxCustomRow> row, TcxCustomRow* parent);
    // Before rows leave the tree: every reference into the subtree goes.
    void RowsRemoving(TcxCustomRow* row);
    void CollectRows(const TcxCustomRow* parent, std::vector<TcxCustomRow*>& out) const;
    std::vector<TcxCustomRow*> ShownRows() const;
    void UpdateScrollBars();
    void UpdateEditorGeometry();
    void EnsureVisible(const TcxCustomRow* row);
    // Whether the cell's editor may be edited and focused.
    static bool IsCellEditable(TcxCustomRow* row, int cellIndex);
    bool DoEditing(TcxCustomEditorRowProperties* props);
    void FocusChanged(QWidget* old, QWidget* now);
    void FocusEntry(bool forward);
    // Focus leaves to the next (or previous) control of the form.
    bool LeaveGrid(bool forward);
    void ReportEditError(const QString& message);
    TcxCustomRow* RowAt(int y) const;
    int CellAt(const TcxCustomRow* row, int x) const;
    void PaintRow(QPainter& painter, const TcxCustomRow* row, const QRect& rect);
    void PaintCell(QPainter& painter, TcxCustomEditorRowProperties* props, const QRect& rect, bool focused);
    void DropEditor();

    std::unique_ptr<TcxRootRow> FRoot;
    std::unique_ptr<TVorqCxVerticalGridEditItems> FEditItems;
    TcxCustomRow* FFocusedRow = nullptr;
    int FFocusedCell = 0;
    QPointer<TVorqGridEdit> FEditor;
    TcxCustomEditorRowProperties* FEditorProps = nullptr;
    TVorqVerticalGridEditItem* FEditingItem = nullptr;
    std::vector<std::pair<QString, TcxMultiEditorRow*>> FMultiEditCaptionRows;
    std::unique_ptr<TVorqMemStorage> FMemStorage;
    std::unique_ptr<QMenu> FPopupMenu;
    std::unique_ptr<QMenu> FMergedMenuItem;
    QPointer<TVorqGridCustomizationForm> FCustomization;
    int FRowHeaderWidth;
    int FValueWidth;
    int FUpdateCount = 0;
    bool FFocusSetByMouse = false;
    bool FInternalFocus = false;
    bool FSizingHeader = false;
    bool FEditErrorPending = false;
    TcxCustomRow* FSizingRow = nullptr;
    QMetaObject::Connection FFocusConnection;
};

} // namespace vorq
