/*
 * Edit properties for three list kinds: check lists over a bit set, lookups into a data source and
 * lookups through a grid view. Each kind gives its display text and creates its own in-place
 * editor. Grid views own columns made through a virtual factory, and the repository owns views
 * made from a pattern's class. TVorqGridDropDownEdit shows the value as read-only text with a
 * button and builds a fresh focusless popup on each drop-down, while its editor keeps the focus
 * and forwards keys to the popup. The check and lookup editors fill that popup, and each choice is
 * taken at once through CommitContent.
 */
#include "vorq_grid_lookup_kinds.h"

#include "vorq_error.h"
#include "vorq_grid_metrics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorq {

Q_LOGGING_CATEGORY(lcGridLookups, "vorq.grid.lookups")

namespace {

// Every bounded accessor in this file throws through here for an index outside its range.
[[noreturn]] void IndexError(int index)
{
    throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// F4 or Alt+Down opens the list from the editor and closes it from the popup.
bool IsDropKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
}

} // namespace

// ---- check combo ----

const TcxCheckComboBoxItem& TcxCheckComboBoxItems::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[index];
}

TcxCheckComboBoxItem& TcxCheckComboBoxItems::Add()
{
    // Each item owns one bit of the quint32 set that BitsOf reads, and the count stays within
    // MaxCount.
    if (Count() >= MaxCount)
        throw EVorqError(QStringLiteral("Lista wyboru może mieć najwyżej 32 pozycje."));
    FItems.append(TcxCheckComboBoxItem());
    return FItems.last();
}

TcxCheckComboBoxProperties::TcxCheckComboBoxProperties(QObject* parent) : TVorqCustomEditProperties(parent)
{
    // The down button added here is counted by GridButtonCount and is drawn beside the cell.
    Buttons()->Add()->SetKind(TVorqEditButtonKind::bkDown);
}

std::unique_ptr<TVorqCustomEditProperties> TcxCheckComboBoxProperties::CreateInstance() const
{
    return std::make_unique<TcxCheckComboBoxProperties>();
}

void TcxCheckComboBoxProperties::Assign(const TVorqCustomEditProperties& source)
{
    // The base properties are always copied. The list fields are copied only from a source of the
    // same kind.
    TVorqCustomEditProperties::Assign(source);
    if (const auto* check = qobject_cast<const TcxCheckComboBoxProperties*>(&source)) {
        Items = check->Items;
        Delimiter = check->Delimiter;
        EmptySelectionText = check->EmptySelectionText;
    }
}

TVorqGridEdit* TcxCheckComboBoxProperties::CreateGridEditor(QWidget* parent)
{
    return new TVorqGridCheckComboEdit(*this, parent);
}

// Example: 5 sets bits 0 and 2. Null or empty gives 0, and a value that is not an integer is
// logged and also gives 0.
quint32 TcxCheckComboBoxProperties::BitsOf(const Variant& value)
{
    if (value.IsNullOrEmpty())
        return 0;
    try {
        return quint32(value.AsInteger());
    } catch (const EVorqError& e) {
        qCWarning(lcGridLookups) << "check list value is no bit set:" << e.Message();
        return 0;
    }
}

// Example: items "A", "B" and "C" with bits 5 (binary 101) and delimiter ", " give "A, C". Bits
// past the last item are ignored, and no set bit gives EmptySelectionText.
QString TcxCheckComboBoxProperties::TextOfBits(quint32 bits) const
{
    QStringList texts;
    for (int i = 0; i < Items.Count(); ++i)
        if (bits & (quint32(1) << i))
            texts << Items.Items(i).Description;
    return texts.isEmpty() ? EmptySelectionText : texts.join(Delimiter);
}

void TcxCheckComboBoxProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    Q_UNUSED(editFocused);
    // The text is the same whether or not the editor has focus.
    displayValue = Variant(TextOfBits(BitsOf(editValue)));
}

// ---- lookup combo ----

TcxLookupDBGridColumns::~TcxLookupDBGridColumns() = default;

TcxLookupDBGridColumn* TcxLookupDBGridColumns::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[std::size_t(index)].get();
}

TcxLookupDBGridColumn* TcxLookupDBGridColumns::Add()
{
    FItems.push_back(std::make_unique<TcxLookupDBGridColumn>());
    return FItems.back().get();
}

