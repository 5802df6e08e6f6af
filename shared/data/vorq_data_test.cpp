// The data-set layer: typed fields, the record walk, append and post, the
// in-memory table, the data source and the table model, and the item list
// reading records from it.

#include "vorq_data_source.h"
#include "vorq_error.h"
#include "vorq_item_lists.h"
#include "vorq_mem_data.h"
#include "vorq_test_objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vorq;
using vorq::test::Caught;

namespace {

// ID integer, NAZWA string(10).
std::unique_ptr<TdxMemData> PeopleTable()
{
    // Adds two fields: an integer with no size, and a string that keeps at most 10 characters.
    auto table = std::make_unique<TdxMemData>();
    AddMemDataField(*table, "ID", TFieldKind::fkData, TFieldType::ftInteger, 0);
    AddMemDataField(*table, "NAZWA", TFieldKind::fkData, TFieldType::ftString, 10);
    return table;
}

} // namespace

TEST(DataFields, AddMemDataFieldMakesTheTypesDefaultClass)
{
    struct Case {
        TFieldType type;
        int size;
        const char* className;
        int expectedSize;
    };
    // Size -1 and size 0 on a string field both end at the default 20, while 3 is kept; every
    // other type keeps 0.
    const Case cases[] = {
        {TFieldType::ftInteger, 0, "TIntegerField", 0},   {TFieldType::ftString, 0, "TStringField", 20},
        {TFieldType::ftString, 3, "TStringField", 3},     {TFieldType::ftString, -1, "TStringField", 20},
        {TFieldType::ftBoolean, 0, "TBooleanField", 0},   {TFieldType::ftFloat, 0, "TFloatField", 0},
        {TFieldType::ftCurrency, 0, "TCurrencyField", 0}, {TFieldType::ftDate, 0, "TDateField", 0},
        {TFieldType::ftDateTime, 0, "TDateTimeField", 0},
    };
    for (const Case& c : cases) {
        TdxMemData table;
        TVorqDataField* field = AddMemDataField(table, "F", TFieldKind::fkData, c.type, c.size);
        EXPECT_EQ(field->ClassName(), c.className);
        EXPECT_EQ(field->Size(), c.expectedSize) << c.className;
        EXPECT_EQ(field->DataType(), c.type);
        EXPECT_EQ(field->DataSet(), &table);
        // The lookup by "f" finds the field named "F", so names match regardless of case.
        EXPECT_EQ(table.FindField("f"), field);
    }
    TdxMemData table;
    EXPECT_EQ(AddMemDataField(table, "C", TFieldKind::fkCalculated, TFieldType::ftInteger, 0)->FieldKind(),
              TFieldKind::fkCalculated);
    // The unknown type raises, and the count below confirms that only field C was added.
    EXPECT_EQ(Caught([&] { AddMemDataField(table, "X", TFieldKind::fkData, TFieldType::ftUnknown, 0); }),
              "Field type not supported");
    EXPECT_EQ(table.FieldCount(), 1);
}

