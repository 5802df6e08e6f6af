/*
 * Tests the item lists with gtest, reading raised errors as message text through Caught.
 * TableDataSet is an in-memory data set of text rows. Its fields read whichever row the cursor is
 * on, so ReadDataSet can be driven record by record. TStockList is declared through
 * VORQ_ITEM_LIST_CLASS to show the class name that ItemAtIndexRaise puts into its message.
 * CountedObject instances are counted through the int the tests pass in, which shows which objects
 * a list frees.
 */
#include "vorq_item_lists.h"

#include "vorq_error.h"
#include "vorq_test_objects.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>
#include <vector>

using namespace vorq;
using vorq::test::Caught;
using vorq::test::CountedObject;

namespace {

// Records of text fields; every record has the fields of the first.
class TableDataSet : public TVorqDataSet {
public:
    // Fields come from the first row's keys only, so an empty row vector yields no fields, and
    // FindField then returns null for every name.
    explicit TableDataSet(std::vector<QMap<QString, QString>> rows) : FRows(std::move(rows))
    {
        if (!FRows.empty())
            for (const QString& name : FRows.front().keys())
                FFields.push_back(std::make_unique<Field>(*this, name));
    }
    void First() override { FAt = 0; }
    void Next() override { ++FAt; }
    // An empty data set is at Eof straight after First, so ReadDataSet adds nothing.
    bool Eof() const override { return FAt >= FRows.size(); }
    TVorqField* FindField(const QString& fieldName) const override
    {
        // The comparison ignores case, so "nazwa" finds the NAZWA field.
        for (const auto& f : FFields)
            if (f->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
                return f.get();
        return nullptr;
    }

private:
    // Each field keeps a reference to its set rather than a value, so it always reads the row at
    // the current cursor.
    class Field : public TVorqField {
    public:
        Field(const TableDataSet& set, QString name) : FSet(set), FName(std::move(name)) {}
        QString FieldName() const override { return FName; }
        // at() throws when the cursor is past the last row, and value() gives an empty string for
        // a key that row lacks.
        QString AsString() const override { return FSet.FRows.at(FSet.FAt).value(FName); }
        int AsInteger() const override
        {
            bool ok = false;
            const int v = AsString().toInt(&ok);
            // A text such as "Jan" fails toInt and raises, in the same way a real integer field is
            // described as doing.
            if (!ok)
                throw EVorqError(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
            return v;
        }

    private:
        const TableDataSet& FSet;
        QString FName;
    };

    std::vector<QMap<QString, QString>> FRows;
    std::vector<std::unique_ptr<Field>> FFields;
    // The cursor position in FRows: First sets it to 0 and Next adds one.
    size_t FAt = 0;
};

// A list class of an application, declared as the library's lists are.
class TStockList : public TVorqItemList {
public:
    // The macro supplies ClassName and an ItemAtIndexRaise whose message names TStockList.
    VORQ_ITEM_LIST_CLASS(TStockList)
};

// Checks that an empty list rejects indexes 0 and -1, that indexes start at 0, and that captions
// compare with case: "a" is at 0 and "A" is at 2.
TEST(ItemList, AddsInOrderAndChecksIndexes)
{
    TVorqItemList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Caught([&] { list.Items(0); }), "Błędny indeks itemu.");
    EXPECT_EQ(Caught([&] { list.Items(-1); }), "Błędny indeks itemu.");
    EXPECT_EQ(list.AddItem("a"), 0);
    EXPECT_EQ(list.AddItem("b"), 1);
    TVorqObjItem* c = list.CreateItem("A");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(c->Owner(), &list);
    EXPECT_EQ(c->IntegerData, 0);
    EXPECT_TRUE(c->VariantData.IsNull());
    EXPECT_EQ(list.IndexOfCaption("a"), 0);
    EXPECT_EQ(list.IndexOfCaption("A"), 2);
    EXPECT_EQ(list.IndexOfCaption("x"), -1);
    list.Items(0)->IntegerData = 5;
    list.Items(2)->IntegerData = 5;
    list.Items(1)->StringData = "s";
    // Items 0 and 2 both hold 5, and the first match, 0, wins.
    EXPECT_EQ(list.IndexOfInt(5), 0);
    EXPECT_EQ(list.IndexOfStr("s"), 1);
    EXPECT_EQ(list.IndexOfStr("S"), -1);
    // With three items, index 3 is out of range. The error leaves the list unchanged.
    EXPECT_EQ(Caught([&] { list.DelItem(3); }), "List index out of bounds (3)");
    list.DelItem(0);
    // Deleting index 0 shifted "b" down into slot 0.
    EXPECT_EQ(list.Items(0)->Caption(), "b");
    EXPECT_TRUE(list.ValidIndex(1));
    EXPECT_FALSE(list.ValidIndex(2));
}

TEST(ItemList, ObjectDataIsFreedOnlyWhenTheListOwnsIt)
{
    // The test runs twice. When the list owns object data, it receives heap objects: DelItem frees
    // one, Clear frees two more, and the list's destructor frees the fourth. When it does not own
    // them, it gets the stack objects a, b and c, and the count must stay at 0.
    for (bool owns : {false, true}) {
        int freed = 0;
        CountedObject a(freed), b(freed), c(freed); // freed by the test when not owned
        {
            TVorqItemList list;
            list.SetOwnsObjectData(owns);
            for (int i = 0; i < 3; ++i) {
                auto* object = owns ? new CountedObject(freed) : (i == 0 ? &a : i == 1 ? &b : &c);
                list.CreateItem("x")->ObjectData = object;
            }
            // The match is made on the pointer stored in item 1.
            EXPECT_EQ(list.IndexOfObj(list.Items(1)->ObjectData), 1);
            list.DelItem(0);
            EXPECT_EQ(freed, owns ? 1 : 0);
            list.Clear();
            EXPECT_EQ(freed, owns ? 3 : 0);
            list.CreateItem("y")->ObjectData = owns ? new CountedObject(freed) : &a;
        }
        // This check comes after the list's scope has ended, so it also covers the destructor
        // path.
        EXPECT_EQ(freed, owns ? 4 : 0) << "owns " << owns;
    }
}

// FillStrings must drop the "stale" entry and line each entry up with its item. ItemAtIndex must
// give null for anything that is not an item.
TEST(ItemList, ItemAtIndexGivesOnlyItems)
{
    TVorqItemList list;
    list.AddItem("a");
    list.AddItem("b");
    TStringList strings;
    strings.Add("stale");
    list.FillStrings(strings);
    ASSERT_EQ(strings.Count(), 2);
    EXPECT_EQ(strings.Strings(1), "b");
    EXPECT_EQ(TVorqItemList::ItemAtIndex(strings, 1), list.Items(1));
    // With two entries, index 2 is one past the end.
    EXPECT_EQ(TVorqItemList::ItemAtIndex(strings, 2), nullptr);
    EXPECT_EQ(TVorqItemList::ItemAtIndex(strings, -1), nullptr);

    TStringList other;
    // Entry 2 carries no object and entry 3 carries a TStringList. Both give null through the
    // dynamic_cast.
    strings.Add("no object");
    strings.AddObject("not an item", &other);
    EXPECT_EQ(TVorqItemList::ItemAtIndex(strings, 2), nullptr);
    EXPECT_EQ(TVorqItemList::ItemAtIndex(strings, 3), nullptr) << "another object gives null";
    const QString message = "Niwłaściwy indeks dla pobrania obiektu z listy. (TVorqItemList)";
    // Index 4 is out of range for four entries. All three cases raise the same message.
    for (int idx : {2, 3, 4})
        EXPECT_EQ(Caught([&] { TVorqItemList::ItemAtIndexRaise(strings, idx); }), message) << idx;
    EXPECT_EQ(TVorqItemList::ItemAtIndexRaise(strings, 0), list.Items(0));
    // Called through a subclass, the message names the subclass.
    EXPECT_EQ(Caught([&] { TStockList::ItemAtIndexRaise(strings, 4); }),
              "Niwłaściwy indeks dla pobrania obiektu z listy. (TStockList)");
    EXPECT_EQ(TStockList().ClassName(), "TStockList");
}

// Checks that records are appended after the existing items, that field names match without case,
// that blank names leave data at their start values, and that a failure keeps the item being
// filled.
TEST(ItemList, ReadDataSetAppendsOneItemPerRecord)
{
    TableDataSet empty({});
    TVorqItemList list;
    list.ReadDataSet(empty, "NAZWA", "ID", "KOD");
    EXPECT_EQ(list.Count(), 0);

    TableDataSet rows({{{"ID", "7"}, {"NAZWA", "Jan"}, {"KOD", "J"}}, {{"ID", "8"}, {"NAZWA", "Ewa"}, {"KOD", "E"}}});
    list.AddItem("before");
    // "nazwa" still finds NAZWA, and " " is blank, so StringData stays empty. The two records
    // follow "before", so "Ewa" lands at index 2.
    list.ReadDataSet(rows, "nazwa", "ID", " ");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0)->Caption(), "before");
    EXPECT_EQ(list.Items(2)->Caption(), "Ewa");
    EXPECT_EQ(list.Items(2)->IntegerData, 8);
    EXPECT_EQ(list.Items(2)->StringData, "");

