/*
 * Checks TStringList's sorted adding under each duplicate and case rule, the answers of Find and
 * IndexOf, name=value access, the errors for bad indexes and sorted edits, and that TObjStringList
 * frees each owned object once. Most tests run a table of cases in a loop and tag each failure
 * with its case. Joined shows a list's texts joined by "|", and Caught shows a call's error
 * message, or "ok" when the call raised nothing.
 */
#include "vorq_string_list.h"

#include "vorq_error.h"
#include "vorq_test_objects.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorq;
using vorq::test::Caught;
using vorq::test::CountedObject;
using vorq::test::Joined;

namespace {

TEST(StringList, SortedAddByDuplicateRuleAndCase)
{
    // Trace of "accept, case off": b goes to 0 and a to 0, A goes in before its equal a at 0, and
    // B before its equal b at 2, giving A|a|B|b and 0,0,0,2.
    struct Case {
        const char* what;
        bool caseSensitive;
        TDuplicates duplicates;
        QStringList adds;
        QString contents; // after all adds that succeeded
        QString results;  // Add's result per add, or "E" for an error
    } cases[] = {
        {"ignore, case off", false, TDuplicates::dupIgnore, {"b", "A", "a", "B", "c"}, "A|b|c", "0,0,0,1,2"},
        {"accept, case off", false, TDuplicates::dupAccept, {"b", "a", "A", "B"}, "A|a|B|b", "0,0,0,2"},
        {"error, case off", false, TDuplicates::dupError, {"b", "B", "a"}, "a|b", "0,E,0"},
        {"ignore, case on", true, TDuplicates::dupIgnore, {"b", "B", "b"}, "B|b", "0,0,1"},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetCaseSensitive(c.caseSensitive);
        list.SetDuplicates(c.duplicates);
        // Sorted is switched on after the rules are set and while the list is still empty, so
        // every Add below takes the sorted path.
        list.SetSorted(true);
        QStringList results;
        for (const QString& text : c.adds) {
            try {
                results << QString::number(list.Add(text));
            } catch (const EVorqError&) {
                results << "E";
            }
        }
        EXPECT_EQ(Joined(list), c.contents) << c.what;
        EXPECT_EQ(results.join(u','), c.results) << c.what;
    }
}

TEST(StringList, FindGivesTheLowestEqualIndexOrTheInsertPlace)
{
    TStringList list;
    list.SetDuplicates(TDuplicates::dupAccept);
    list.SetSorted(true);
    // With dupAccept and case off this builds a|b|B|b|c|d, because each later b or B goes in
    // before its existing equals, at index 1.
    for (const char* t : {"c", "a", "b", "B", "b", "d"})
        list.Add(t);
    struct Case {
        const char* text;
        bool found;
        int index;
    } cases[] = {{"b", true, 1},  {"B", true, 1},   {"a", true, 0}, {"d", true, 5},
                 {"0", false, 0}, {"bb", false, 4}, {"e", false, 6}};
    for (const Case& c : cases) {
        int index = -1;
        EXPECT_EQ(list.Find(c.text, index), c.found) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
    // On a sorted list IndexOf goes through Find, so "B" gives the lowest equal index 1 and not 2,
    // where the B itself stands.
    EXPECT_EQ(list.IndexOf("B"), 1);
    EXPECT_EQ(list.IndexOf("x"), -1);
}

TEST(StringList, SortedListObjectOfAnIgnoredDuplicateIsNotTaken)
{
    TStringList list;
    list.SetSorted(true);
    TStringList first, second;
    EXPECT_EQ(list.AddObject("x", &first), 0);
    // "X" equals "x" without case, so dupIgnore returns 0 and the list never stores &second.
    EXPECT_EQ(list.AddObject("X", &second), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Objects(0), &first);
}

TEST(StringList, UnsortedKeepsOrderAndFindsWithoutCase)
{
    TStringList list;
    list.Add("b");
    list.Add("a");
    list.Add("B");
    list.Insert(0, "z");
    EXPECT_EQ(Joined(list), "z|b|a|B");
    // Unsorted, IndexOf scans in order: without case, "b" first matches at 1; with case on, "B"
    // matches only the last entry.
    EXPECT_EQ(list.IndexOf("b"), 1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("B"), 3);
    list.SetSorted(true);
    // Sorting with case on puts "B" before the lowercase texts.
    EXPECT_EQ(Joined(list), "B|a|b|z");
}

TEST(StringList, BadIndexesAndSortedEditsRaise)
{
    TStringList list;
    list.Add("a");
    struct Case {
        std::function<void()> call;
        QString message;
    } cases[] = {
        {[&] { list.Strings(1); }, "List index out of bounds (1)"},
        {[&] { list.Objects(-1); }, "List index out of bounds (-1)"},
        {[&] { list.Delete(5); }, "List index out of bounds (5)"},
        {[&] { list.Insert(2, "x"); }, "List index out of bounds (2)"},
        {[&] { list.Exchange(0, 1); }, "List index out of bounds (1)"},
        {[&] { list.Insert(1, "b"); }, "ok"},
    };
    // Insert accepts an index up to Count, so 1 appends "b" to the one-entry list while 2 raises.
    // Exchange names the bad index of the pair.
    for (const Case& c : cases)
        EXPECT_EQ(Caught(c.call), c.message);
    list.SetSorted(true);
    EXPECT_EQ(Caught([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(Caught([&] { list.SetStrings(0, "x"); }), "Operation not allowed on sorted list");
    // The two refused edits leave the sorted list unchanged.
    EXPECT_EQ(Joined(list), "a|b");
}

TEST(StringList, NamesAndValues)
{
    TStringList list;
    list.Add("Top=12");
    list.Add("Left=a=b");
    list.Add("plain");
    EXPECT_EQ(list.Names(0), "Top");
    EXPECT_EQ(list.ValueFromIndex(1), "a=b");
    // An entry without a separator has an empty name, so "plain" never matches a name.
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Values("LEFT"), "a=b");
    // SetValues finds "top" without case and rewrites the whole entry, name included, so "Top=12"
    // becomes "top=5". "New" is appended, and the empty value deletes "Left".
    list.SetValues("top", "5");
    list.SetValues("New", "1");
    list.SetValues("Left", "");
    EXPECT_EQ(Joined(list), "top=5|plain|New=1");
}

TEST(ObjStringList, FreesItsObjectsExactlyOnce)
{
    int freed = 0;
    {
        TObjStringList list;
        list.AddObject("a", new CountedObject(freed));
        list.Add("no object");
        list.AddObject("b", new CountedObject(freed));
        list.AddObject("c", new CountedObject(freed));
        // Freed counts: DeleteObj frees a (1), the entry without an object frees nothing, Delete
        // keeps b until the test deletes it (2), Clear frees c (3), and destroying the list frees
        // d (4).
        list.DeleteObj(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(Joined(list), "no object|b|c");
        list.DeleteObj(0); // an entry without object
        EXPECT_EQ(freed, 1);
        TObject* kept = list.Objects(0);
        list.Delete(0); // the inherited Delete leaves the object alone
        EXPECT_EQ(freed, 1);
        delete kept;
        EXPECT_EQ(freed, 2);
        // Only c is left, so index 3 raises, and the count after Clear shows that nothing was
        // freed by it.
        EXPECT_EQ(Caught([&] { list.DeleteObj(3); }), "List index out of bounds (3)");
        list.Clear();
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(list.Count(), 0);
        list.AddObject("d", new CountedObject(freed));
    }
    EXPECT_EQ(freed, 4);
}

} // namespace
