// The grid's list rows: combo entries with integers and objects, the check
// list as a bit set, lookups filled from strings, items and columns, the
// extended lookup over an outside data set with its shared refresh menu, and
// what the kinds let go of when their rows go.

#include "vorq_cx_vertical_grid.h"
#include "vorq_error.h"
#include "vorq_grid_lookup_kinds.h"
#include "vorq_grid_row_kinds.h"
#include "vorq_grid_test_support.h"
#include "vorq_item_lists.h"
#include "vorq_mem_data.h"
#include "vorq_string_list.h"
#include "vorq_test_objects.h"
#include "vorq_vertical_grid_edit_items.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>

using namespace vorq;
using vorq::test::ErrorOf;

namespace {

using TestForm = vorq::test::TGridTestForm;

// An outside data set: key K, name NAME; reads Rows on open and on every refresh.
class OutsideDataSet : public TVorqCustomDataSet {
public:
    // Declares the integer field K and then the string field NAME, so each record that Load builds
    // from a Rows pair lands as K first and NAME second.
    OutsideDataSet()
    {
        for (auto [name, type] : {std::pair{"K", TFieldType::ftInteger}, std::pair{"NAME", TFieldType::ftString}}) {
            std::unique_ptr<TVorqDataField> field = CreateDefaultField(type);
            field->SetFieldName(QString::fromLatin1(name));
            AddField(std::move(field));
        }
    }
    // Pairs that become the records on open and on each refresh that succeeds. Tests change Rows
    // before calling Refresh to change what the lookup sees.
    QList<std::pair<int, QString>> Rows;
    // Counts only the refreshes that get past the FailRefresh check. The tests compare it with the
    // number of refreshes the lookup should have started, and the count builds up across steps.
    int Refreshes = 0;
    // When set, InternalRefresh throws before it counts or clears anything, so the old records
    // stay and Refreshes keeps its value.
    bool FailRefresh = false;

protected:
    void InternalOpen() override { Load(); }
    // Records are cleared before Load, so a refresh replaces them and does not append. For
    // example, Rows {{1,"Jan"}} after {{1,"Jan"},{2,"Ewa"}} leaves one record.
    void InternalRefresh() override
    {
        if (FailRefresh)
            throw EVorqError(QStringLiteral("Refresh refused"));
        ++Refreshes;
        ClearRecords();
        Load();
    }

private:
    void Load()
    {
        for (const auto& [k, name] : Rows)
            LoadRecord({Variant(k), Variant(name)});
    }
};

// Pattern with column K captioned "Kod" and column NAME captioned "Nazwa". InitExtLookup works
// from a copy of it, and extLookupRefreshCounts reads "Nazwa" back as the header of column 1.
std::unique_ptr<TcxGridDBTableView> PatternView()
{
    auto view = std::make_unique<TcxGridDBTableView>();
    view->CreateDBColumn(QStringLiteral("K"), QStringLiteral("Kod"));
    view->CreateDBColumn(QStringLiteral("NAME"), QStringLiteral("Nazwa"));
    return view;
}

// Seeds the list with -99 so that leftover contents would show. The tests expect the seed to be
// gone, for example an empty list for a Null value, so GetCheckComboIntegerTab replaces the list
// rather than appending to it.
QList<int> TabOf(TVorqVerticalGridEditItem* item)
{
    QList<int> tab{-99};
    item->GetCheckComboIntegerTab(tab);
    return tab;
}

} // namespace

class GridLookupsTest : public QObject {
    Q_OBJECT
private slots:
    void addKindsTable();
    void wrongKindTexts();
    void comboIntegersTable();
    void comboObjects();
    void checkListTable();
    void checkListHoldsThirtyTwo();
    void lookupFromStringsAndItems();
    void lookupByColumns();
    void lookupEditorChoosesKey();
    void extLookupSetUp();
    void extLookupRefreshCounts();
    void sharedMenuLife();
    void sourcesLetGoWhenTheirItemGoes();
    void checkComboEditor();
};