void TcxLookupDBGridColumns::Clear()
{
    FItems.clear();
}

void TcxLookupDBGridColumns::Assign(const TcxLookupDBGridColumns& source)
{
    // The guard is needed because Clear would otherwise destroy the very columns about to be
    // copied.
    if (&source == this)
        return;
    Clear();
    for (const auto& column : source.FItems) {
        TcxLookupDBGridColumn* copy = Add();
        copy->FieldName = column->FieldName;
        copy->Caption = column->Caption;
    }
}

TcxLookupComboBoxProperties::TcxLookupComboBoxProperties(QObject* parent) : TVorqCustomEditProperties(parent)
{
    Buttons()->Add()->SetKind(TVorqEditButtonKind::bkDown);
}

std::unique_ptr<TVorqCustomEditProperties> TcxLookupComboBoxProperties::CreateInstance() const
{
    return std::make_unique<TcxLookupComboBoxProperties>();
}

void TcxLookupComboBoxProperties::Assign(const TVorqCustomEditProperties& source)
{
    TVorqCustomEditProperties::Assign(source);
    if (const auto* lookup = qobject_cast<const TcxLookupComboBoxProperties*>(&source)) {
        FListSource = lookup->FListSource;
        ListColumns.Assign(lookup->ListColumns);
        KeyFieldNames = lookup->KeyFieldNames;
        ListFieldIndex = lookup->ListFieldIndex;
        ListOptions = lookup->ListOptions;
        DropDownAutoSize = lookup->DropDownAutoSize;
        DropDownListStyle = lookup->DropDownListStyle;
    }
}

TVorqGridEdit* TcxLookupComboBoxProperties::CreateGridEditor(QWidget* parent)
{
    return new TVorqGridLookupEdit(*this, parent);
}

QString TcxLookupComboBoxProperties::ListFieldName() const
{
    // An index outside the columns gives an empty name, which LookupDisplayText then replaces by
    // the key field.
    if (ListFieldIndex < 0 || ListFieldIndex >= ListColumns.Count())
        return QString();
    return ListColumns.Items(ListFieldIndex)->FieldName;
}

// Every column is listed. The visibility filter applies only to the grid view's columns.
QList<TVorqDataColumn> TcxLookupComboBoxProperties::ShownColumns() const
{
    QList<TVorqDataColumn> columns;
    for (int i = 0; i < ListColumns.Count(); ++i)
        columns.append({ListColumns.Items(i)->FieldName, ListColumns.Items(i)->Caption});
    return columns;
}

void TcxLookupComboBoxProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    Q_UNUSED(editFocused);
    displayValue = Variant(LookupDisplayText(ListSource(), KeyFieldNames, ListFieldName(), editValue));
}

// Scans the records in order and returns the list field of the first record whose key matches
// under SameKey. The key's own text is returned when there is no active data set, a field is
// missing or no record matches. Example: key 7 with a record (7, "Red") shows "Red"; with an
// inactive data set it shows "7".
QString LookupDisplayText(TDataSource* source, const QString& keyField, const QString& listField, const Variant& key)
{
    if (key.IsNullOrEmpty())
        return QString();
    QString keyText;
    try {
        keyText = key.AsText();
    } catch (const EVorqError& error) {
        qCWarning(lcGridLookups) << "lookup key is no text:" << error.Message();
    }
    TVorqCustomDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return keyText;
    const int keyIndex = dataSet->IndexOfField(keyField);
    const int listIndex = dataSet->IndexOfField(listField.isEmpty() ? keyField : listField);
    if (keyIndex < 0 || listIndex < 0)
        return keyText;
    for (int r = 0; r < dataSet->RecordCount(); ++r) {
        if (TVorqCustomDataSet::SameKey(dataSet->RecordValue(r, keyIndex), key)) {
            const Variant shown = dataSet->RecordValue(r, listIndex);
            try {
                return shown.IsNullOrEmpty() ? QString() : shown.AsText();
            } catch (const EVorqError& error) {
                qCWarning(lcGridLookups) << "lookup value is no text:" << error.Message();
                return QString();
            }
        }
    }
    return keyText;
}

// ---- views ----

void TcxGridColumn::Assign(const TcxGridColumn& source)
{
    Caption = source.Caption;
    Visible = source.Visible;
    Width = source.Width;
}

