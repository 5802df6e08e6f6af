// The vertical grid: row kinds and their typed values, the named rows, key
// walks into, through and out of the grid, and the row layout in both storages.

#include "vorq_cx_edits.h"
#include "vorq_cx_mask_edit.h"
#include "vorq_cx_vertical_grid.h"
#include "vorq_error.h"
#include "vorq_grid_customization.h"
#include "vorq_grid_metrics.h"
#include "vorq_grid_row_kinds.h"
#include "vorq_grid_test_support.h"
#include "vorq_storage.h"
#include "vorq_test_objects.h"
#include "vorq_vertical_grid_edit_items.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <numeric>

using namespace vorq;
using vorq::test::ErrorOf;

namespace {

// A form with a line edit before the grid and a button after it.
struct TestForm : vorq::test::TGridTestForm {
    TestForm() : TGridTestForm(true) {}
};

// The name of the focused row's item, or "" for a row without one.
QString FocusedName(TVorqCxVerticalGrid& grid)
{
    TcxCustomRow* row = grid.FocusedRow();
    if (!row)
        return QStringLiteral("<none>");
    for (int i = 0; i < grid.EditItems().Count(); ++i) {
        TVorqVerticalGridEditItem* item = grid.EditItems().Items(i);
        if (item->Row() == row) {
            // All cells of a multi-editor row share the row, so only the cell at the grid's
            // focused cell index gives the name.
            if (dynamic_cast<TcxEditorRowItemProperties*>(item->EditObject()) &&
                item->MultiEditCell()->Index() != grid.FocusedCellIndex())
                continue;
            return item->Name();
        }
    }
    // A row without an item, such as a category, gives the row's own name.
    return row->Name;
}

// The class name of the masked-edit rows' properties.
QString MaskClassName()
{
    // The class factory builds an instance only so its class name can be read.
    return TVorqCxVerticalGridEditItems::MaskEditPropertiesClass()()->ClassName();
}

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Keys go to whatever widget holds the focus, as a user's typing would.
    QWidget* focus = QApplication::focusWidget();
    // On failure QVERIFY returns from this helper only, without sending the key.
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), mods);
}

} // namespace

// Declared ahead because deletingTheEditedRow uses it before its definition.
static void FillKinds(TVorqCxVerticalGrid& grid);

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void newItemState();
    void rowKindsTable();
    void typedAccessorsTable();
    void errorTextsTable();
    void namesAndLookups();
    void badNameLeavesNoRow();
    void deletingRowsAndSubtrees();
    void deletingTheEditedRow();
    void enabledAndFocus();
    void nextEditableRow();
    void keyWalkForward();
    void keyWalkBackward();
    void keyWalkTabIntoGrid();
    void typedValuePostedOnLeaving();
    void maskedRows();
    void escapeResetsOrPasses();
    void memoEnterMovesOn();
    void editingValueWhileOpen();
    void unreadableValuesLogged();
    void unreadableValuesLoggedOnce();
    void itemEvents();
    void layoutRoundTripEveryOrder();
    void layoutParentsAndState();
    void layoutDamagedValues();
    void layoutKeysAndDefaultSnapshot();
    void sizes();
    void contextMenu();
    void customisationWindow();
};

void GridTest::newItemState()
{
    TVorqCxVerticalGrid grid;
    TVorqVerticalGridEditItem* first = grid.EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
    QVERIFY(first->TagValue.IsNull());
    QVERIFY(first->TagData == nullptr);
    QVERIFY(!first->Marked());
    QCOMPARE(first->ComboBoxNotAssignedInteger(), -1);
    // A new item has no event handlers assigned.
    QVERIFY(!first->OnEditItemValueChanged() && !first->OnEditItemChange() && !first->OnEditItemValidate());
    // Index counts from 1 and keeps counting after ClearRows: the third item added gets 3 though
    // the list was emptied.
    QCOMPARE(first->Index(), 1);
    grid.EditItems().AddMaskEdit(QStringLiteral("B"), QStringLiteral("b"));
    grid.EditItems().ClearRows();
    QCOMPARE(grid.EditItems().Count(), 0);
    QCOMPARE(grid.EditItems().AddMaskEdit(QStringLiteral("C"), QStringLiteral("c"))->Index(), 3);
}

void GridTest::rowKindsTable()
{
    TVorqCxVerticalGrid grid;
    TVorqCxVerticalGridEditItems& items = grid.EditItems();
    struct Case {
        TVorqVerticalGridEditItem* item;
        const char* propsClass;
        bool enabled;
        Variant written;
        Variant read;
    };
    // For each kind: the properties class expected (null for the mask class), whether the row is
    // enabled, and the value written and then read back.
    const Case cases[] = {
        {items.AddMaskEdit(QStringLiteral("MASK"), QStringLiteral("Maska")), nullptr, true, Variant("abc"),
         Variant("abc")},
        {items.AddDateEdit(QStringLiteral("DATE"), QStringLiteral("Data")), "TcxDateEditProperties", true,
         Variant::FromDate(41648.0), Variant::FromDate(41648.0)},
        {items.AddLabel(QStringLiteral("LABEL"), QStringLiteral("Etykieta")), "TcxLabelProperties", false,
         Variant("info"), Variant("info")},
        {items.AddMemo(QStringLiteral("MEMO"), QStringLiteral("Notatka")), "TcxMemoProperties", true, Variant("a\nb"),
         Variant("a\nb")},
        {items.AddComboBox(QStringLiteral("COMBO"), QStringLiteral("Lista")), "TcxComboBoxProperties", true,
         Variant("Tak"), Variant("Tak")},
        {items.AddCheckBox(QStringLiteral("CHECK"), QStringLiteral("Znacznik")), "TcxCheckBoxProperties", true,
         Variant(true), Variant(true)},
    };
    for (const Case& c : cases) {
        QCOMPARE(c.item->EditProperties()->ClassName(),
                 c.propsClass ? QString::fromLatin1(c.propsClass) : MaskClassName());
        // The label is the only kind that is not enabled, and its Focusing option follows that.
        QCOMPARE(c.item->Enabled(), c.enabled);
        QCOMPARE(c.item->EditorRow()->Options.Focusing, c.enabled);
        // A new item holds Empty, not Null.
        QVERIFY(c.item->Value().IsEmpty());
        c.item->SetValue(c.written);
        QVERIFY2(c.item->Value() == c.read, qPrintable(c.item->Name()));
    }
    // The kinds' own settings.
    QVERIFY(!items.EditByName(QStringLiteral("MEMO"))->EditPropsAsMemo()->WantReturns);
    QVERIFY(items.EditByName(QStringLiteral("COMBO"))->EditPropsAsComboBox()->DropDownListStyle ==
            TcxEditDropDownListStyle::lsFixedList);
    TcxDateEditProperties* date = items.EditByName(QStringLiteral("DATE"))->EditPropsAsDateEdit();
    QVERIFY(!date->SaveTime && !date->ShowTime && date->InputKind == TcxInputKind::ikMask);
    // The date row is a masked edit with the date mask.
    QCOMPARE(items.EditByName(QStringLiteral("DATE"))->EditMask(), QStringLiteral(";D"));
    // The date properties and the mask-edit properties are the same object.
    QVERIFY(items.EditByName(QStringLiteral("DATE"))->EditPropsAsMaskEdit() == date);
    // A date row holds no time of day, and Null when its text is empty.
    Variant value;
    QVERIFY(date->TextToValue(QString(), value) && value.IsNull());
    QVERIFY(!date->TextToValue(QStringLiteral("no date"), value));
}

void GridTest::typedAccessorsTable()
{
    TVorqCxVerticalGrid grid;
    TVorqVerticalGridEditItem* item = grid.EditItems().AddMaskEdit(QStringLiteral("X"), QStringLiteral("x"));
    // Null and Empty read as defaults; AsDate takes only Null as the empty date.
    item->SetValue(Variant::Null());
    QCOMPARE(item->AsString(), QString());
    QCOMPARE(item->AsInteger(), 0);
    QVERIFY(item->AsCurrency() == Currency{});
    QCOMPARE(item->AsBoolean(), false);
    QCOMPARE(item->AsDate(), EmptyDate);
    item->SetValue(Variant());
    QCOMPARE(item->AsString(), QString());
    QCOMPARE(item->AsInteger(), 0);
    QCOMPARE(item->AsDate(), Variant().AsDate());

    // Writing the empty date stores Null, which reads back as the empty date.
    item->SetAsDate(EmptyDate);
    QVERIFY(item->Value().IsNull());
    QCOMPARE(item->AsDate(), EmptyDate);
    item->SetAsDate(41648.0);
    QVERIFY(item->Value() == Variant::FromDate(41648.0));
    // Integers keep their kind and read back as text.
    item->SetAsInteger(7);
    QCOMPARE(item->AsString(), QStringLiteral("7"));
    QVERIFY(item->Value().GetKind() == Variant::Kind::Integer);
    item->SetAsCurrency(Currency{12345});
    QVERIFY(item->Value().GetKind() == Variant::Kind::Currency);
    item->SetAsBoolean(true);
    QVERIFY(item->Value() == Variant(true));
    item->SetAsString(QStringLiteral("abc"));
    QVERIFY(item->Value() == Variant("abc"));
    // AsInteger on "abc" has to raise EVorqError; the flag records that it did.
    bool raised = false;
    try {
        (void)item->AsInteger();
    } catch (const EVorqError&) {
        raised = true;
    }
    QVERIFY(raised);
}