TEST(DataFields, RefusedFieldsLeaveTheTableAsItWas)
{
    auto table = PeopleTable();
    // "id" clashes with the existing "ID"; the message echoes the name as it was given.
    EXPECT_EQ(Caught([&] { AddMemDataField(*table, "id", TFieldKind::fkData, TFieldType::ftString, 5); }),
              "Duplicate field name 'id'");
    table->Open();
    // Once the table is open, adding a field and changing a field's size both raise, and the count
    // below shows the refused add left two fields.
    EXPECT_EQ(Caught([&] { AddMemDataField(*table, "NEW", TFieldKind::fkData, TFieldType::ftString, 5); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(Caught([&] { table->Fields(1)->SetSize(4); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(table->FieldCount(), 2);
    // Index 2 is one past the last field.
    EXPECT_EQ(Caught([&] { table->Fields(2); }), "List index out of bounds (2)");
}

TEST(DataFields, ValuesConvertToTheFieldsType)
{
    TdxMemData table;
    AddMemDataField(table, "I", TFieldKind::fkData, TFieldType::ftInteger, 0);
    AddMemDataField(table, "S", TFieldKind::fkData, TFieldType::ftString, 3);
    AddMemDataField(table, "D", TFieldKind::fkData, TFieldType::ftDate, 0);
    table.Open();
    table.Append();
    // The text "12" is stored as the integer 12, and the date field drops the .75 fraction.
    table.FieldByName("I").SetValue(Variant("12"));
    table.FieldByName("S").SetValue(Variant("abcdef"));
    table.FieldByName("D").SetValue(Variant::FromDate(45000.75));
    table.Post();
    EXPECT_EQ(table.FieldByName("I").Value(), Variant(12));
    EXPECT_EQ(table.FieldByName("S").AsString(), "abc") << "a string field keeps Size characters";
    EXPECT_EQ(table.FieldByName("D").Value(), Variant::FromDate(45000.0));

    table.Append();
    // Only the fact that the text "x" raises is checked, not its message. Cancel then drops the
    // appended record, leaving the one posted.
    EXPECT_NE(Caught([&] { table.FieldByName("I").SetValue(Variant("x")); }), "ok");
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 1);
    // Outside Append or Edit the write is refused by the data set.
    EXPECT_EQ(Caught([&] { table.FieldByName("I").SetAsInteger(3); }), "Dataset not in edit or insert mode");
}

TEST(DataSet, WalkAppendEditDeleteAndClose)
{
    auto table = PeopleTable();
    EXPECT_FALSE(table->Active());
    // Walking a closed data set raises.
    EXPECT_EQ(Caught([&] { table->First(); }), "Cannot perform this operation on a closed dataset");
    int changed = 0;
    QObject::connect(table.get(), &TVorqCustomDataSet::DataSetChanged, [&changed] { ++changed; });
    table->Open();
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->RecNo(), 0);
    // With no records, the active record index sits at or past the buffer count, meaning there is
    // no current record.
    EXPECT_GE(table->ActiveRecord(), table->BufferCount()) << "an empty set holds no current record";
    table->AppendRecord({Variant(1), Variant("Jan")});
    table->AppendRecord({Variant(2), Variant("Ewa")});
    // A record with fewer values than fields leaves the rest Null, and the last appended record
    // stays current (RecNo 3).
    table->AppendRecord({Variant(3)});
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_TRUE(table->FieldByName("NAZWA").IsNull()) << "missing values are Null";

    QStringList names;
    for (table->First(); !table->Eof(); table->Next())
        names << table->FieldByName("NAZWA").AsString();
    // The Null name reads as an empty string through AsString.
    EXPECT_EQ(names, QStringList({"Jan", "Ewa", ""}));

    // The record with ID 2 is found from the text "2".
    ASSERT_TRUE(table->Locate("ID", Variant("2")));
    table->Edit();
    table->FieldByName("NAZWA").SetAsString("Ola");
    table->Post();
    EXPECT_EQ(table->Lookup("ID", Variant(2), "NAZWA"), Variant("Ola"));
    EXPECT_TRUE(table->Lookup("ID", Variant(9), "NAZWA").IsNull());
    // Deleting the record with ID 2 makes the next one, ID 3, current.
    table->Delete();
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    // Only a lower bound on DataSetChanged signals is checked, not their exact number.
    EXPECT_GT(changed, 5);

    // Close and reopen leave an empty table, because records live only while the table is open.
    table->Close();
    table->Open();
    EXPECT_EQ(table->RecordCount(), 0) << "closing drops the records";
}

TEST(DataSet, AppendRecordThatFailsLeavesNoRecord)
{
    auto table = PeopleTable();
    // Called on a closed table, AppendRecord leaves it open with the record added.
    table->AppendRecord({Variant(1), Variant("Jan")});
    // A bad ID value and a third value with no field at index 2 both fail; neither leaves a
    // half-built record or the table in insert mode.
    EXPECT_NE(Caught([&] { table->AppendRecord({Variant("x"), Variant("Ewa")}); }), "ok");
    EXPECT_EQ(Caught([&] {
                  table->AppendRecord({Variant(2), Variant("Ewa"), Variant(0)});
              }),
              "List index out of bounds (2)");
    EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table->RecordCount(), 1);
    table->AppendRecord({Variant(2), Variant("Ewa")});
    EXPECT_EQ(table->RecordCount(), 2);
}

TEST(DataSet, ItemListReadsTheTable)
{
    auto table = PeopleTable();
    table->AppendRecord({Variant(7), Variant("Jan")});
    table->AppendRecord({Variant(8), Variant("Ewa")});
    TVorqItemList list;
    // ID feeds IntegerData, and NAZWA feeds both the caption and StringData.
    list.ReadDataSet(*table, "NAZWA", "ID", "NAZWA");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1)->Caption(), "Ewa");
    EXPECT_EQ(list.Items(1)->IntegerData, 8);
    EXPECT_EQ(list.Items(0)->StringData, "Jan");
    // Reading NAZWA as the integer data raises, since its text does not convert.
    EXPECT_NE(Caught([&] { list.ReadDataSet(*table, "", "NAZWA", ""); }), "ok") << "a text is no integer";
}

namespace {

// An outside source: reads its rows on open and on every refresh.
class CountingDataSet : public TVorqCustomDataSet {
public:
    CountingDataSet()
    {
        // The key field is added in the constructor, before opening, because fields cannot be
        // added to an open set.
        std::unique_ptr<TVorqDataField> key = CreateDefaultField(TFieldType::ftInteger);
        key->SetFieldName("K");
        AddField(std::move(key));
    }
    QList<int> Rows;
    int Refreshes = 0;

protected:
    void InternalOpen() override { Load(); }
    void InternalRefresh() override
    {
        ++Refreshes;
        // The old records are cleared first so the reloaded rows replace them instead of following
        // them.
        ClearRecords();
        Load();
    }

private:
    void Load()
    {
        for (int k : Rows)
            LoadRecord({Variant(k)});
    }
};

} // namespace

TEST(DataSet, RefreshRereadsAndKeepsThePosition)
{
    CountingDataSet data;
    EXPECT_EQ(Caught([&] { data.Refresh(); }), "Cannot perform this operation on a closed dataset");
    data.Rows = {1, 2, 3};
    data.Open();
    // This moves to the second record, K=2, which is the position the refresh must keep.
    data.Next();
    data.Rows = {1, 2, 3, 4};
    data.Refresh();
    EXPECT_EQ(data.Refreshes, 1);
    EXPECT_EQ(data.RecordCount(), 4);
    EXPECT_EQ(data.FieldByName("K").AsInteger(), 2);
    // Refreshing down to no rows leaves no current record rather than a stale one.
    data.Rows = {};
    data.Refresh();
    EXPECT_TRUE(data.Eof());
    EXPECT_GE(data.ActiveRecord(), data.BufferCount());
}

TEST(DataSource, FollowsAndLetsGoOfItsDataSet)
{
    TDataSource source;
    TVorqDataSetTableModel model;
    model.SetDataSource(&source);
    model.SetColumns({{"NAZWA", "Nazwa"}, {"ID", "Id"}});
    EXPECT_EQ(model.rowCount(), 0);
    {
        auto table = PeopleTable();
        source.SetDataSet(table.get());
        // The table is still closed here, and OpenDataSet hides it.
        EXPECT_EQ(model.rowCount(), 0) << "a closed set shows no rows";
        table->AppendRecord({Variant(1), Variant("Jan")});
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Jan");
        EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1");
        EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nazwa");
        // Field lookup through the model ignores case, and an unknown name gives Null.
        EXPECT_EQ(model.FieldValue(0, "id"), Variant(1));
        EXPECT_TRUE(model.FieldValue(0, "BRAK").IsNull());
    }
    // Destroying the table nulled the source's pointer, and the model reset to zero rows.
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    {
        auto table = PeopleTable();
        table->AppendRecord({Variant(1), Variant("Jan")});
        auto other = std::make_unique<TDataSource>();
        other->SetDataSet(table.get());
        model.SetDataSource(other.get());
        EXPECT_EQ(model.rowCount(), 1);
        // Destroying the source itself nulls the model's pointer, even though the table is still
        // alive.
        other.reset();
        EXPECT_EQ(model.DataSource(), nullptr);
        EXPECT_EQ(model.rowCount(), 0);
    }
}
