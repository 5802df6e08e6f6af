#pragma once
// The list row kinds over data: the check combo whose checked items make an
// integer bit set, the lookup combo over a data source with its list columns,
// and the extended lookup that shows a grid table view of an outside data
// set. The views live in a view repository; columns, views and data sources
// are watched, so a kind lets go of any of them that is destroyed.

#include "vorq_data_source.h"
#include "vorq_grid_edit_base.h"
#include "vorq_grid_row_kinds.h"

#include <QKeySequence>
#include <QList>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <memory>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QToolButton;

namespace vorq {

Q_DECLARE_LOGGING_CATEGORY(lcGridLookups)

// ---- check combo ----

struct TcxCheckComboBoxItem {
    QString Description;
    int Tag = 0;
};

// The check items in list order. The bit set holds 32 of them: a 33rd is
// refused with "Lista wyboru może mieć najwyżej 32 pozycje.".
class TcxCheckComboBoxItems {
public:
    static constexpr int MaxCount = 32;
    int Count() const { return int(FItems.size()); }
    // Raises "List index out of bounds (n)" for a bad index.
    const TcxCheckComboBoxItem& Items(int index) const;
    TcxCheckComboBoxItem& Add();
    void Clear() { FItems.clear(); }

private:
    QList<TcxCheckComboBoxItem> FItems;
};

// The value is an integer: bit i set when item i is checked.
class TcxCheckComboBoxProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    explicit TcxCheckComboBoxProperties(QObject* parent = nullptr);
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    // The descriptions of the checked items, joined by the delimiter.
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;
    // The bit set a value stands for: Null and values that are no integer count as 0.
    static quint32 BitsOf(const Variant& value);
    QString TextOfBits(quint32 bits) const;

    TcxCheckComboBoxItems Items;
    QString Delimiter = QStringLiteral(";");
    QString EmptySelectionText;
};

// ---- lookup combo ----

class TcxLookupDBGridColumn : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString FieldName;
    QString Caption;
};

// Owns its columns.
class TcxLookupDBGridColumns {
public:
    ~TcxLookupDBGridColumns();
    int Count() const { return int(FItems.size()); }
    // Raises "List index out of bounds (n)" for a bad index.
    TcxLookupDBGridColumn* Items(int index) const;
    TcxLookupDBGridColumn* Add();
    void Clear();
    void Assign(const TcxLookupDBGridColumns& source);

private:
    std::vector<std::unique_ptr<TcxLookupDBGridColumn>> FItems;
};

struct TcxLookupListOptions {
    bool ShowHeader = true;
};

// The value is the key field's value of the chosen record; the editor shows
// the list field of that record.
class TcxLookupComboBoxProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    explicit TcxLookupComboBoxProperties(QObject* parent = nullptr);
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;

    TDataSource* ListSource() const { return FListSource; }
    void SetListSource(TDataSource* source) { FListSource = source; }
    // The field of the list column at ListFieldIndex; empty when there is none.
    QString ListFieldName() const;
    // The columns the drop-down list shows.
    QList<TVorqDataColumn> ShownColumns() const;

    TcxLookupDBGridColumns ListColumns;
    QString KeyFieldNames;
    int ListFieldIndex = 0;
    TcxLookupListOptions ListOptions;
    bool DropDownAutoSize = false;
    TcxEditDropDownListStyle DropDownListStyle = TcxEditDropDownListStyle::lsEditFixedList;

private:
    QPointer<TDataSource> FListSource;
};

// ---- grid table views and their repository ----

class TcxGridColumn : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Assign(const TcxGridColumn& source);
    QString Caption;
    bool Visible = true;
    int Width = 0;
};

struct TcxGridDBColumnDataBinding {
    QString FieldName;
};

class TcxGridDBColumn : public TcxGridColumn {
    Q_OBJECT
public:
    using TcxGridColumn::TcxGridColumn;
    void Assign(const TcxGridColumn& source) override;
    TcxGridDBColumnDataBinding DataBinding;
};

struct TcxGridTableOptionsView {
    bool Header = true;
    bool ColumnAutoWidth = false;
};

// A table view: columns and settings. Assign copies them; a subclass tells
// the class its copies are made of.
class TcxCustomGridTableView : public QObject {
    Q_OBJECT
public:
    explicit TcxCustomGridTableView(QObject* parent = nullptr);
    ~TcxCustomGridTableView() override;
    QString ClassName() const;
    // A new, empty view of this view's class.
    virtual std::unique_ptr<TcxCustomGridTableView> CreateInstance() const = 0;
    // Columns and settings; the popup menu is not copied.
    virtual void Assign(const TcxCustomGridTableView& source);

    int ColumnCount() const { return int(FColumns.size()); }
    TcxGridColumn* Columns(int index) const;
    TcxGridColumn* CreateColumn();
    void ClearColumns();

    TcxGridTableOptionsView OptionsView;
    QPointer<QMenu> PopupMenu;

protected:
    virtual std::unique_ptr<TcxGridColumn> NewColumn() const;

private:
    std::vector<std::unique_ptr<TcxGridColumn>> FColumns;
};

class TcxGridTableView : public TcxCustomGridTableView {
    Q_OBJECT
public:
    using TcxCustomGridTableView::TcxCustomGridTableView;
    std::unique_ptr<TcxCustomGridTableView> CreateInstance() const override;
};

struct TcxGridDBDataController {
    QPointer<TDataSource> DataSource;
};