void GridTest::errorTextsTable()
{
    TVorqCxVerticalGrid grid;
    TVorqCxVerticalGridEditItems& items = grid.EditItems();
    TVorqVerticalGridEditItem* memo = items.AddMemo(QStringLiteral("M"), QStringLiteral("m"));
    TcxMultiEditorRow* multi = grid.AddMultiEditRow(QStringLiteral("MULTI"), nullptr);
    // With false as last argument, the item becomes a cell of the multi-editor row, not a child
    // row.
    TVorqVerticalGridEditItem* cell = items.AddMaskEdit(QStringLiteral("C"), QStringLiteral("c"), multi, false);
    // Each case runs one call and compares the EVorqError message that ErrorOf returns, word for
    // word.
    const struct {
        std::function<void()> call;
        QString text;
    } cases[] = {
        {[&] { memo->EditPropsAsComboBox(); },
         QStringLiteral("GetEditPropsAsComboBox - nieprawidłowy typ:TcxMemoProperties")},
        {[&] { memo->EditPropsAsLabel(); },
         QStringLiteral("GetEditPropsAsLabel - nieprawidłowy typ:TcxMemoProperties")},
        {[&] { memo->EditPropsAsCheckBox(); },
         QStringLiteral("GetEditPropsAsCheckBox - nieprawidłowy typ:TcxMemoProperties")},
        {[&] { cell->EditPropsAsMemo(); }, QStringLiteral("GetEditPropsAsMemo - nieprawidłowy typ:") + MaskClassName()},
        {[&] { memo->EditMask(); }, QStringLiteral("GetEditMask - Nie zaimplementowyne properties:TcxMemoProperties")},
        {[&] { memo->SetEditMask(QStringLiteral("9")); },
         QStringLiteral("SetEditMask - Nie zaimplementowyne properties:TcxMemoProperties")},
        {[&] { cell->Visible(); },
         QStringLiteral("GetVisible - Nie zaimplementowyny obiekt:TcxEditorRowItemProperties")},
        {[&] { cell->SetVisible(false); },
         QStringLiteral("SetVisible - Nie zaimplementowyny obiekt:TcxEditorRowItemProperties")},
        {[&] { cell->EditorRow(); },
         QStringLiteral("GetEditorRow - Row nie jest typu:TcxEditorRow ale:TcxMultiEditorRow")},
        {[&] { memo->MultiEditCell(); }, QStringLiteral("GetMultiEditCell - Nie zaimplementowyny obiekt:TcxEditorRow")},
        {[&] { items.EditByName(QStringLiteral("brak")); },
         QStringLiteral("Nie znaleziono komórki edycyjnej o nazwie:brak")},
        {[&] { grid.CategoryRowByName(QStringLiteral("brak")); }, QStringLiteral("Nie znaleziono kategorii:brak")},
        {[&] { grid.HideEditRow(nullptr, true); }, QStringLiteral("Nie zadano wiersza do ukrycia: HideEditRow")},
        {[&] { memo->PropertiesChange(nullptr); }, QString()},
        {[&] { items.Items(5); }, QStringLiteral("List index out of bounds (5)")},
        {[&] { TVorqCxVerticalGrid::VertGridByRowProperties(nullptr); },
         QStringLiteral("VertGridByRowProperties() - nie określono VertGrid - nil")},
    };
    // The empty expected text for PropertiesChange with no event assigned means that call raises
    // nothing.
    for (const auto& c : cases)
        QCOMPARE(ErrorOf(c.call), c.text);

    // The event handlers check their sender once an event is assigned.
    memo->SetOnEditItemChange([](TVorqVerticalGridEditItem*, const Variant&) {});
    // With an event assigned, a null sender and a sender that is no edit control are both refused.
    QCOMPARE(ErrorOf([&] { memo->PropertiesChange(nullptr); }),
             QStringLiteral("Sender zadano jako nil - TcxCustomEdit - TVorqVerticalGridEditItem"));
    QCOMPARE(ErrorOf([&] { memo->PropertiesChange(&grid); }),
             QStringLiteral("Sender nie jest typu TcxCustomEdit - TVorqVerticalGridEditItem"));
    Variant value;
    QCOMPARE(ErrorOf([&] { TVorqCxVerticalGrid::SenderToEditItem(nullptr, value, true); }),
             QStringLiteral("SenderToEditItem - Sender przesłany jako nil w:TVorqCxVerticalGrid"));
    QCOMPARE(ErrorOf([&] { TVorqCxVerticalGrid::SenderToEditItem(&grid, value, true); }),
             QStringLiteral("SenderToEditItem - Sender nie jest typu TcxCustomEdit w:TVorqCxVerticalGrid"));
    // With raising turned off, an unsuitable sender gives null instead of an error.
    QVERIFY(TVorqCxVerticalGrid::SenderToEditItem(&grid, value, false) == nullptr);
    // The grid is found from a cell's properties as well as from a row's.
    QVERIFY(TVorqCxVerticalGrid::VertGridByRowProperties(cell->MultiEditCell()) == &grid);
}

void GridTest::namesAndLookups()
{
    TVorqCxVerticalGrid grid;
    TVorqCxVerticalGridEditItems& items = grid.EditItems();
    TVorqVerticalGridEditItem* exe = items.AddMaskEdit(QStringLiteral("EXE"), QStringLiteral("Plik"));
    // Lookups by name ignore ASCII case.
    QCOMPARE(items.IndexOf(QStringLiteral("exe")), 0);
    QVERIFY(items.EditByName(QStringLiteral("eXe")) == exe);
    QVERIFY(exe->SameName(QStringLiteral("exe")));
    TcxMultiEditorRow* multi = grid.AddMultiEditRow(QStringLiteral("MULTI"), nullptr);
    TVorqVerticalGridEditItem* cellA = items.AddMaskEdit(QString::fromUtf8("ŁA"), QStringLiteral("a"), multi, false);
    // Only A to Z compare without case; a cell may carry any text.
    QVERIFY(!cellA->SameName(QString::fromUtf8("łA")));
    QVERIFY(cellA->SameName(QString::fromUtf8("Ła")));
    // The cell is item 1, after EXE, whether looked up by edit object or by editor-row properties.
    QCOMPARE(items.IndexOfEditObject(multi->Editors(0)), 1);
    QCOMPARE(items.IndexOfEditorRowProperties(multi->Editors(0)), 1);
    QCOMPARE(items.IndexOfEditorRowProperties(&exe->EditorRow()->Properties), 0);
    // A multi-editor row as parent gives a child row.
    TVorqVerticalGridEditItem* child = items.AddMaskEdit(QStringLiteral("CHILD"), QStringLiteral("c"), multi, true);
    // The multi-editor row gains a child row, and its cell count stays at one.
    QVERIFY(child->Row()->Parent() == multi);
    QCOMPARE(multi->EditorCount(), 1);
}

void GridTest::badNameLeavesNoRow()
{
    TVorqCxVerticalGrid grid;
    grid.EditItems().AddMaskEdit(QStringLiteral("URL"), QStringLiteral("u"));
    const int rows = grid.RowCount();
    // Names clash without regard to case, and a name must be a valid identifier: a leading digit
    // or a space is refused.
    QCOMPARE(ErrorOf([&] { grid.EditItems().AddMaskEdit(QStringLiteral("url"), QStringLiteral("u")); }),
             QStringLiteral("A component named url already exists"));
    QCOMPARE(ErrorOf([&] { grid.EditItems().AddMaskEdit(QStringLiteral("1x"), QStringLiteral("u")); }),
             QStringLiteral("'1x' is not a valid component name"));
    QCOMPARE(ErrorOf([&] { grid.AddCategoryRow(QStringLiteral("a b"), QStringLiteral("c"), nullptr); }),
             QStringLiteral("'a b' is not a valid component name"));
    // A refused add leaves neither a row nor an item behind.
    QCOMPARE(grid.RowCount(), rows);
    QCOMPARE(grid.EditItems().Count(), 1);
}