void TcxGridDBColumn::Assign(const TcxGridColumn& source)
{
    TcxGridColumn::Assign(source);
    if (const auto* db = qobject_cast<const TcxGridDBColumn*>(&source))
        DataBinding = db->DataBinding;
}

TcxCustomGridTableView::TcxCustomGridTableView(QObject* parent) : QObject(parent) {}

TcxCustomGridTableView::~TcxCustomGridTableView() = default;

QString TcxCustomGridTableView::ClassName() const
{
    // Keeps the part after the last "::": "vorq::TcxGridTableView" gives "TcxGridTableView".
    return QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
}

void TcxCustomGridTableView::Assign(const TcxCustomGridTableView& source)
{
    if (&source == this)
        return;
    ClearColumns();
    // Columns are made through CreateColumn, so they take this view's own column type. A DB column
    // copied from a plain column gets only the caption, visibility and width.
    for (const auto& column : source.FColumns)
        CreateColumn()->Assign(*column);
    OptionsView = source.OptionsView;
}

TcxGridColumn* TcxCustomGridTableView::Columns(int index) const
{
    if (index < 0 || index >= ColumnCount())
        IndexError(index);
    return FColumns[std::size_t(index)].get();
}

TcxGridColumn* TcxCustomGridTableView::CreateColumn()
{
    // NewColumn is virtual, so the DB view's columns come out as TcxGridDBColumn.
    FColumns.push_back(NewColumn());
    return FColumns.back().get();
}

void TcxCustomGridTableView::ClearColumns()
{
    FColumns.clear();
}

std::unique_ptr<TcxGridColumn> TcxCustomGridTableView::NewColumn() const
{
    return std::make_unique<TcxGridColumn>();
}

std::unique_ptr<TcxCustomGridTableView> TcxGridTableView::CreateInstance() const
{
    return std::make_unique<TcxGridTableView>();
}

std::unique_ptr<TcxCustomGridTableView> TcxGridDBTableView::CreateInstance() const
{
    return std::make_unique<TcxGridDBTableView>();
}

std::unique_ptr<TcxGridColumn> TcxGridDBTableView::NewColumn() const
{
    return std::make_unique<TcxGridDBColumn>();
}

TcxGridDBColumn* TcxGridDBTableView::CreateDBColumn(const QString& fieldName, const QString& caption)
{
    // The cast relies on this class's NewColumn override making a TcxGridDBColumn.
    auto* column = static_cast<TcxGridDBColumn*>(CreateColumn());
    column->DataBinding.FieldName = fieldName;
    column->Caption = caption;
    return column;
}

TcxGridDBColumn* TcxGridDBTableView::GetColumnByFieldName(const QString& fieldName) const
{
    // The field name is matched ignoring case, and the first match wins. Plain columns are passed
    // over.
    for (int i = 0; i < ColumnCount(); ++i)
        if (auto* column = qobject_cast<TcxGridDBColumn*>(Columns(i));
            column && column->DataBinding.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
    return nullptr;
}

QList<TVorqDataColumn> TcxGridDBTableView::ShownColumns() const
{
    QList<TVorqDataColumn> columns;
    // Unlike the lookup's list columns, only visible DB columns are shown.
    for (int i = 0; i < ColumnCount(); ++i)
        if (auto* column = qobject_cast<TcxGridDBColumn*>(Columns(i)); column && column->Visible)
            columns.append({column->DataBinding.FieldName, column->Caption});
    return columns;
}

TcxGridViewRepository::~TcxGridViewRepository() = default;

TcxCustomGridTableView* TcxGridViewRepository::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[std::size_t(index)].get();
}

TcxCustomGridTableView* TcxGridViewRepository::CreateItem(const TcxCustomGridTableView& pattern)
{
    // The new view is an empty object of the pattern's class. The pattern's columns and options
    // are not copied.
    FItems.push_back(pattern.CreateInstance());
    return FItems.back().get();
}

void TcxGridViewRepository::Delete(int index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    // The repository owns its views, so the erased view is destroyed.
    FItems.erase(FItems.begin() + index);
}

// ---- extended lookup ----

TcxExtLookupComboBoxProperties::TcxExtLookupComboBoxProperties(QObject* parent) : TVorqCustomEditProperties(parent)
{
    Buttons()->Add()->SetKind(TVorqEditButtonKind::bkDown);
}