// A view of a data source's records; its columns are TcxGridDBColumn.
class TcxGridDBTableView : public TcxCustomGridTableView {
    Q_OBJECT
public:
    using TcxCustomGridTableView::TcxCustomGridTableView;
    std::unique_ptr<TcxCustomGridTableView> CreateInstance() const override;
    TcxGridDBColumn* CreateDBColumn(const QString& fieldName, const QString& caption);
    // The first column bound to the field (case ignored), or null.
    TcxGridDBColumn* GetColumnByFieldName(const QString& fieldName) const;
    // The visible columns, as shown columns.
    QList<TVorqDataColumn> ShownColumns() const;
    TcxGridDBDataController DataController;

protected:
    std::unique_ptr<TcxGridColumn> NewColumn() const override;
};

// Owns its views.
class TcxGridViewRepository : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TcxGridViewRepository() override;
    int Count() const { return int(FItems.size()); }
    TcxCustomGridTableView* Items(int index) const;
    // A new view of the pattern's class.
    TcxCustomGridTableView* CreateItem(const TcxCustomGridTableView& pattern);
    void Delete(int index);

private:
    std::vector<std::unique_ptr<TcxCustomGridTableView>> FItems;
};

// ---- extended lookup ----

// The value is the key field's value of the chosen record of the view's data.
class TcxExtLookupComboBoxProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    explicit TcxExtLookupComboBoxProperties(QObject* parent = nullptr);
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;

    TcxCustomGridTableView* View() const { return FView; }
    void SetView(TcxCustomGridTableView* view) { FView = view; }
    TcxGridColumn* ListFieldItem() const { return FListFieldItem; }
    void SetListFieldItem(TcxGridColumn* column) { FListFieldItem = column; }
    // The data source of a DB table view, or null.
    TDataSource* ViewDataSource() const;
    // The field the editor shows: the list field item's, else the key field.
    QString ListFieldName() const;

    QString KeyFieldNames;
    bool DropDownAutoSize = false;
    bool DropDownAutoWidth = false;
    bool DropDownSizeable = false;
    // Raised before the list drops down.
    TVorqNotifyEvent OnInitPopup;

private:
    QPointer<TcxCustomGridTableView> FView;
    QPointer<TcxGridColumn> FListFieldItem;
};

// ---- the in-place editors ----

// A read-only text with a drop-down button; Alt+Down or F4 drops the list.
class TVorqGridDropDownEdit : public TVorqGridEdit {
    Q_OBJECT
public:
    TVorqGridDropDownEdit(TVorqCustomEditProperties& properties, QWidget* parent);
    ~TVorqGridDropDownEdit() override;
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;
    QWidget* Popup() const { return FPopup; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void SetText(const QString& text);
    // Fills the popup's content before it shows; false keeps it closed.
    virtual bool PreparePopup(QWidget* popup) = 0;
    // A key pressed while the list is down; true when used.
    virtual bool PopupKey(QKeyEvent* event) = 0;
    // A key pressed in the editor; true when used. The base drops the list.
    virtual bool EditKey(QKeyEvent* event);

private:
    QLineEdit* FEdit;
    QToolButton* FButton;
    QPointer<QWidget> FPopup;
};

// The check list: each toggle is taken at once.
class TVorqGridCheckComboEdit : public TVorqGridDropDownEdit {
    Q_OBJECT
public:
    TVorqGridCheckComboEdit(TcxCheckComboBoxProperties& properties, QWidget* parent);
    Variant EditingValue() const override;
    // Checks or clears item i as the user does.
    void SetItemChecked(int index, bool checked);
    QListWidget* List() const { return FList; }

protected:
    void ShowValue(const Variant& value) override;
    bool PreparePopup(QWidget* popup) override;
    bool PopupKey(QKeyEvent* event) override;

private:
    TcxCheckComboBoxProperties& FProps;
    QPointer<QListWidget> FList;
    quint32 FBits = 0;
    bool FNull = true;
};

// The list of records of a lookup: choosing one takes its key.
class TVorqGridLookupEdit : public TVorqGridDropDownEdit {
    Q_OBJECT
public:
    TVorqGridLookupEdit(TVorqCustomEditProperties& properties, QWidget* parent);
    Variant EditingValue() const override { return FKey; }
    // Takes the key of the record at that position of the list.
    void ChooseRecord(int record);
    QTableView* View() const { return FView; }
    TVorqDataSetTableModel* Model() const { return FModel; }

protected:
    bool EditKey(QKeyEvent* event) override;
    void ShowValue(const Variant& value) override;
    bool PreparePopup(QWidget* popup) override;
    bool PopupKey(QKeyEvent* event) override;

private:
    struct Setup {
        TDataSource* Source = nullptr;
        QString KeyField;
        QString ListField;
        QList<TVorqDataColumn> Columns;
        bool ShowHeader = true;
        QMenu* Menu = nullptr;
        QKeySequence ClearKey;
    };
    Setup CurrentSetup() const;
    QString TextOf(const Variant& key) const;

    QPointer<QTableView> FView;
    QPointer<TVorqDataSetTableModel> FModel;
    Variant FKey;
};

// The text a lookup shows for a key: the list field of the record whose key
// field holds it; the key's own text when no record or field serves.
QString LookupDisplayText(TDataSource* source, const QString& keyField, const QString& listField, const Variant& key);

} // namespace vorq