void GridTest::deletingRowsAndSubtrees()
{
    TVorqCxVerticalGrid grid;
    TVorqCxVerticalGridEditItems& items = grid.EditItems();
    // Unnamed rows: each deletes its own row.
    items.AddMaskEdit(QString(), QStringLiteral("a"));
    TVorqVerticalGridEditItem* second = items.AddMaskEdit(QString(), QStringLiteral("b"));
    TcxCustomRow* secondRow = second->Row();
    items.DeleteEdit(1);
    QCOMPARE(items.Count(), 1);
    QCOMPARE(grid.RowCount(), 1);
    // The freed row is compared only by address.
    QVERIFY(grid.FirstRow() != secondRow);
    QCOMPARE(items.Items(0)->Caption(), QStringLiteral("a"));

    // A row with children: the whole subtree's items go.
    TcxCategoryRow* category = grid.AddCategoryRow(QStringLiteral("CAT"), QStringLiteral("Kategoria"), nullptr);
    TVorqVerticalGridEditItem* parent = items.AddMaskEdit(QStringLiteral("P"), QStringLiteral("p"), category, false);
    items.AddMaskEdit(QStringLiteral("C1"), QStringLiteral("c1"), parent->Row(), false);
    TcxMultiEditorRow* multi = grid.AddMultiEditRow(QStringLiteral("MULTI"), parent->Row());
    items.AddMaskEdit(QStringLiteral("M1"), QStringLiteral("m1"), multi, false);
    items.AddMaskEdit(QStringLiteral("M2"), QStringLiteral("m2"), multi, false);
    // Five items: a, P, C1, M1 and M2.
    QCOMPARE(items.Count(), 5);
    // A caption entry is set so its removal with the freed row can be checked.
    grid.SetMultiEditRowCaption(multi, QStringLiteral("Razem"));
    // Deleting P takes C1, MULTI and its two cells with it, so 5 - 4 leaves only "a".
    items.DeleteEdit(items.IndexOf(QStringLiteral("P")));
    QCOMPARE(items.Count(), 1);
    QVERIFY(grid.RowByName(QStringLiteral("MULTI")) == nullptr);
    // The freed row's caption entry went with it (only the address is compared).
    QVERIFY(!grid.HasMultiEditRowCaption(multi));

    // DeleteRow on a multi-editor row deletes the items of its cells.
    TcxMultiEditorRow* multi2 = grid.AddMultiEditRow(QStringLiteral("MULTI2"), nullptr);
    items.AddMaskEdit(QStringLiteral("X1"), QStringLiteral("x1"), multi2, false);
    items.AddMaskEdit(QStringLiteral("X2"), QStringLiteral("x2"), multi2, false);
    // Two cells go with the row, leaving the one item from before.
    items.DeleteRow(multi2);
    QCOMPARE(items.Count(), 1);
    QCOMPARE(items.IndexOf(QStringLiteral("X1")), -1);

    // DeleteEdit on a cell removes just that cell.
    TcxMultiEditorRow* multi3 = grid.AddMultiEditRow(QStringLiteral("MULTI3"), nullptr);
    items.AddMaskEdit(QStringLiteral("Y1"), QStringLiteral("y1"), multi3, false);
    items.AddMaskEdit(QStringLiteral("Y2"), QStringLiteral("y2"), multi3, false);
    items.DeleteEdit(items.IndexOf(QStringLiteral("Y1")));
    QCOMPARE(multi3->EditorCount(), 1);
    // The remaining cell moves up to index 0.
    QCOMPARE(items.EditByName(QStringLiteral("Y2"))->MultiEditCell()->Index(), 0);

    // ClearRows removes rows without items as well.
    grid.AddCategoryRow(QStringLiteral("EMPTY"), QStringLiteral("e"), nullptr);
    items.ClearRows();
    QCOMPARE(grid.RowCount(), 0);
    QCOMPARE(items.Count(), 0);
}

void GridTest::deletingTheEditedRow()
{
    TestForm t;
    FillKinds(*t.grid);
    TVorqVerticalGridEditItem* m0 = t.grid->EditItems().EditByName(QStringLiteral("M0"));
    QVERIFY(t.Show());
    // Focusing M0 and giving the grid the focus opens the editor on that cell.
    t.grid->EditItems().FocuseEdit(m0);
    t.grid->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(m0->IsEditing());
    const int before = t.grid->EditItems().Count();
    // The multi-editor row goes with its cells' items, the open editor and the focus.
    t.grid->EditItems().DeleteRow(t.grid->RowByName(QStringLiteral("MULTI")));
    // The three cells M0, M1 and M2 each had an item.
    QCOMPARE(t.grid->EditItems().Count(), before - 3);
    QVERIFY(t.grid->InplaceEditor() == nullptr);
    QVERIFY(t.grid->EditingItem() == nullptr);
    QVERIFY(t.grid->FocusedRow() == nullptr);
    QCOMPARE(t.grid->EditItems().IndexOf(QStringLiteral("M2")), -1);
}

void GridTest::enabledAndFocus()
{
    TVorqCxVerticalGrid grid;
    TVorqVerticalGridEditItem* a = grid.EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
    // Without showing the grid, FocuseEdit still sets the focused row.
    grid.EditItems().FocuseEdit(a);
    QVERIFY(grid.FocusedRow() == a->Row());
    a->SetEnabled(false);
    // Disabling the focused row clears the focus.
    QVERIFY(grid.FocusedRow() == nullptr);
    QVERIFY(!a->Enabled());
    // The same value as Focusing changes nothing, even when Editing differs.
    a->EditorRow()->Properties.Options.Editing = true;
    // Focusing is already false, so this call does nothing; Enabled() then follows the Editing
    // option just set.
    a->SetEnabled(false);
    QVERIFY(a->Enabled());
    // ModifiedAfterEnter does nothing while the row is not being edited.
    a->SetModifiedAfterEnter(true);
}

void GridTest::nextEditableRow()
{
    TVorqCxVerticalGrid grid;
    TVorqCxVerticalGridEditItems& items = grid.EditItems();
    // Layout: A under a category, then a label, a hidden row, a row without tab stop, a
    // multi-editor row whose middle cell is disabled, and Z.
    TcxCategoryRow* category = grid.AddCategoryRow(QStringLiteral("CAT"), QStringLiteral("Kategoria"), nullptr);
    TVorqVerticalGridEditItem* a = items.AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"), category, false);
    items.AddLabel(QStringLiteral("L"), QStringLiteral("l"));
    TVorqVerticalGridEditItem* hidden = items.AddMaskEdit(QStringLiteral("H"), QStringLiteral("h"));
    hidden->SetVisible(false);
    TVorqVerticalGridEditItem* noTab = items.AddMaskEdit(QStringLiteral("T"), QStringLiteral("t"));
    noTab->EditorRow()->Options.TabStop = false;
    TcxMultiEditorRow* multi = grid.AddMultiEditRow(QStringLiteral("MULTI"), nullptr);
    items.AddMaskEdit(QStringLiteral("M0"), QStringLiteral("m0"), multi, false);
    items.AddMaskEdit(QStringLiteral("M1"), QStringLiteral("m1"), multi, false)->SetEnabled(false);
    items.AddMaskEdit(QStringLiteral("M2"), QStringLiteral("m2"), multi, false);
    TVorqVerticalGridEditItem* last = items.AddMaskEdit(QStringLiteral("Z"), QStringLiteral("z"));

    int cell = 0;
    // Forward from nothing: the category is skipped and A is found at cell 0.
    QVERIFY(grid.AiGetNextEditableRow(nullptr, cell, true) == a->Row());
    QCOMPARE(cell, 0);
    // From A the label, hidden row and no-tab-stop row are skipped, so MULTI comes next at cell 0.
    QVERIFY(grid.AiGetNextEditableRow(a->Row(), cell, true) == multi);
    QCOMPARE(cell, 0);
    // From cell 0 the disabled cell 1 is skipped, so the search stays on MULTI at cell 2.
    QVERIFY(grid.AiGetNextEditableRow(multi, cell, true) == multi);
    QCOMPARE(cell, 2);
    QVERIFY(grid.AiGetNextEditableRow(multi, cell, true) == last->Row());
    cell = 0;
    // Past the last editable row there is nothing.
    QVERIFY(grid.AiGetNextEditableRow(last->Row(), cell, true) == nullptr);
    cell = 0;
    // Backward from nothing starts at the last editable row.
    QVERIFY(grid.AiGetNextEditableRow(nullptr, cell, false) == last->Row());
    // Backward into MULTI lands on its last enabled cell, 2.
    QVERIFY(grid.AiGetNextEditableRow(last->Row(), cell, false) == multi);
    QCOMPARE(cell, 2);
    // Under a collapsed parent a row is skipped.
    category->SetExpanded(false);
    cell = 0;
    // With the category collapsed A is skipped, so the first editable row is MULTI.
    QVERIFY(grid.AiGetNextEditableRow(nullptr, cell, true) == multi);
    // The search never returns a category row.
    cell = 0;
    QVERIFY(grid.AiGetNextEditableRow(nullptr, cell, false) != category);
    // FocuseNextEdit on the last editable row changes nothing.
    items.FocuseEdit(last);
    items.FocuseNextEdit();
    QVERIFY(grid.FocusedRow() == last->Row());
}