    TVorqItemList blank;
    // With every name blank, each record still adds an item with empty data.
    blank.ReadDataSet(rows, "", "", "");
    ASSERT_EQ(blank.Count(), 2);
    EXPECT_EQ(blank.Items(1)->Caption(), "");

    TVorqItemList failing;
    // The caption is read from the first record before BRAK fails, so one item captioned "Jan"
    // remains.
    EXPECT_EQ(Caught([&] { failing.ReadDataSet(rows, "NAZWA", "BRAK", ""); }), "Field 'BRAK' not found");
    ASSERT_EQ(failing.Count(), 1) << "the item being filled stays";
    EXPECT_EQ(failing.Items(0)->Caption(), "Jan");
}

TEST(CustomItemList, MakesItemsOfItsClass)
{
    class Special : public TVorqCustomItem {
    public:
        VORQ_CLASS_NAME(Special)
    };
    TVorqCustomItemList plain;
    plain.AddItem("a");
    EXPECT_EQ(plain.Items(0)->ClassName(), "TVorqCustomItem");
    // The class reference picks the item type: ItemClassOf<Special>() makes Special items, and no
    // class makes TVorqCustomItem items.
    TVorqCustomItemList special(ItemClassOf<Special>());
    special.AddItem("a");
    EXPECT_EQ(special.Items(0)->ClassName(), "Special");
}

TEST(IntegerList, AddInsertFindSort)
{
    TVorqIntegerList list;
    EXPECT_EQ(list.AddInteger(3), 0);
    EXPECT_EQ(list.AddInteger(-1), 1);
    // Index 2 equals Count here and is accepted, which appends 2 after 3 and -1.
    list.InsertInteger(2, 2);
    EXPECT_EQ(list.IndexOfInteger(2), 2);
    EXPECT_EQ(list.IndexOfInteger(9), -1);
    list.SortIntegers();
    EXPECT_EQ(list.Integers(0), -1);
    EXPECT_EQ(list.Integers(1), 2);
    EXPECT_EQ(list.Integers(2), 3);
    list.SetIntegers(0, 10);
    EXPECT_EQ(list.Integers(0), 10);
    EXPECT_EQ(Caught([&] { list.Integers(3); }), "List index out of bounds (3)");
    EXPECT_EQ(Caught([&] { list.SetIntegers(-1, 0); }), "List index out of bounds (-1)");
    // Index 5 is past Count, which is 3, so even insertion rejects it.
    EXPECT_EQ(Caught([&] { list.InsertInteger(5, 0); }), "List index out of bounds (5)");
}

} // namespace