std::unique_ptr<TVorqCustomEditProperties> TcxExtLookupComboBoxProperties::CreateInstance() const
{
    return std::make_unique<TcxExtLookupComboBoxProperties>();
}

void TcxExtLookupComboBoxProperties::Assign(const TVorqCustomEditProperties& source)
{
    TVorqCustomEditProperties::Assign(source);
    if (const auto* ext = qobject_cast<const TcxExtLookupComboBoxProperties*>(&source)) {
        // The view and the list field item are shared with the source, not copied.
        FView = ext->FView;
        FListFieldItem = ext->FListFieldItem;
        KeyFieldNames = ext->KeyFieldNames;
        DropDownAutoSize = ext->DropDownAutoSize;
        DropDownAutoWidth = ext->DropDownAutoWidth;
        DropDownSizeable = ext->DropDownSizeable;
        OnInitPopup = ext->OnInitPopup;
    }
}

TVorqGridEdit* TcxExtLookupComboBoxProperties::CreateGridEditor(QWidget* parent)
{
    return new TVorqGridLookupEdit(*this, parent);
}

TDataSource* TcxExtLookupComboBoxProperties::ViewDataSource() const
{
    // Only a DB table view gives a data source. Any other view, or none at all, gives null.
    auto* view = qobject_cast<TcxGridDBTableView*>(FView.data());
    return view ? view->DataController.DataSource.data() : nullptr;
}

QString TcxExtLookupComboBoxProperties::ListFieldName() const
{
    // Without a DB column as the list field item, the key field is shown.
    if (auto* column = qobject_cast<TcxGridDBColumn*>(FListFieldItem.data()))
        return column->DataBinding.FieldName;
    return KeyFieldNames;
}

void TcxExtLookupComboBoxProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                         bool editFocused)
{
    Q_UNUSED(editFocused);
    displayValue = Variant(LookupDisplayText(ViewDataSource(), KeyFieldNames, ListFieldName(), editValue));
}

// ---- the drop-down editor ----

TVorqGridDropDownEdit::TVorqGridDropDownEdit(TVorqCustomEditProperties& properties, QWidget* parent)
    : TVorqGridEdit(properties, parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this))
{
    FEdit->setFrame(false);
    // The text is never typed. Values change only through the popup or the clear key.
    FEdit->setReadOnly(true);
    FEdit->setTextMargins(grid_metrics::kEditorContentOffset, 0, grid_metrics::kEditorContentOffset, 0);
    // The filter lets EditKey see the keys typed into the line edit before it handles them.
    FEdit->installEventFilter(this);
    FButton->setArrowType(Qt::DownArrow);
    // A button that takes no focus leaves the focus in the line edit when clicked, so the popup's
    // keys still pass through the editor.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setFixedWidth(grid_metrics::kEditButtonWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FEdit);
    layout->addWidget(FButton);
    setFocusProxy(FEdit);
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (DroppedDown())
            CloseUp();
        else
            DropDown();
    });
}

TVorqGridDropDownEdit::~TVorqGridDropDownEdit()
{
    delete FPopup.data();
}

bool TVorqGridDropDownEdit::DroppedDown() const
{
    return FPopup && FPopup->isVisible();
}

void TVorqGridDropDownEdit::SetText(const QString& text)
{
    FEdit->setText(text);
}

void TVorqGridDropDownEdit::DropDown()
{
    // A read-only editor never opens its list.
    if (!CanModify() || DroppedDown())
        return;
    // Each drop-down builds a new popup, deleting the one before. A PreparePopup that returns
    // false discards it, and nothing is shown.
    delete FPopup.data();
    // The list takes no focus: the editor keeps it, and the keys reach the popup.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setFrameShape(QFrame::Box);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->installEventFilter(this);
    FPopup = popup;
    if (!PreparePopup(popup)) {
        delete popup;
        return;
    }
    // Run after PreparePopup, so the widgets the subclass added take no focus either.
    for (QWidget* child : popup->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
    popup->adjustSize();
    // The popup is at least as wide as the editor and is placed right under it.
    popup->resize(qMax(popup->width(), width()), popup->height());
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

void TVorqGridDropDownEdit::CloseUp()
{
    if (FPopup)
        FPopup->hide();
}

bool TVorqGridDropDownEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape or a drop key closes the popup. Any other key goes to the subclass's PopupKey,
        // and the keys it returns false for pass on.
        if (watched == FPopup) {
            if (key->key() == Qt::Key_Escape || IsDropKey(key)) {
                CloseUp();
                return true;
            }
            return PopupKey(key);
        }
        if (watched == FEdit && EditKey(key))
            return true;
    }
    return TVorqGridEdit::eventFilter(watched, event);
}