// Rows of every kind, with a multi-editor row whose middle cell is read-only.
static void FillKinds(TVorqCxVerticalGrid& grid)
{
    TVorqCxVerticalGridEditItems& items = grid.EditItems();
    // The category gets no children; every following row is top-level.
    grid.AddCategoryRow(QStringLiteral("CAT"), QStringLiteral("Kategoria"), nullptr);
    items.AddMaskEdit(QStringLiteral("MASK"), QStringLiteral("Tekst"));
    // The label gets a value because it cannot be typed into.
    items.AddLabel(QStringLiteral("LABEL"), QStringLiteral("Etykieta"))->SetValue(Variant("info"));
    items.AddDateEdit(QStringLiteral("DATE"), QStringLiteral("Data"));
    items.AddMemo(QStringLiteral("MEMO"), QStringLiteral("Notatka"));
    TVorqVerticalGridEditItem* combo = items.AddComboBox(QStringLiteral("COMBO"), QStringLiteral("Lista"));
    combo->EditPropsAsComboBox()->AddItem(QStringLiteral("Tak"));
    combo->EditPropsAsComboBox()->AddItem(QStringLiteral("Nie"));
    items.AddCheckBox(QStringLiteral("CHECK"), QStringLiteral("Znacznik"));
    TcxMultiEditorRow* multi = grid.AddMultiEditRow(QStringLiteral("MULTI"), nullptr);
    items.AddMaskEdit(QStringLiteral("M0"), QStringLiteral("m0"), multi, false);
    items.AddMaskEdit(QStringLiteral("M1"), QStringLiteral("m1"), multi, false)->SetEnabled(false);
    items.AddMaskEdit(QStringLiteral("M2"), QStringLiteral("m2"), multi, false);
}

void GridTest::keyWalkForward()
{
    // CAT, LABEL and the disabled M1 are left out of the walk.
    const QStringList walk{QStringLiteral("MASK"),  QStringLiteral("DATE"),  QStringLiteral("MEMO"),
                           QStringLiteral("COMBO"), QStringLiteral("CHECK"), QStringLiteral("M0"),
                           QStringLiteral("M2")};
    // Return and Tab must both move on through the same rows.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Tab)}) {
        TestForm t;
        FillKinds(*t.grid);
        QVERIFY(t.Show());
        t.before->setFocus();
        QTRY_VERIFY(t.before->hasFocus());
        // Tab from the line edit enters the grid at its first editable row.
        Key(Qt::Key_Tab);
        QStringList seen;
        // The loop stops early if the focus leaves the grid, so a short walk shows up in the
        // comparison.
        for (int i = 0; i < walk.size() && t.grid->HasFocusWithin(); ++i) {
            seen << FocusedName(*t.grid);
            QVERIFY(t.grid->InplaceEditor() != nullptr);
            // The focus sits in the editor or in a widget inside it.
            QVERIFY(t.grid->InplaceEditor()->isAncestorOf(QApplication::focusWidget()) ||
                    t.grid->InplaceEditor()->hasFocus());
            Key(key);
        }
        QCOMPARE(seen, walk);
        // From the last editable cell the focus goes on to the button.
        QVERIFY(t.after->hasFocus());
        QVERIFY(t.grid->FocusedRow() == nullptr);
        QVERIFY(t.grid->InplaceEditor() == nullptr);
    }
}

void GridTest::keyWalkBackward()
{
    TestForm t;
    FillKinds(*t.grid);
    QVERIFY(t.Show());
    t.after->setFocus();
    QTRY_VERIFY(t.after->hasFocus());
    // Shift+Tab from the button enters the grid at its last editable cell.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    QStringList seen;
    // Keys alternate between Shift+Tab and Shift+Return, so both must walk backward; the bound of
    // 10 exceeds the seven stops, so the loop ends by leaving the grid.
    for (int i = 0; i < 10 && t.grid->HasFocusWithin(); ++i) {
        seen << FocusedName(*t.grid);
        Key(i % 2 ? Qt::Key_Return : Qt::Key_Tab, Qt::ShiftModifier);
    }
    QCOMPARE(seen,
             (QStringList{QStringLiteral("M2"), QStringLiteral("M0"), QStringLiteral("CHECK"), QStringLiteral("COMBO"),
                          QStringLiteral("MEMO"), QStringLiteral("DATE"), QStringLiteral("MASK")}));
    QVERIFY(t.before->hasFocus());
}

void GridTest::keyWalkTabIntoGrid()
{
    // A grid that is a window of its own keeps the focus at its end and opens the editor again.
    TVorqCxVerticalGrid grid;
    TVorqVerticalGridEditItem* only = grid.EditItems().AddMaskEdit(QStringLiteral("ONLY"), QStringLiteral("o"));
    grid.show();
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid.InplaceEditor() != nullptr);
    // Return on the only row keeps the focus on it and the editor open.
    Key(Qt::Key_Return);
    QVERIFY(grid.FocusedRow() == only->Row());
    QVERIFY(grid.InplaceEditor() != nullptr);
    QVERIFY(grid.HasFocusWithin());
}