void GridLookupsTest::addKindsTable()
{
    TestForm t;
    struct Case {
        std::function<TVorqVerticalGridEditItem*()> add;
        const char* className;
    };
    // Each lambda captures the form by reference and returns the new item, so a single loop checks
    // the properties class name that each Add call creates.
    const Case cases[] = {
        {[&] { return t.Items().AddExtLookup("EXT", "Ext"); }, "TcxExtLookupComboBoxProperties"},
        {[&] { return t.Items().AddLookupComboBox("LOOKUP", "Lookup"); }, "TcxLookupComboBoxProperties"},
        {[&] { return t.Items().AddCheckComboBox("CHECK", "Check"); }, "TcxCheckComboBoxProperties"},
    };
    for (const Case& c : cases) {
        TVorqVerticalGridEditItem* item = c.add();
        QCOMPARE(item->EditProperties()->ClassName(), QString::fromLatin1(c.className));
        QVERIFY(item->EditorRow());
    }
    // The extended lookup's clear key is Delete, and checkComboEditor relies on it later. The
    // plain lookup is a fixed list.
    QVERIFY(t.Items().EditByName("EXT")->EditPropsAsExtLookup()->ClearKey() == QKeySequence(Qt::Key_Delete));
    QVERIFY(t.Items().EditByName("LOOKUP")->EditPropsAsLookupComboBox()->DropDownListStyle ==
            TcxEditDropDownListStyle::lsFixedList);
    // A cell of a multi-editor row takes the kinds too.
    TcxMultiEditorRow* multi = t.grid->AddMultiEditRow("MULTI", nullptr);
    // Passing a multi-editor row as owner makes the item a cell of that row. MultiEditCell is then
    // set, and the check-combo properties are still reachable.
    TVorqVerticalGridEditItem* cell = t.Items().AddCheckComboBox("C1", "c", multi, false);
    QVERIFY(cell->MultiEditCell());
    QVERIFY(cell->EditPropsAsCheckComboBox());
}

void GridLookupsTest::wrongKindTexts()
{
    TestForm t;
    TVorqVerticalGridEditItem* memo = t.Items().AddMemo("MEMO", "Memo");
    TVorqVerticalGridEditItem* combo = t.Items().AddComboBox("COMBO", "Combo");
    auto pattern = PatternView();
    OutsideDataSet data;
    struct Case {
        std::function<void()> call;
        QString text;
    };
    // Each accessor for a kind checks the properties class first and throws a text that names the
    // getter and the class it found. The texts are compared exactly.
    const Case cases[] = {
        {[&] { memo->AddComboBoxInteger("a", 1); }, "GetEditPropsAsComboBox - nieprawidłowy typ:TcxMemoProperties"},
        {[&] { memo->AsComboBoxInteger(); }, "GetEditPropsAsComboBox - nieprawidłowy typ:TcxMemoProperties"},
        {[&] { combo->AddCheckComboBoxInteger("a", 1); },
         "GetEditPropsAsCheckComboBox - nieprawidłowy typ:TcxComboBoxProperties"},
        {[&] { combo->IsCheckComboAllSet(); }, "GetEditPropsAsCheckComboBox - nieprawidłowy typ:TcxComboBoxProperties"},
        {[&] { combo->InitStringsLookupComboBox(QStringList{"a"}); },
         "GetEditPropsAsLookupComboBox - nieprawidłowy typ:TcxComboBoxProperties"},
        {[&] { combo->AddLookupComboBoxColumn("ID", "", TFieldType::ftInteger, 0, true, false); },
         "GetEditPropsAsLookupComboBox - nieprawidłowy typ:TcxComboBoxProperties"},
        {[&] { combo->ClearLookupComboBoxRows(true); },
         "GetEditPropsAsLookupComboBox - nieprawidłowy typ:TcxComboBoxProperties"},
        {[&] { combo->InitExtLookup(&data, *pattern, "K", ""); },
         "GetEditPropsAsExtLookup - nieprawidłowy typ:TcxComboBoxProperties"},
    };
    for (const Case& c : cases)
        QCOMPARE(ErrorOf(c.call), c.text);
    // After the refusals, no data source, memory table, view or view repository exists. This shows
    // that the kind check runs before anything is created.
    QVERIFY2(!combo->DataSource() && !combo->MemDataSet() && !combo->View(), "nothing made before the check");
    QVERIFY(!t.Items().HasGridViewRepository());
}

void GridLookupsTest::comboIntegersTable()
{
    TestForm t;
    TVorqVerticalGridEditItem* combo = t.Items().AddComboBox("COMBO", "Combo");
    // AddComboBoxInteger returns the index of the new entry: 0 for "Tak", then 1 for "Nie".
    // IndexOfComboBoxInteger looks entries up by their integer and gives -1 when none matches.
    QCOMPARE(combo->AddComboBoxInteger("Tak", 1), 0);
    QCOMPARE(combo->AddComboBoxInteger("Nie", 0), 1);
    QCOMPARE(combo->IndexOfComboBoxInteger(0), 1);
    QCOMPARE(combo->IndexOfComboBoxInteger(7), -1);
    struct Read {
        Variant value;
        int notAssigned;
        int expected;
    };
    // Text is matched without regard to case, so "tak" reads as 1. Unknown text reads as the
    // not-assigned integer, -1 or 99. Null with -1 reads as -1.
    const Read reads[] = {
        {Variant("Nie"), -1, 0}, {Variant("tak"), -1, 1},   {Variant("x"), -1, -1},
        {Variant("x"), 99, 99},  {Variant::Null(), -1, -1},
    };
    for (const Read& r : reads) {
        combo->SetComboBoxNotAssignedInteger(r.notAssigned);
        combo->SetValue(r.value);
        QCOMPARE(combo->AsComboBoxInteger(), r.expected);
    }
    // Puts the not-assigned integer back to -1 before the remaining checks.
    // GetComboBoxInteger("NIE") also matches without case, giving 0.
    combo->SetComboBoxNotAssignedInteger(-1);
    QCOMPARE(combo->GetComboBoxInteger("NIE"), 0);
    struct Write {
        int value;
        Variant expected;
    };
    // Writing an integer that no entry holds, here 5, sets the value to Null rather than keeping
    // the old text.
    const Write writes[] = {{1, Variant("Tak")}, {0, Variant("Nie")}, {5, Variant::Null()}};
    for (const Write& w : writes) {
        combo->SetAsComboBoxInteger(w.value);
        QVERIFY2(combo->Value() == w.expected, qPrintable(QString::number(w.value)));
    }
}