bool TVorqGridDropDownEdit::EditKey(QKeyEvent* event)
{
    if (!IsDropKey(event))
        return false;
    DropDown();
    return true;
}

void TVorqGridDropDownEdit::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the editor itself get the same drop-key handling as keys typed into the line
    // edit.
    if (EditKey(event))
        return;
    TVorqGridEdit::keyPressEvent(event);
}

// ---- check combo editor ----

TVorqGridCheckComboEdit::TVorqGridCheckComboEdit(TcxCheckComboBoxProperties& properties, QWidget* parent)
    : TVorqGridDropDownEdit(properties, parent), FProps(properties)
{}

Variant TVorqGridCheckComboEdit::EditingValue() const
{
    // FNull keeps an empty value apart from a set with no bits. After any check it is cleared, so
    // clearing every item gives 0 and not null.
    return FNull ? Variant::Null() : Variant(int(FBits));
}

void TVorqGridCheckComboEdit::ShowValue(const Variant& value)
{
    FNull = value.IsNullOrEmpty();
    FBits = TcxCheckComboBoxProperties::BitsOf(value);
    SetText(FProps.TextOfBits(FBits));
    // An open popup's list follows the value too. The itemChanged handler sees each bit already
    // matching and does nothing.
    if (FList)
        for (int i = 0; i < FList->count(); ++i)
            FList->item(i)->setCheckState(FBits & (quint32(1) << i) ? Qt::Checked : Qt::Unchecked);
}

void TVorqGridCheckComboEdit::SetItemChecked(int index, bool checked)
{
    if (!CanModify() || index < 0 || index >= FProps.Items.Count())
        return;
    // Example: bits 1 with index 2 checked give 5; unchecking index 0 afterwards gives 4.
    const quint32 bit = quint32(1) << index;
    FBits = checked ? (FBits | bit) : (FBits & ~bit);
    FNull = false;
    SetText(FProps.TextOfBits(FBits));
    CommitContent();
}

bool TVorqGridCheckComboEdit::PreparePopup(QWidget* popup)
{
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    FList = new QListWidget(popup);
    for (int i = 0; i < FProps.Items.Count(); ++i) {
        auto* item = new QListWidgetItem(FProps.Items.Items(i).Description, FList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Check states come from the present bits, so reopening shows what was chosen before.
        item->setCheckState(FBits & (quint32(1) << i) ? Qt::Checked : Qt::Unchecked);
    }
    if (FList->count() > 0)
        FList->setCurrentRow(0);
    layout->addWidget(FList);
    connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int index = FList->row(item);
        const bool checked = item->checkState() == Qt::Checked;
        // The comparison stops the changes made by ShowValue from turning into user edits.
        if (bool(FBits & (quint32(1) << index)) != checked)
            SetItemChecked(index, checked);
    });
    return true;
}

bool TVorqGridCheckComboEdit::PopupKey(QKeyEvent* event)
{
    if (!FList)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        // Space toggles the current item through its check state, so the change runs through the
        // itemChanged handler.
        if (QListWidgetItem* item = FList->currentItem())
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: CloseUp(); return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    // The list has no focus, so navigation keys are sent to it by hand.
    case Qt::Key_End: QApplication::sendEvent(FList, event); return true;
    default: return false;
    }
}

// ---- lookup editor ----

TVorqGridLookupEdit::TVorqGridLookupEdit(TVorqCustomEditProperties& properties, QWidget* parent)
    : TVorqGridDropDownEdit(properties, parent)
{}