void GridTest::typedValuePostedOnLeaving()
{
    TestForm t;
    FillKinds(*t.grid);
    TVorqVerticalGridEditItem* mask = t.grid->EditItems().EditByName(QStringLiteral("MASK"));
    TVorqVerticalGridEditItem* date = t.grid->EditItems().EditByName(QStringLiteral("DATE"));
    QVERIFY(t.Show());
    {
        // Date formats and message texts follow the Polish settings only inside this scope.
        const ScopedRegionalSettings polish(RegionalSettings::Polish());
        t.before->setFocus();
        QTRY_VERIFY(t.before->hasFocus());
        Key(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
        // While the editor is open Value() reads the typed text, and the row's properties stay
        // Empty until the value is posted.
        QVERIFY(mask->IsEditing());
        QVERIFY(mask->Value() == Variant("hello"));
        QVERIFY(mask->EditorRow()->Properties.Value().IsEmpty());
        Key(Qt::Key_Return);
        QVERIFY(mask->EditorRow()->Properties.Value() == Variant("hello"));
        QCOMPARE(FocusedName(*t.grid), QStringLiteral("DATE"));
        // The digits go through the date mask; the row then holds the day 41648.0 with no time
        // part, as SaveTime is off.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20140109"));
        // Clicking the button moves the focus out: the value is posted.
        QTest::mouseClick(t.after, Qt::LeftButton);
        QTRY_VERIFY(!t.grid->HasFocusWithin());
        QVERIFY(t.grid->InplaceEditor() == nullptr);
        QCOMPARE(date->AsDate(), 41648.0);
        // An impossible date is refused with the mask engine's message; the editor stays.
        t.grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(t.grid->InplaceEditor() != nullptr);
        QCOMPARE(FocusedName(*t.grid), QStringLiteral("DATE"));
        // The 31st of February is refused: the message is reported, the editor stays, and the
        // stored date is unchanged.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20140231"));
        Key(Qt::Key_Return);
        QTRY_COMPARE(t.Errors.size(), 1);
        QVERIFY2(t.Errors[0].startsWith(QStringLiteral("Błędnie podana data")), qPrintable(t.Errors[0]));
        QCOMPARE(FocusedName(*t.grid), QStringLiteral("DATE"));
        QVERIFY(t.grid->InplaceEditor() != nullptr);
        QCOMPARE(date->AsDate(), 41648.0);
        // An emptied date posts Null.
        Key(Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        Key(Qt::Key_Return);
        QVERIFY(date->EditorRow()->Properties.Value().IsNull());
        QCOMPARE(date->AsDate(), EmptyDate);
    }
}

void GridTest::maskedRows()
{
    TestForm t;
    TVorqCxVerticalGridEditItems& items = t.grid->EditItems();
    // A plain mask edit, given the date mask below by hand.
    TVorqVerticalGridEditItem* date = items.AddMaskEdit(QStringLiteral("D"), QStringLiteral("Data"));
    TVorqVerticalGridEditItem* button = items.AddButtonEdit(QStringLiteral("B"), QStringLiteral("Wybór"));
    items.AddMaskEdit(QStringLiteral("LAST"), QStringLiteral("Ostatni"));
    // A button edit is a masked edit too; a masked edit is no button edit.
    QVERIFY(button->EditPropsAsMaskEdit() != nullptr);
    QVERIFY(button->EditPropsAsButtonEdit()->Buttons()->Count() == 1);
    QCOMPARE(ErrorOf([&] { date->EditPropsAsButtonEdit(); }),
             QStringLiteral("GetEditPropsAsButtonEdit - nieprawidłowy typ:TVorqCxMaskEditProperties"));
    // A new mask edit has no mask.
    QCOMPARE(date->EditMask(), QString());
    date->SetEditMask(QStringLiteral(";D"));
    QCOMPARE(date->EditMask(), QStringLiteral(";D"));
    QVERIFY(date->EditPropsAsMaskEdit()->IsMasked());
    QVERIFY(t.Show());
    {
        const ScopedRegionalSettings polish(RegionalSettings::Polish());
        items.FocuseEdit(date);
        t.grid->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(date->IsEditing());
        // An impossible date is refused with the engine's message; the editor stays on the row.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31022024"));
        Key(Qt::Key_Return);
        QTRY_COMPARE(t.Errors.size(), 1);
        QVERIFY2(t.Errors[0].startsWith(QStringLiteral("Błędnie podana data")), qPrintable(t.Errors[0]));
        QVERIFY(date->IsEditing());
        QVERIFY(date->EditorRow()->Properties.Value().IsEmpty());
    }
}

void GridTest::escapeResetsOrPasses()
{
    TestForm t;
    FillKinds(*t.grid);
    int formEscapes = 0;
    // Counts Esc presses that reach the form; returning false lets every event go on.
    struct EscapeCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &formEscapes;
    t.form.installEventFilter(&counter);
    TVorqVerticalGridEditItem* mask = t.grid->EditItems().EditByName(QStringLiteral("MASK"));
    mask->SetValue(Variant("old"));
    QVERIFY(t.Show());
    t.before->setFocus();
    QTRY_VERIFY(t.before->hasFocus());
    Key(Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new"));
    QVERIFY(mask->Value() == Variant("new"));
    // The first Esc puts back "old" and is consumed, so the form sees nothing.
    Key(Qt::Key_Escape);
    QVERIFY(mask->Value() == Variant("old"));
    QCOMPARE(formEscapes, 0);
    // An unchanged editor lets Esc through to the form.
    Key(Qt::Key_Escape);
    QCOMPARE(formEscapes, 1);
}

void GridTest::memoEnterMovesOn()
{
    TestForm t;
    FillKinds(*t.grid);
    QVERIFY(t.Show());
    // The memo was created with WantReturns off.
    t.grid->EditItems().FocuseEdit(t.grid->EditItems().EditByName(QStringLiteral("MEMO")));
    t.grid->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(t.grid->InplaceEditor() != nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("line"));
    // Return posts the memo and moves to COMBO instead of inserting a line break.
    Key(Qt::Key_Return);
    QCOMPARE(FocusedName(*t.grid), QStringLiteral("COMBO"));
    QVERIFY(t.grid->EditItems().EditByName(QStringLiteral("MEMO"))->Value() == Variant("line"));
}

void GridTest::editingValueWhileOpen()
{
    TestForm t;
    FillKinds(*t.grid);
    TVorqVerticalGridEditItem* mask = t.grid->EditItems().EditByName(QStringLiteral("MASK"));
    mask->SetValue(Variant("stored"));
    QVERIFY(t.Show());
    t.grid->EditItems().FocuseEdit(mask);
    t.grid->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(mask->IsEditing());
    QVERIFY(t.grid->FocusedEditingItem() == mask);
    // A write goes into the open editor; the row gets it when the editor posts.
    mask->SetValue(Variant("typed"));
    QVERIFY(mask->Value() == Variant("typed"));
    QVERIFY(mask->EditorRow()->Properties.Value() == Variant("stored"));
    // Asking for false does not clear the editor's modified flag.
    mask->SetModifiedAfterEnter(false);
    QVERIFY(t.grid->InplaceEditor()->ModifiedAfterEnter());
    Variant sent;
    // The editor maps back to its item, and the value sent is the editor's typed one.
    QVERIFY(TVorqCxVerticalGrid::SenderToEditItem(t.grid->InplaceEditor(), sent, true) == mask);
    QVERIFY(sent == Variant("typed"));
    // Hiding the editor posts its value to the row.
    QVERIFY(t.grid->HideEdit());
    QVERIFY(mask->EditorRow()->Properties.Value() == Variant("typed"));
    // Marking repaints; nothing breaks with or without an editor.
    TcxStyle marked{QColor(Qt::yellow), QColor(Qt::black)};
    t.grid->MarkedStyle = &marked;
    mask->SetMarked(true);
    // A marked row draws with the grid's MarkedStyle.
    QVERIFY(t.grid->AiGetContentStyle(&mask->EditorRow()->Properties) == &marked);
    // The grid keeps only a pointer to the local style, so it is reset before the style goes.
    t.grid->MarkedStyle = nullptr;
}

void GridTest::unreadableValuesLogged()
{
    // A value its row cannot read is shown as best it can be, and the cause goes to the grid's log.
    const struct {
        const char* row;
        Variant stored;
        QString typed;
        const char* logged;
    } cases[] = {
        {"DATE", Variant("abc"), QString(), "date row value shown as its text: "},
        {"CHECK", Variant("abc"), QString(), "check box value shown unchecked: "},
        {"DATE", Variant::Null(), QStringLiteral("20140231"), "typed date kept as the row's value: "},
    };
    for (const auto& c : cases) {
        TestForm t;
        FillKinds(*t.grid);
        TVorqVerticalGridEditItem* item = t.grid->EditItems().EditByName(QString::fromLatin1(c.row));
        const ScopedRegionalSettings polish(RegionalSettings::Polish());
        // Logged once, at the first paint or read.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^") +
                                                QRegularExpression::escape(QString::fromUtf8(c.logged)) +
                                                QStringLiteral("\".+\"$")));
        item->SetValue(c.stored);
        QVERIFY(t.Show());
        t.grid->EditItems().FocuseEdit(item);
        t.grid->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(item->IsEditing());
        if (!c.typed.isEmpty()) {
            QTest::keyClicks(QApplication::focusWidget(), c.typed);
            // The unreadable typed date reads as the row's Null.
            QVERIFY(item->Value().IsNull());
        }
    }
}

namespace {

// Counts the warnings that start with a text while it lives.
class WarningCounter {
public:
    explicit WarningCounter(const QString& start)
    {
        Start() = start;
        Count() = 0;
        // The handler is a lambda without captures, as it has to convert to a plain function
        // pointer, so count and prefix live in statics; counters alive at the same time share
        // them.
        FPrevious = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            // Messages, matching or not, are not passed on to the handler that was installed
            // before.
            if (type == QtWarningMsg && message.startsWith(Start()))
                ++Count();
        });
    }
    // Putting back the previous handler ends the counting.
    ~WarningCounter() { qInstallMessageHandler(FPrevious); }
    static int& Count()
    {
        static int count = 0;
        return count;
    }

private:
    static QString& Start()
    {
        static QString start;
        return start;
    }
    QtMessageHandler FPrevious = nullptr;
};

} // namespace