void GridLookupsTest::comboObjects()
{
    TestForm t;
    TVorqVerticalGridEditItem* combo = t.Items().AddComboBox("COMBO", "Combo");
    TObject first, second, stranger;
    // Objects are stored as quintptr tags on the entries. "Znowu" holds the same object as
    // "Pierwszy", so setting &first must choose the earlier entry.
    combo->EditPropsAsComboBox()->AddItem("Pierwszy", reinterpret_cast<quintptr>(&first));
    combo->EditPropsAsComboBox()->AddItem("Drugi", reinterpret_cast<quintptr>(&second));
    combo->EditPropsAsComboBox()->AddItem("Znowu", reinterpret_cast<quintptr>(&first));
    combo->SetAsComboBoxObject(&first);
    QVERIFY2(combo->Value() == Variant("Pierwszy"), "the first entry holding the object");
    QVERIFY(combo->AsComboBoxObject() == &first);
    // The text "drugi" still finds the "Drugi" entry, because the object read matches text without
    // regard to case.
    combo->SetValue(Variant("drugi"));
    QVERIFY(combo->AsComboBoxObject() == &second);
    // An object that no entry holds gives a Null value, and reading it back gives nullptr.
    combo->SetAsComboBoxObject(&stranger);
    QVERIFY(combo->Value().IsNull());
    QVERIFY(combo->AsComboBoxObject() == nullptr);
}

void GridLookupsTest::checkListTable()
{
    TestForm t;
    TVorqVerticalGridEditItem* check = t.Items().AddCheckComboBox("CHECK", "Check");
    // With no items the list counts as all set.
    QVERIFY2(check->IsCheckComboAllSet(), "a list without items is all set");
    QCOMPARE(check->AddCheckComboBoxInteger("a", 10), 0);
    QCOMPARE(check->AddCheckComboBoxInteger("b", 20), 1);
    QCOMPARE(check->AddCheckComboBoxInteger("c", 30), 2);
    QCOMPARE(TabOf(check), QList<int>()); // Null reads as no item
    struct Case {
        QList<int> put;
        int value;
        QList<int> tab;
        bool allSet;
        QString shown;
    };
    // The value is a bit set with bit i for item i. So {30,10} gives bits 2 and 0, which is 5, and
    // reads back in item order as {10,30} shown as "a;c". 40 and 50 have no item and are dropped,
    // and the duplicate {20,20} sets bit 1 once.
    const Case cases[] = {
        {{30, 10}, 5, {10, 30}, false, "a;c"}, {{10, 20, 30, 40}, 7, {10, 20, 30}, true, "a;b;c"},
        {{40, 50}, 0, {}, false, ""},          {{}, 0, {}, false, ""},
        {{20, 20}, 2, {20}, false, "b"},
    };
    for (const Case& c : cases) {
        check->PutCheckComboIntegerTab(c.put);
        QVERIFY(check->Value() == Variant(c.value));
        QCOMPARE(TabOf(check), c.tab);
        QCOMPARE(check->IsCheckComboAllSet(), c.allSet);
        QCOMPARE(GridDisplayText(*check->EditProperties(), check->Value()), c.shown);
    }
    // Bits beyond the items are not items.
    check->SetAsInteger(8 | 2);
    QCOMPARE(TabOf(check), QList<int>({20}));
}