TVorqGridLookupEdit::Setup TVorqGridLookupEdit::CurrentSetup() const
{
    // Read again on each call, so changes to the properties take effect at once. Plain lookups
    // give no menu and no clear key, and a missing view gives a shown header.
    Setup setup;
    if (auto* lookup = qobject_cast<TcxLookupComboBoxProperties*>(&Properties())) {
        setup.Source = lookup->ListSource();
        setup.KeyField = lookup->KeyFieldNames;
        setup.ListField = lookup->ListFieldName();
        setup.Columns = lookup->ShownColumns();
        setup.ShowHeader = lookup->ListOptions.ShowHeader;
    } else if (auto* ext = qobject_cast<TcxExtLookupComboBoxProperties*>(&Properties())) {
        setup.Source = ext->ViewDataSource();
        setup.KeyField = ext->KeyFieldNames;
        setup.ListField = ext->ListFieldName();
        auto* view = qobject_cast<TcxGridDBTableView*>(ext->View());
        if (view)
            setup.Columns = view->ShownColumns();
        setup.ShowHeader = !ext->View() || ext->View()->OptionsView.Header;
        setup.Menu = ext->View() ? ext->View()->PopupMenu.data() : nullptr;
        setup.ClearKey = ext->ClearKey();
    }
    return setup;
}

QString TVorqGridLookupEdit::TextOf(const Variant& key) const
{
    const Setup setup = CurrentSetup();
    return LookupDisplayText(setup.Source, setup.KeyField, setup.ListField, key);
}

void TVorqGridLookupEdit::ShowValue(const Variant& value)
{
    FKey = value;
    // The key itself is kept. The text is looked up from the current source.
    SetText(TextOf(value));
}

bool TVorqGridLookupEdit::EditKey(QKeyEvent* event)
{
    const Setup setup = CurrentSetup();
    // The clear key is consumed even on a read-only editor, which then changes nothing.
    if (!setup.ClearKey.isEmpty() && QKeySequence(event->keyCombination()) == setup.ClearKey) {
        if (CanModify()) {
            FKey = Variant::Null();
            SetText(QString());
            CommitContent();
        }
        return true;
    }
    return TVorqGridDropDownEdit::EditKey(event);
}

bool TVorqGridLookupEdit::PreparePopup(QWidget* popup)
{
    // OnInitPopup runs before the setup is read, so its handler can still change the view or
    // source the popup uses.
    if (auto* ext = qobject_cast<TcxExtLookupComboBoxProperties*>(&Properties()); ext && ext->OnInitPopup)
        ext->OnInitPopup(this);
    const Setup setup = CurrentSetup();
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    FView = new QTableView(popup);
    FModel = new TVorqDataSetTableModel(FView);
    FModel->SetColumns(setup.Columns);
    FModel->SetDataSource(setup.Source);
    FView->setModel(FModel);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->verticalHeader()->hide();
    FView->horizontalHeader()->setVisible(setup.ShowHeader);
    FView->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(FView);
    if (setup.Menu) {
        FView->setContextMenuPolicy(Qt::CustomContextMenu);
        // The guarded pointer skips the popup if the menu has been destroyed since.
        QPointer<QMenu> menu = setup.Menu;
        connect(FView, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
            if (menu && FView)
                menu->popup(FView->viewport()->mapToGlobal(at));
        });
    }
    connect(FView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { ChooseRecord(index.row()); });
    // The row whose key matches the present key is selected; with no match, nothing is.
    for (int r = 0; r < FModel->rowCount(); ++r)
        if (TVorqCustomDataSet::SameKey(FModel->FieldValue(r, setup.KeyField), FKey)) {
            FView->selectRow(r);
            break;
        }
    return true;
}

void TVorqGridLookupEdit::ChooseRecord(int record)
{
    const Setup setup = CurrentSetup();
    // The view's row number is taken as the record number in the data set.
    TVorqCustomDataSet* dataSet = setup.Source ? setup.Source->DataSet() : nullptr;
    if (!CanModify() || !dataSet || !dataSet->Active() || record < 0 || record >= dataSet->RecordCount())
        return;
    const int keyIndex = dataSet->IndexOfField(setup.KeyField);
    if (keyIndex < 0) {
        qCWarning(lcGridLookups) << "lookup key field not found:" << setup.KeyField;
        return;
    }
    FKey = dataSet->RecordValue(record, keyIndex);
    SetText(TextOf(FKey));
    // The popup is closed before the value is committed, so the value-changed handlers run with
    // the list gone.
    CloseUp();
    CommitContent();
}

bool TVorqGridLookupEdit::PopupKey(QKeyEvent* event)
{
    if (!FView)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with no current row only closes the list and keeps the value.
        if (FView->currentIndex().isValid())
            ChooseRecord(FView->currentIndex().row());
        else
            CloseUp();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: QApplication::sendEvent(FView, event); return true;
    default: return false;
    }
}

} // namespace vorq