void GridTest::unreadableValuesLoggedOnce()
{
    // Painted again and again, each row's unreadable value is logged once.
    const struct {
        const char* row;
        const char* logged;
    } cases[] = {
        {"DATE", "date row value shown as its text: "},
        {"CHECK", "check box value shown unchecked: "},
    };
    for (const auto& c : cases) {
        TestForm t;
        FillKinds(*t.grid);
        TVorqVerticalGridEditItem* item = t.grid->EditItems().EditByName(QString::fromLatin1(c.row));
        const ScopedRegionalSettings polish(RegionalSettings::Polish());
        const WarningCounter warnings(QString::fromUtf8(c.logged));
        item->SetValue(Variant("abc"));
        QVERIFY(t.Show());
        for (int paint = 0; paint < 5; ++paint) {
            // repaint paints at once; processEvents then handles anything queued, so every pass
            // reads the value again.
            t.grid->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        QVERIFY2(WarningCounter::Count() == 1, qPrintable(QString::number(WarningCounter::Count())));
        // Another unreadable value is logged again, once.
        item->SetValue(Variant("xyz"));
        for (int paint = 0; paint < 5; ++paint) {
            t.grid->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        QVERIFY2(WarningCounter::Count() == 2, qPrintable(QString::number(WarningCounter::Count())));
    }
}

void GridTest::itemEvents()
{
    TestForm t;
    FillKinds(*t.grid);
    TVorqVerticalGridEditItem* mask = t.grid->EditItems().EditByName(QStringLiteral("MASK"));
    QStringList log;
    QString answer;
    mask->SetOnEditItemChange([&](TVorqVerticalGridEditItem*, const Variant&) { log << QStringLiteral("change"); });
    mask->SetOnEditItemValueChanged(
        [&](TVorqVerticalGridEditItem*, const Variant& v) { log << QStringLiteral("changed:") + v.AsText(); });
    // The handler's error text is whatever answer holds when Return is pressed.
    mask->SetOnEditItemValidate([&](TVorqVerticalGridEditItem*, const Variant& v, QString& error) {
        log << QStringLiteral("validate:") + v.AsText();
        error = answer;
    });
    QVERIFY(t.Show());
    t.before->setFocus();
    QTRY_VERIFY(t.before->hasFocus());
    Key(Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    // A text of spaces only counts as no error.
    answer = QStringLiteral("   ");
    Key(Qt::Key_Return);
    // The events come in this order: change on typing, then validate, then changed once posted.
    QCOMPARE(log, (QStringList{QStringLiteral("change"), QStringLiteral("validate:a"), QStringLiteral("changed:a")}));
    QVERIFY(t.Errors.isEmpty());
    // An error text refuses the value and keeps the editor on the row.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(FocusedName(*t.grid), QStringLiteral("MASK"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    answer = QStringLiteral("x");
    log.clear();
    Key(Qt::Key_Return);
    QTRY_COMPARE(t.Errors, QStringList{QStringLiteral("x")});
    QCOMPARE(FocusedName(*t.grid), QStringLiteral("MASK"));
    // The refused text is not posted, so the row keeps "a".
    QVERIFY(mask->EditorRow()->Properties.Value() == Variant("a"));
    // A refusal without a text shows the library's own, Polish one.
    mask->EditProperties()->OnValidate = [](QObject*, Variant&, QString& text, bool& error) {
        text.clear();
        error = true;
    };
    Key(Qt::Key_Return);
    QTRY_COMPARE(t.Errors,
                 (QStringList{QStringLiteral("x"), QStringLiteral("Błędnie wprowadzone dane w okienku edycyjnym")}));
    QCOMPARE(FocusedName(*t.grid), QStringLiteral("MASK"));
    mask->EditProperties()->OnValidate = nullptr;
    // Unassigning clears the properties' event, even one set directly.
    mask->EditProperties()->OnChange = [](QObject*) {};
    // Unassigning through the item clears the properties' OnChange, though the item never set it.
    mask->SetOnEditItemChange(nullptr);
    QVERIFY(!mask->EditProperties()->OnChange);
    // New edit properties carry no bindings.
    t.grid->CancelEdit();
    mask->SetEditPropertiesClass(EditPropertiesClassOf<TcxTextEditProperties>());
    // The new properties object starts with no handlers at all.
    QVERIFY(!mask->EditProperties()->OnEditValueChanged && !mask->EditProperties()->OnValidate);
}

// Rows R0..R(n-1) under the parent (top level for null).
static std::vector<TcxCustomRow*> AddSiblings(TVorqCxVerticalGrid& grid, int n, TcxCustomRow* parent = nullptr)
{
    std::vector<TcxCustomRow*> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(grid.EditItems().AddMaskEdit(QStringLiteral("R%1").arg(i), QStringLiteral("r"), parent)->Row());
    return rows;
}

static QString ChildOrder(const TcxCustomRow* parent)
{
    QStringList names;
    // The names of the direct children, in order, joined by commas.
    for (int i = 0; i < parent->Count(); ++i)
        names << parent->Rows(i)->Name;
    return names.join(u',');
}

static QString TopOrder(TVorqCxVerticalGrid& grid)
{
    // The top-level order is the root row's child order.
    return ChildOrder(grid.Root());
}

void GridTest::layoutRoundTripEveryOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TVorqIniStorage ini(dir.filePath(QStringLiteral("layout.ini")));
    TVorqMemStorage mem;
    // The siblings at the top level (between two other rows), under a category and under an editor row.
    enum class Under { Top, Category, EditorRow };
    for (TVorqStoragePrototyp* storage :
         {static_cast<TVorqStoragePrototyp*>(&mem), static_cast<TVorqStoragePrototyp*>(&ini)}) {
        for (const Under under : {Under::Top, Under::Category, Under::EditorRow}) {
            for (int n = 4; n <= 6; ++n) {
                // The memory storage takes every order. The ini file, where every write goes to
                // disk, takes a spread sample: every order of four siblings, every 7th of five and
                // every 31st of six, and the reversed order.
                const int stride = storage == &mem ? 1 : n == 4 ? 1 : n == 5 ? 7 : 31;
                TVorqCxVerticalGrid grid;
                grid.setObjectName(QStringLiteral("Grid%1").arg(n));
                TcxCustomRow* parent = nullptr;
                if (under == Under::Category)
                    parent = grid.AddCategoryRow(QStringLiteral("Cat"), QStringLiteral("c"), nullptr);
                else if (under == Under::EditorRow)
                    parent = grid.EditItems().AddMaskEdit(QStringLiteral("Owner"), QStringLiteral("o"))->Row();
                // Added after the parent but before the siblings, so at the top level it sits
                // first.
                grid.AddCategoryRow(QStringLiteral("After"), QStringLiteral("a"), nullptr);
                const std::vector<TcxCustomRow*> rows = AddSiblings(grid, n, parent);
                const TcxCustomRow* holder = parent ? parent : grid.Root();
                // At the top level "After" stays first and the siblings follow it.
                const int base = under == Under::Top ? 1 : 0;
                const QString original = ChildOrder(holder);
                std::vector<int> perm(static_cast<std::size_t>(n));
                std::iota(perm.begin(), perm.end(), 0);
                int visited = 0, checked = 0;
                do {
                    // Only the last permutation is in descending order.
                    const bool reversed = std::is_sorted(perm.begin(), perm.end(), std::greater<>());
                    // visited counts every permutation; one is checked only on the stride or when
                    // it is the reversed order.
                    if (visited++ % stride != 0 && !reversed)
                        continue;
                    for (int pos = 0; pos < n; ++pos)
                        grid.SetRowIndex(rows[std::size_t(perm[std::size_t(pos)])], base + pos);
                    const QString wanted = ChildOrder(holder);
                    const QString wantedOuter = TopOrder(grid);
                    grid.SaveDisplayToStorage(*storage, QStringLiteral("S"), QString());
                    for (int pos = 0; pos < n; ++pos)
                        grid.SetRowIndex(rows[std::size_t(pos)], base + pos);
                    QCOMPARE(ChildOrder(holder), original);
                    grid.RestoreDisplayFromStorage(*storage, QStringLiteral("S"), QString());
                    QCOMPARE(ChildOrder(holder), wanted);
                    // Rows outside the permuted group must keep their places too.
                    QCOMPARE(TopOrder(grid), wantedOuter);
                    for (TcxCustomRow* row : rows)
                        QVERIFY(row->Parent() == parent);
                    ++checked;
                } while (std::next_permutation(perm.begin(), perm.end()));
                const int orders = n == 4 ? 24 : n == 5 ? 120 : 720;
                QCOMPARE(visited, orders);
                // Worked numbers: n = 5, stride 7 samples visits 0, 7 through 119, which is 18,
                // and 119 is the reversed order, so 18. For n = 6, stride 31 gives 24 samples up
                // to 713; the reversed order at 719 is extra, so 25.
                QCOMPARE(checked, (orders + stride - 1) / stride + ((orders - 1) % stride != 0 ? 1 : 0));
            }
        }
    }
}

void GridTest::layoutParentsAndState()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TVorqIniStorage ini(dir.filePath(QStringLiteral("layout.ini")));
    TVorqMemStorage mem;
    for (TVorqStoragePrototyp* storage :
         {static_cast<TVorqStoragePrototyp*>(&mem), static_cast<TVorqStoragePrototyp*>(&ini)}) {
        TVorqCxVerticalGrid grid;
        grid.setObjectName(QStringLiteral("G"));
        TcxCategoryRow* a = grid.AddCategoryRow(QStringLiteral("A"), QStringLiteral("a"), nullptr);
        TcxCategoryRow* b = grid.AddCategoryRow(QStringLiteral("B"), QStringLiteral("b"), nullptr);
        TcxCustomRow* x = grid.EditItems().AddMaskEdit(QStringLiteral("X"), QStringLiteral("x"), a)->Row();
        TcxCustomRow* y = grid.EditItems().AddMaskEdit(QStringLiteral("Y"), QStringLiteral("y"), a)->Row();
        // The saved state: B holds A, Y before X, X hidden and 40 high, A collapsed, new widths.
        grid.SetRowParent(a, b);
        grid.SetRowIndex(y, 0);
        x->SetVisible(false);
        x->SetHeight(40);
        a->SetExpanded(false);
        grid.SetRowHeaderWidth(150);
        grid.SetValueWidth(222);
        grid.SaveDisplayToStorage(*storage, QStringLiteral("Sec"), QString());
        // A record holds parent, index, visible, expanded and height. X: under A, index 1, hidden,
        // expanded, 40 high. The key is the grid's name, a dash and the row's name.
        QCOMPARE(storage->ReadString(QStringLiteral("Sec"), QStringLiteral("G-X"), QString()),
                 QStringLiteral("A,1,0,1,40"));
        QCOMPARE(storage->ReadString(QStringLiteral("Sec"), QStringLiteral("G-A"), QString()),
                 QStringLiteral("B,0,1,0,-1"));
        QCOMPARE(storage->ReadInteger(QStringLiteral("Sec"), QStringLiteral("G-RowHeaderWidth"), 0), 150);
        // Undo everything, then restore.
        grid.SetRowParent(a, nullptr);
        grid.SetRowIndex(a, 0);
        grid.SetRowIndex(x, 0);
        x->SetVisible(true);
        x->SetHeight(-1);
        a->SetExpanded(true);
        grid.SetRowHeaderWidth(100);
        grid.SetValueWidth(100);
        grid.RestoreDisplayFromStorage(*storage, QStringLiteral("Sec"), QString());
        QVERIFY(a->Parent() == b);
        QCOMPARE(y->Index(), 0);
        QCOMPARE(x->Index(), 1);
        QVERIFY(!x->Visible());
        QCOMPARE(x->Height(), 40);
        QVERIFY(!a->Expanded());
        QCOMPARE(grid.RowHeaderWidth(), 150);
        QCOMPARE(grid.ValueWidth(), 222);
        // A row hidden by HideEditRow stays hidden when the stored value says visible.
        grid.HideEditRow(y, true);
        // The stored record says visible, but HideEditRow still wins.
        storage->WriteString(QStringLiteral("Sec"), QStringLiteral("G-Y"), QStringLiteral("A,0,1,1,-1"));
        grid.RestoreDisplayFromStorage(*storage, QStringLiteral("Sec"), QString());
        QVERIFY(!y->Visible());
    }
}

void GridTest::layoutDamagedValues()
{
    // Each case stores one record for X and checks where X ends up.
    struct Case {
        const char* name;
        QString stored; // value of G-X; X starts top-level at index 2, visible, expanded, height -1
        QString parent; // expected parent name
        int index;
        bool visible;
        bool expanded;
        int height;
    };
    // Two parts are ignored whole while six are taken; an unknown parent or X as its own parent
    // leaves X at the top level.
    const Case cases[] = {
        {"two parts", QStringLiteral(",0"), QString(), 2, true, true, -1},
        {"missing", QString(), QString(), 2, true, true, -1},
        {"unknown parent, bad numbers", QStringLiteral("NOPE,x,1,0,y"), QString(), 0, true, false, -1},
        {"huge height clamped", QStringLiteral(",2,1,1,99999999"), QString(), 2, true, true,
         grid_metrics::kMaxStoredRowHeight},
        {"negative height kept", QStringLiteral(",2,1,1,-7"), QString(), 2, true, true, -7},
        {"height 0 kept", QStringLiteral(",2,1,1,0"), QString(), 2, true, true, 0},
        {"index beyond the end", QStringLiteral(",99,1,1,-1"), QString(), 2, true, true, -1},
        {"negative index skipped", QStringLiteral(",-3,1,1,-1"), QString(), 2, true, true, -1},
        {"hidden, six parts", QStringLiteral("A,0,0,1,20,extra"), QStringLiteral("A"), 0, false, true, 20},
        {"its own parent", QStringLiteral("X,0,1,1,-1"), QString(), 2, true, true, -1},
    };
    for (const Case& c : cases) {
        TVorqMemStorage storage;
        TVorqCxVerticalGrid grid;
        grid.setObjectName(QStringLiteral("G"));
        grid.AddCategoryRow(QStringLiteral("A"), QStringLiteral("a"), nullptr);
        grid.AddCategoryRow(QStringLiteral("B"), QStringLiteral("b"), nullptr);
        TcxCustomRow* x = grid.EditItems().AddMaskEdit(QStringLiteral("X"), QStringLiteral("x"))->Row();
        if (!c.stored.isNull())
            storage.WriteString(QStringLiteral("S"), QStringLiteral("G-X"), c.stored);
        // An unreadable header width always falls back to the default.
        storage.WriteString(QStringLiteral("S"), QStringLiteral("G-RowHeaderWidth"), QStringLiteral("junk"));
        grid.RestoreDisplayFromStorage(storage, QStringLiteral("S"), QString());
        QVERIFY2((x->Parent() ? x->Parent()->Name : QString()) == c.parent, c.name);
        QVERIFY2(x->Index() == c.index, c.name);
        QVERIFY2(x->Visible() == c.visible, c.name);
        QVERIFY2(x->Expanded() == c.expanded, c.name);
        QVERIFY2(x->Height() == c.height, c.name);
        QVERIFY2(grid.RowHeaderWidth() == grid_metrics::kDefaultRowHeaderWidth, c.name);
    }
    // A stored layout whose parents form a cycle is refused whole.
    TVorqMemStorage storage;
    TVorqCxVerticalGrid grid;
    grid.setObjectName(QStringLiteral("G"));
    TcxCategoryRow* a = grid.AddCategoryRow(QStringLiteral("A"), QStringLiteral("a"), nullptr);
    TcxCategoryRow* b = grid.AddCategoryRow(QStringLiteral("B"), QStringLiteral("b"), nullptr);
    storage.WriteString(QStringLiteral("S"), QStringLiteral("G-A"), QStringLiteral("B,0,0,1,-1"));
    storage.WriteString(QStringLiteral("S"), QStringLiteral("G-B"), QStringLiteral("A,0,0,1,-1"));
    storage.WriteInteger(QStringLiteral("S"), QStringLiteral("G-RowHeaderWidth"), 300);
    grid.RestoreDisplayFromStorage(storage, QStringLiteral("S"), QString());
    QVERIFY(a->Parent() == nullptr && b->Parent() == nullptr);
    QVERIFY(a->Visible() && b->Visible());
    QCOMPARE(grid.RowHeaderWidth(), grid_metrics::kDefaultRowHeaderWidth);
}

void GridTest::layoutKeysAndDefaultSnapshot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TVorqIniStorage ini(dir.filePath(QStringLiteral("layout.ini")));
    QWidget form;
    auto* grid = new TVorqCxVerticalGrid(&form);
    // The hook supplies the storage SaveDisplay and RestoreDisplay use; being static, it is reset
    // at the end.
    TVorqCxVerticalGrid::LayoutFormHook = [&](QWidget*, QString&) -> TVorqStoragePrototyp* { return &ini; };
    const std::vector<TcxCustomRow*> rows = AddSiblings(*grid, 3);
    // Before the first RestoreDisplay there is no default to go back to.
    grid->SetRowIndex(rows[2], 0);
    grid->RestoreDefaultDisplay();
    QCOMPARE(TopOrder(*grid), QStringLiteral("R2,R0,R1"));
    QVERIFY(!grid->HasDefaultDisplay());
    // Without a component name or prefix the keys begin with "-"; the section is the form's class.
    grid->SaveDisplay();
    QCOMPARE(ini.ReadInteger(QStringLiteral("QWidget"), QStringLiteral("-RowHeaderWidth"), 0),
             grid_metrics::kDefaultRowHeaderWidth);
    // R2 sits first at the top level, so its record is an empty parent and index 0.
    QVERIFY(ini.ReadString(QStringLiteral("QWidget"), QStringLiteral("-R2"), QString()) == QStringLiteral(",0,1,1,-1"));
    grid->IniSaveSection = QStringLiteral("Own");
    grid->IniSavePreKey = QStringLiteral("P");
    // The next save goes to section "Own" with keys starting "P-".
    grid->SaveDisplay();
    QVERIFY(ini.SectionExists(QStringLiteral("Own")));
    QCOMPARE(ini.ReadString(QStringLiteral("Own"), QStringLiteral("P-R0"), QString()), QStringLiteral(",1,1,1,-1"));
    // The default snapshot is the layout before the first restore.
    grid->SetRowIndex(rows[0], 0);
    grid->SetRowIndex(rows[1], 1);
    grid->SetRowIndex(rows[2], 2);
    // The restore first takes the current order R0,R1,R2 as the default, then applies the last
    // save, R2,R0,R1.
    grid->RestoreDisplay();
    QCOMPARE(TopOrder(*grid), QStringLiteral("R2,R0,R1"));
    QVERIFY(grid->HasDefaultDisplay());
    grid->RestoreDefaultDisplay();
    QCOMPARE(TopOrder(*grid), QStringLiteral("R0,R1,R2"));
    TVorqCxVerticalGrid::LayoutFormHook = nullptr;
}