void GridLookupsTest::checkListHoldsThirtyTwo()
{
    TestForm t;
    TVorqVerticalGridEditItem* check = t.Items().AddCheckComboBox("CHECK", "Check");
    for (int i = 0; i < 32; ++i)
        QCOMPARE(check->AddCheckComboBoxInteger(QString::number(i), 100 + i), i);
    // The 33rd item is refused by the item call and also by Items.Add called directly, and the
    // count stays at 32, one item per bit of an int.
    QCOMPARE(ErrorOf([&] { check->AddCheckComboBoxInteger("33", 132); }),
             QStringLiteral("Lista wyboru może mieć najwyżej 32 pozycje."));
    QCOMPARE(check->EditPropsAsCheckComboBox()->Items.Count(), 32);
    QCOMPARE(ErrorOf([&] { check->EditPropsAsCheckComboBox()->Items.Add(); }),
             QStringLiteral("Lista wyboru może mieć najwyżej 32 pozycje."));
    // Item 31 is the sign bit.
    check->PutCheckComboIntegerTab({131});
    QVERIFY(check->Value() == Variant(INT_MIN));
    QCOMPARE(TabOf(check), QList<int>({131}));
    QVERIFY(!check->IsCheckComboAllSet());
    QList<int> all;
    for (int i = 0; i < 32; ++i)
        all << 100 + i;
    check->PutCheckComboIntegerTab(all);
    QVERIFY(check->Value() == Variant(-1));
    QVERIFY(check->IsCheckComboAllSet());
    QCOMPARE(TabOf(check), all);
}

void GridLookupsTest::lookupFromStringsAndItems()
{
    TestForm t;
    TVorqVerticalGridEditItem* lookup = t.Items().AddLookupComboBox("LOOKUP", "Lookup");
    // Builds a memory table with an integer INDEX field and a TEXT field as wide as the longest
    // string: "bcd" gives width 3. It keeps one record per string and makes INDEX the key, with
    // TEXT as the only list column and no header.
    lookup->InitStringsLookupComboBox(QStringList{"a", "bcd"});
    TdxMemData* table = lookup->MemDataSet();
    QVERIFY(table && table->Active());
    QCOMPARE(table->FieldCount(), 2);
    QCOMPARE(table->Fields(0)->FieldName(), QStringLiteral("INDEX"));
    QVERIFY(table->Fields(0)->DataType() == TFieldType::ftInteger);
    QCOMPARE(table->FieldByName("TEXT").Size(), 3);
    QCOMPARE(table->RecordCount(), 2);
    TcxLookupComboBoxProperties* props = lookup->EditPropsAsLookupComboBox();
    QVERIFY(props->ListSource() == lookup->DataSource());
    QVERIFY(lookup->DataSource()->DataSet() == table);
    QCOMPARE(props->KeyFieldNames, QStringLiteral("INDEX"));
    QCOMPARE(props->ListColumns.Count(), 1);
    QCOMPARE(props->ListFieldName(), QStringLiteral("TEXT"));
    QVERIFY(!props->ListOptions.ShowHeader);
    QVERIFY(props->DropDownAutoSize);
    // INDEX starts at 0, so key 1 is the second string, "bcd".
    lookup->SetValue(Variant(1));
    QCOMPARE(GridDisplayText(*props, lookup->Value()), QStringLiteral("bcd"));

    // Again: a new table, the same data source.
    TDataSource* source = lookup->DataSource();
    TStringList none;
    lookup->InitStringsLookupComboBox(none);
    QVERIFY(lookup->DataSource() == source);
    QVERIFY(source->DataSet() == lookup->MemDataSet());
    QCOMPARE(lookup->MemDataSet()->FieldByName("TEXT").Size(), 1);
    QCOMPARE(lookup->MemDataSet()->RecordCount(), 0);
    QCOMPARE(props->ListColumns.Count(), 1);
    QCOMPARE(GridDisplayText(*props, Variant(1)), QStringLiteral("1")); // a key without record shows itself

    // Items fill the table the same way: key 2 is "Trzy", and the width 5 comes from "Jeden", the
    // longest text.
    TVorqItemList items;
    items.AddItem("Jeden");
    items.AddItem("Dwa");
    items.AddItem("Trzy");
    lookup->InitItemsLookupComboBox(items);
    QCOMPARE(lookup->MemDataSet()->RecordCount(), 3);
    QCOMPARE(lookup->MemDataSet()->Lookup("INDEX", Variant(2), "TEXT"), Variant("Trzy"));
    QCOMPARE(lookup->MemDataSet()->FieldByName("TEXT").Size(), 5);
}

void GridLookupsTest::lookupByColumns()
{
    TestForm t;
    TVorqVerticalGridEditItem* lookup = t.Items().AddLookupComboBox("LOOKUP", "Lookup");
    TcxLookupComboBoxProperties* props = lookup->EditPropsAsLookupComboBox();
    // Rows can't be added before any column exists, and the error names AddLookupComboBoxRow.
    // Clearing with false on a list that has nothing in it goes through without an error.
    QCOMPARE(ErrorOf([&] { lookup->AddLookupComboBoxRow({Variant(1)}); }),
             QStringLiteral("AddLookupComboBoxRow - lista nie ma kolumn"));
    lookup->ClearLookupComboBoxRows(false);
    // A column flagged as key (the fifth argument true) adds its field and sets KeyFieldNames but
    // creates no list column, so the call returns nullptr.
    QVERIFY(lookup->AddLookupComboBoxColumn("ID", "", TFieldType::ftInteger, 0, true, false) == nullptr);
    // The first shown column becomes list field 0 and turns the list header on. Its size of 40
    // becomes the width of the NAME field.
    TcxLookupDBGridColumn* name =
        lookup->AddLookupComboBoxColumn("NAME", "Nazwa", TFieldType::ftString, 40, false, false);
    QVERIFY(name);
    QCOMPARE(name->Caption, QStringLiteral("Nazwa"));
    QCOMPARE(props->KeyFieldNames, QStringLiteral("ID"));
    QCOMPARE(props->ListColumns.Count(), 1);
    QCOMPARE(props->ListFieldIndex, 0);
    QVERIFY(props->ListOptions.ShowHeader);
    QVERIFY(props->ListSource() == lookup->DataSource());
    QCOMPARE(lookup->MemDataSet()->FieldByName("NAME").Size(), 40);
    // A later shown column is not the displayed one unless it asks to be.
    lookup->AddLookupComboBoxColumn("CITY", "Miasto", TFieldType::ftString, 0, false, false);
    QCOMPARE(props->ListFieldIndex, 0);
    lookup->AddLookupComboBoxColumn("CODE", "Kod", TFieldType::ftString, 5, false, true);
    QCOMPARE(props->ListFieldIndex, 2);
    props->ListFieldIndex = 0;

    // A row may hold fewer values than there are fields, and the missing ones stay Null, as CITY
    // does for key 1.
    lookup->AddLookupComboBoxRow({Variant(1), Variant("Jan")});
    lookup->AddLookupComboBoxRow({Variant(2), Variant("Ewa"), Variant("Gdańsk"), Variant("GD")});
    TdxMemData* table = lookup->MemDataSet();
    QCOMPARE(table->RecordCount(), 2);
    QCOMPARE(table->Lookup("ID", Variant(1), "NAME"), Variant("Jan"));
    QVERIFY(table->Lookup("ID", Variant(1), "CITY").IsNull());
    // "x" does not fit the integer ID field, so the row is refused and the record count stays at
    // 2.
    QVERIFY(!ErrorOf([&] { lookup->AddLookupComboBoxRow({Variant("x")}); }).isEmpty());
    QCOMPARE(table->RecordCount(), 2); // a refused record leaves nothing behind
    // The first added row opened the table, so a later column is refused with the data set's
    // open-table error.
    QCOMPARE(ErrorOf([&] { lookup->AddLookupComboBoxColumn("LATE", "", TFieldType::ftString, 0, false, false); }),
             QStringLiteral("Cannot perform this operation on an open dataset"));
    lookup->SetValue(Variant(2));
    QCOMPARE(GridDisplayText(*props, lookup->Value()), QStringLiteral("Ewa"));

    // Clearing with false keeps the table and its three columns but closes the table. The next row
    // opens it again empty.
    lookup->ClearLookupComboBoxRows(false);
    QVERIFY(lookup->MemDataSet() == table && !table->Active());
    QCOMPARE(props->ListColumns.Count(), 3);
    lookup->AddLookupComboBoxRow({Variant(3), Variant("Ola")});
    QCOMPARE(table->RecordCount(), 1); // the closed table opens again, empty

    // Clearing with true drops the table, the data source, the list source and the columns. With
    // no key column left, the next column added also becomes the key, as KeyFieldNames "KOD"
    // shows.
    lookup->ClearLookupComboBoxRows(true);
    QVERIFY(!lookup->MemDataSet() && !lookup->DataSource());
    QVERIFY(!props->ListSource());
    QCOMPARE(props->ListColumns.Count(), 0);
    lookup->AddLookupComboBoxColumn("KOD", "Kod", TFieldType::ftString, 3, false, false);
    QCOMPARE(props->KeyFieldNames, QStringLiteral("KOD"));
    QVERIFY(props->ListSource() == lookup->DataSource());
    QCOMPARE(lookup->MemDataSet()->FieldCount(), 1);
}