void GridTest::sizes()
{
    using namespace grid_metrics;
    TVorqCxVerticalGrid grid;
    // An empty grid is as tall as its two borders; margins count only with AlignWithMargins.
    QCOMPARE(grid.CalcGridHeight(true), 2 * kBorderSize);
    grid.AlignWithMargins = true;
    QCOMPARE(grid.CalcGridHeight(true), 2 * kBorderSize + grid.Margins.top() + grid.Margins.bottom());
    grid.AlignWithMargins = false;
    TVorqVerticalGridEditItem* a = grid.EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("Caption"));
    TVorqVerticalGridEditItem* b =
        grid.EditItems().AddMaskEdit(QStringLiteral("B"), QStringLiteral("A much longer caption"));
    b->SetValue(Variant("value text"));
    const QFontMetrics fm = grid.fontMetrics();
    const int rowHeight = DefaultRowHeight(fm);
    QCOMPARE(a->GetDefaultRowHeight(), rowHeight);
    // Each row adds two horizontal lines to its default height.
    QCOMPARE(grid.AiCalcRowsHeight(true), 2 * (rowHeight + 2 * kHorzLineWidth));
    QCOMPARE(grid.CalcGridHeight(true), 2 * (rowHeight + 2 * kHorzLineWidth) + 2 * kBorderSize);
    // Without a row that has children, top-level rows have no indent.
    QCOMPARE(grid.RowIndentWidth(a->Row()), 0);
    // The header width is the widest caption plus 6 pixels.
    QCOMPARE(grid.AiCalcRowHeadersWidth(true), fm.horizontalAdvance(QStringLiteral("A much longer caption")) + 6);
    QCOMPARE(grid.AiCalcRowDataWidth(true), fm.horizontalAdvance(QStringLiteral("value text")));
    b->SetVisible(false);
    // Hidden rows are left out only when the argument is true.
    QCOMPARE(grid.AiCalcRowsHeight(true), rowHeight + 2 * kHorzLineWidth);
    QCOMPARE(grid.AiCalcRowsHeight(false), 2 * (rowHeight + 2 * kHorzLineWidth));
    QCOMPARE(grid.AiCalcRowHeadersWidth(true), fm.horizontalAdvance(QStringLiteral("Caption")) + 6);
    // A combo counts its button.
    TVorqVerticalGridEditItem* combo = grid.EditItems().AddComboBox(QStringLiteral("C"), QStringLiteral("c"));
    combo->SetValue(Variant("x"));
    // A combo needs room for its text and its button.
    QVERIFY(grid.AiCalcRowDataWidth(true) >= fm.horizontalAdvance(QStringLiteral("x")) + kEditButtonWidth);
    // A row with children gives every row one step for the expand buttons, and one per level.
    TcxCategoryRow* cat = grid.AddCategoryRow(QStringLiteral("K"), QStringLiteral("k"), nullptr);
    TVorqVerticalGridEditItem* child =
        grid.EditItems().AddMaskEdit(QStringLiteral("D"), QStringLiteral("Caption"), cat);
    QCOMPARE(grid.RowIndentWidth(a->Row()), kLevelIndent);
    QCOMPARE(grid.RowIndentWidth(cat), kLevelIndent);
    QCOMPARE(grid.RowIndentWidth(child->Row()), 2 * kLevelIndent);
    QCOMPARE(grid.AiCalcRowHeadersWidth(true), 2 * kLevelIndent + fm.horizontalAdvance(QStringLiteral("Caption")) + 6);
    grid.Remove(cat);
    // Without a row that has children the indent is gone again.
    QCOMPARE(grid.RowIndentWidth(a->Row()), 0);
}