void GridLookupsTest::lookupEditorChoosesKey()
{
    TestForm t;
    TVorqVerticalGridEditItem* lookup = t.Items().AddLookupComboBox("LOOKUP", "Lookup");
    lookup->InitStringsLookupComboBox(QStringList{"a", "bcd", "ef"});
    QVERIFY(t.Edit(lookup));
    // The in-place editor for a lookup row is a TVorqGridLookupEdit, and its model rows follow the
    // table's records.
    auto* editor = qobject_cast<TVorqGridLookupEdit*>(t.grid->InplaceEditor());
    QVERIFY(editor);
    editor->DropDown();
    QVERIFY(editor->DroppedDown());
    QVERIFY(editor->Model());
    QCOMPARE(editor->Model()->rowCount(), 3);
    QCOMPARE(editor->Model()->data(editor->Model()->index(1, 0)).toString(), QStringLiteral("bcd"));
    // Choosing a record closes the popup and writes the chosen key to the item while the editor is
    // still open. HideEdit then leaves the same key in the row properties.
    editor->ChooseRecord(1);
    QVERIFY(!editor->DroppedDown());
    QVERIFY2(lookup->Value() == Variant(1), "the open editor answers with its key");
    QVERIFY(t.grid->HideEdit());
    QVERIFY(lookup->EditorRow()->Properties.Value() == Variant(1));
    // Keys reach the popup: Down then Enter takes the next record.
    QVERIFY(t.Edit(lookup));
    editor = qobject_cast<TVorqGridLookupEdit*>(t.grid->InplaceEditor());
    // Alt+Down opens the popup, and QTRY waits for it to show. Down moves from the current record
    // 1 to record 2, and Return chooses it.
    QTest::keyClick(editor->focusProxy(), Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(editor->DroppedDown());
    QTest::keyClick(editor->Popup(), Qt::Key_Down);
    QTest::keyClick(editor->Popup(), Qt::Key_Return);
    QVERIFY(lookup->Value() == Variant(2));
}

void GridLookupsTest::extLookupSetUp()
{
    TestForm t;
    TVorqVerticalGridEditItem* first = t.Items().AddExtLookup("FIRST", "Pierwszy");
    TVorqVerticalGridEditItem* second = t.Items().AddExtLookup("SECOND", "Drugi");
    OutsideDataSet data;
    data.Rows = {{1, "Jan"}, {2, "Ewa"}};
    data.Open();
    auto pattern = PatternView();
    pattern->OptionsView.Header = false;
    // Each call copies the pattern into a new view in the grid's repository, one view per item.
    // The copy keeps settings such as the hidden header. A blank display field " " makes the key
    // column K the list field.
    first->InitExtLookup(&data, *pattern, "K", " ");
    second->InitExtLookup(&data, *pattern, "K", "NAME");

    QVERIFY(t.Items().HasGridViewRepository());
    QCOMPARE(t.Items().GridViewRepository()->Count(), 2);
    auto* view = qobject_cast<TcxGridDBTableView*>(first->View());
    QVERIFY(view && view != pattern.get());
    QCOMPARE(view->ColumnCount(), 2);
    QVERIFY(!view->OptionsView.Header);
    QVERIFY(view->DataController.DataSource == first->DataSource());
    QVERIFY(first->DataSource()->DataSet() == &data);
    TcxExtLookupComboBoxProperties* props = first->EditPropsAsExtLookup();
    QVERIFY(props->View() == view);
    QVERIFY2(props->ListFieldItem() == view->GetColumnByFieldName("K"), "a blank display field shows the key");
    QCOMPARE(props->KeyFieldNames, QStringLiteral("K"));
    QVERIFY(props->DropDownAutoSize && props->DropDownAutoWidth && props->DropDownSizeable);
    QVERIFY(second->EditPropsAsExtLookup()->ListFieldItem() ==
            qobject_cast<TcxGridDBTableView*>(second->View())->GetColumnByFieldName("NAME"));
    QCOMPARE(GridDisplayText(*second->EditProperties(), Variant(2)), QStringLiteral("Ewa"));
    // One menu for every extended lookup of the grid.
    QVERIFY(view->PopupMenu);
    QVERIFY(view->PopupMenu == second->View()->PopupMenu);
    QVERIFY(view->PopupMenu == t.Items().ExtLookupPopupMenu());
    QCOMPARE(view->PopupMenu->actions().size(), 1);
    QCOMPARE(view->PopupMenu->actions().first()->text(), QStringLiteral("Odśwież wyświetlaną listę"));

    // A later call keeps the view and takes the new data set.
    OutsideDataSet other;
    TcxGridTableView plain;
    // A later call keeps the existing view, leaves the repository at 2 and binds the data source
    // to the new set. The empty display field falls back to the key NAME.
    first->InitExtLookup(&other, *pattern, "NAME", "");
    QVERIFY(first->View() == view);
    QCOMPARE(t.Items().GridViewRepository()->Count(), 2);
    QVERIFY(first->DataSource()->DataSet() == &other);
    QVERIFY(props->ListFieldItem() == view->GetColumnByFieldName("NAME"));
    // A view that is not a DB view binds no data source and no list field.
    TVorqVerticalGridEditItem* third = t.Items().AddExtLookup("THIRD", "Trzeci");
    // A plain table view is copied as a TcxGridTableView with no list field and no view data
    // source.
    third->InitExtLookup(&data, plain, "K", "");
    QVERIFY(qobject_cast<TcxGridTableView*>(third->View()));
    QVERIFY(!third->EditPropsAsExtLookup()->ListFieldItem());
    QVERIFY(!third->EditPropsAsExtLookup()->ViewDataSource());
}

void GridLookupsTest::extLookupRefreshCounts()
{
    TestForm t;
    TVorqVerticalGridEditItem* ext = t.Items().AddExtLookup("EXT", "Ext");
    auto pattern = PatternView();
    OutsideDataSet data;
    // Both calls run before InitExtLookup, while the item still has no data source.
    ext->RefreshExtLookupData();
    ext->ExtLookupInitPopup();
    ext->InitExtLookup(&data, *pattern, "K", "NAME");
    struct Step {
        const char* what;
        std::function<void()> run;
        int refreshes;
    };
    // Counts build up across the steps. A closed set is never refreshed. ExtLookupInitPopup
    // refreshes an open set only when it has no current record, while RefreshExtLookupData
    // refreshes any open set. In step 5, data.Refresh alone brings the count to 3. With no data
    // set, nothing happens.
    const Step steps[] = {
        {"closed: no refresh", [&] { ext->RefreshExtLookupData(); }, 0},
        {"closed: no popup refresh", [&] { ext->ExtLookupInitPopup(); }, 0},
        {"open and empty: the popup refreshes",
         [&] {
             data.Open();
             ext->ExtLookupInitPopup();
         },
         1},
        {"open: refresh", [&] { ext->RefreshExtLookupData(); }, 2},
        {"a current record: no popup refresh",
         [&] {
             data.Rows = {{1, "Jan"}};
             data.Refresh();
             ext->ExtLookupInitPopup();
         },
         3},
        {"no data set: nothing",
         [&] {
             ext->DataSource()->SetDataSet(nullptr);
             ext->RefreshExtLookupData();
         },
         3},
    };
    for (const Step& s : steps) {
        s.run();
        QVERIFY2(data.Refreshes == s.refreshes, s.what);
    }
    // The editor raises the popup hook before the list drops down.
    ext->DataSource()->SetDataSet(&data);
    data.Rows = {};
    data.Refresh();
    QCOMPARE(data.Refreshes, 4);
    QVERIFY(t.Edit(ext));
    auto* editor = qobject_cast<TVorqGridLookupEdit*>(t.grid->InplaceEditor());
    QVERIFY(editor);
    data.Rows = {{5, "Pięć"}};
    editor->DropDown();
    QCOMPARE(data.Refreshes, 5);
    QCOMPARE(editor->Model()->rowCount(), 1); // the list shows the refreshed records
    QCOMPARE(editor->Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nazwa"));
    editor->ChooseRecord(0);
    QVERIFY(ext->Value() == Variant(5));
    // Del clears the value.
    QTest::keyClick(editor->focusProxy(), Qt::Key_Delete);
    QVERIFY(ext->Value().IsNull());
}

void GridLookupsTest::sharedMenuLife()
{
    auto t = std::make_unique<TestForm>();
    OutsideDataSet data;
    data.Rows = {{1, "Jan"}};
    data.Open();
    auto pattern = PatternView();
    TVorqVerticalGridEditItem* first = t->Items().AddExtLookup("FIRST", "Pierwszy");
    first->InitExtLookup(&data, *pattern, "K", "NAME");
    TVorqVerticalGridEditItem* second = t->Items().AddExtLookup("SECOND", "Drugi");
    second->InitExtLookup(&data, *pattern, "K", "NAME");
    // QPointer shows when the menu is destroyed, and the refresh action is taken once to be
    // triggered after rows go.
    QPointer<QMenu> menu = t->Items().ExtLookupPopupMenu();
    QAction* refresh = menu->actions().first();

    // No row being edited: nothing.
    refresh->trigger();
    QCOMPARE(data.Refreshes, 0);
    // The row that made the menu goes; the menu still serves the others.
    t->Items().DeleteEdit(t->Items().IndexOf("FIRST"));
    // Triggering while SECOND is being edited refreshes its data set, and RefreshListClick on the
    // item does the same.
    QVERIFY(t->Edit(second));
    refresh->trigger();
    QCOMPARE(data.Refreshes, 1);
    second->RefreshListClick();
    QCOMPARE(data.Refreshes, 2);
    t->grid->CancelEdit();

    // After every row is gone the menu stays and a click is harmless.
    t->Items().ClearRows();
    QCOMPARE(t->Items().GridViewRepository()->Count(), 0);
    QVERIFY(menu);
    refresh->trigger();
    QCOMPARE(data.Refreshes, 2);

    // A refresh that fails is reported, not thrown out of the click.
    TVorqVerticalGridEditItem* third = t->Items().AddExtLookup("THIRD", "Trzeci");
    third->InitExtLookup(&data, *pattern, "K", "NAME");
    QVERIFY(t->Edit(third));
    // The thrown refresh ends up as text in the form's Errors list, and the editor stays open.
    data.FailRefresh = true;
    refresh->trigger();
    QCOMPARE(t->Errors, QStringList({"Refresh refused"}));
    QVERIFY2(third->IsEditing(), "the editor stays open");
    t->grid->CancelEdit();

    // The menu goes with the grid.
    t.reset();
    QVERIFY(!menu);
}

void GridLookupsTest::sourcesLetGoWhenTheirItemGoes()
{
    TestForm t;
    TVorqVerticalGridEditItem* lookup = t.Items().AddLookupComboBox("LOOKUP", "Lookup");
    lookup->InitStringsLookupComboBox(QStringList{"a"});
    // A copy of the properties outlives the item.
    std::unique_ptr<TVorqCustomEditProperties> copy = lookup->EditProperties()->Clone();
    auto* copied = qobject_cast<TcxLookupComboBoxProperties*>(copy.get());
    QVERIFY(copied && copied->ListSource() == lookup->DataSource());

    TVorqVerticalGridEditItem* ext = t.Items().AddExtLookup("EXT", "Ext");
    auto data = std::make_unique<OutsideDataSet>();
    data->Rows = {{1, "Jan"}};
    data->Open();
    auto pattern = PatternView();
    ext->InitExtLookup(data.get(), *pattern, "K", "NAME");
    QPointer<TcxGridDBTableView> view = qobject_cast<TcxGridDBTableView*>(ext->View());
    QVERIFY(view && view->DataController.DataSource);

    // An outside data set that goes leaves the row working.
    data.reset();
    QVERIFY(!ext->DataSource()->DataSet());
    ext->RefreshExtLookupData();
    ext->ExtLookupInitPopup();
    QCOMPARE(GridDisplayText(*ext->EditProperties(), Variant(1)), QStringLiteral("1"));

    // Deleting LOOKUP clears the clone's ListSource as well, so the clone shows the key text "0".
    t.Items().DeleteEdit(t.Items().IndexOf("LOOKUP"));
    QVERIFY(!copied->ListSource());
    QCOMPARE(GridDisplayText(*copied, Variant(0)), QStringLiteral("0"));
    // Deleting EXT leaves its view in the repository with its DataSource cleared, so a model built
    // over it has 0 rows. ClearRows then destroys the view.
    t.Items().DeleteEdit(t.Items().IndexOf("EXT"));
    QVERIFY2(view, "the view stays in the repository");
    QVERIFY(!view->DataController.DataSource);
    TVorqDataSetTableModel model;
    model.SetColumns(view->ShownColumns());
    model.SetDataSource(view->DataController.DataSource);
    QCOMPARE(model.rowCount(), 0);
    t.Items().ClearRows();
    QVERIFY(!view);
}

void GridLookupsTest::checkComboEditor()
{
    TestForm t;
    TVorqVerticalGridEditItem* check = t.Items().AddCheckComboBox("CHECK", "Check");
    check->AddCheckComboBoxInteger("a", 10);
    check->AddCheckComboBoxInteger("b", 20);
    check->AddCheckComboBoxInteger("c", 30);
    // {10} is bit 0, so the editor opens with item 0 checked.
    check->PutCheckComboIntegerTab({10});
    QStringList changes;
    check->SetOnEditItemValueChanged([&](TVorqVerticalGridEditItem*, const Variant& v) { changes << v.AsText(); });
    QVERIFY(t.Edit(check));
    auto* editor = qobject_cast<TVorqGridCheckComboEdit*>(t.grid->InplaceEditor());
    QVERIFY(editor);
    editor->DropDown();
    QVERIFY(editor->List());
    QCOMPARE(editor->List()->count(), 3);
    QCOMPARE(editor->List()->item(0)->checkState(), Qt::Checked);
    // Checking item 2 writes at once: 1|4 is 5.
    editor->List()->item(2)->setCheckState(Qt::Checked);
    QVERIFY(check->Value() == Variant(5));
    // Space in the popup toggles the current item (the first).
    QTest::keyClick(editor->Popup(), Qt::Key_Space);
    QVERIFY(check->Value() == Variant(4));
    QTest::keyClick(editor->Popup(), Qt::Key_Escape);
    QVERIFY(!editor->DroppedDown());
    QVERIFY(t.grid->HideEdit());
    QVERIFY(check->EditorRow()->Properties.Value() == Variant(4));
    // The handler ran once for each change ("5" then "4"), and value 4 reads back as {30}.
    QCOMPARE(changes, QStringList({"5", "4"}));
    QCOMPARE(TabOf(check), QList<int>({30}));
}

QTEST_MAIN(GridLookupsTest)
#include "vorq_grid_lookups_test.moc"