void GridTest::contextMenu()
{
    QWidget form;
    TVorqCxVerticalGrid& grid = *new TVorqCxVerticalGrid(&form);
    QMenu* own = grid.BuildContextMenu();
    QVERIFY(own);
    // With no popup menu of its own, the grid's menu has a single entry.
    QCOMPARE(own->actions().size(), 1);
    QCOMPARE(own->actions().at(0)->text(), QStringLiteral("Ustawienie listy"));
    QMenu popup;
    popup.addAction(QStringLiteral("Kopiuj"));
    grid.PopupMenu = &popup;
    // Repeated builds reuse the same popup and add the grid's entries only once.
    for (int i = 0; i < 3; ++i)
        QVERIFY(grid.BuildContextMenu() == &popup);
    // Three entries: the form's own, a separator, and the grid's submenu.
    QCOMPARE(popup.actions().size(), 3);
    QVERIFY(popup.actions().at(1)->isSeparator());
    QCOMPARE(popup.actions().at(2)->text(), QStringLiteral("Opcje listy"));
    // After the first restore the default layout is offered.
    TVorqMemStorage none;
    TVorqCxVerticalGrid::LayoutFormHook = [&](QWidget*, QString&) -> TVorqStoragePrototyp* { return &none; };
    // A restore, even from an empty storage, makes a default layout to go back to, so the submenu
    // gains a second entry.
    grid.RestoreDisplay();
    TVorqCxVerticalGrid::LayoutFormHook = nullptr;
    grid.BuildContextMenu();
    QMenu* sub = popup.actions().at(2)->menu();
    QCOMPARE(sub->actions().size(), 2);
    QCOMPARE(sub->actions().at(1)->text(), QStringLiteral("Przywróć domyślne ustawienie wierszy"));
    // An empty popup menu gets no separator.
    TVorqCxVerticalGrid other;
    QMenu empty;
    other.PopupMenu = &empty;
    other.BuildContextMenu();
    // Only the grid's entry is added, with no separator.
    QCOMPARE(empty.actions().size(), 1);
    // With the option the grid adds nothing.
    TVorqCxVerticalGrid quiet;
    quiet.AiToolOptions = vvirtgrOptDisableToolPopup;
    // With the option set no menu is built at all.
    QVERIFY(quiet.BuildContextMenu() == nullptr);
}

void GridTest::customisationWindow()
{
    TVorqCxVerticalGrid grid;
    const std::vector<TcxCustomRow*> rows = AddSiblings(grid, 3);
    grid.HideEditRow(rows[1], true);
    grid.ListSettingsClick();
    TVorqGridCustomizationForm* form = grid.CustomizationForm();
    QVERIFY(form && form->isVisible());
    QVERIFY(!form->ShowCategoryButtons);
    // A row hidden by HideEditRow is not offered.
    QCOMPARE(form->List()->count(), 2);
    // Unchecking an entry hides its row at once.
    form->List()->item(1)->setCheckState(Qt::Unchecked);
    QVERIFY(!rows[2]->Visible());
    form->List()->setCurrentRow(1);
    // Moving R2 up swaps it with R1, the hidden row before it in the grid, not with R0 above it in
    // the list.
    form->MoveSelected(-1);
    QCOMPARE(TopOrder(grid), QStringLiteral("R0,R2,R1"));
    // A second click closes the window.
    grid.ListSettingsClick();
    QVERIFY(!form->isVisible());
}

// QTEST_MAIN creates the application and runs every private slot of GridTest in order.
QTEST_MAIN(GridTest)
#include "vorq_grid_test.moc"
