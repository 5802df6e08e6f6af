/*
 * Tests for the shortcut conversions and lists. Fixed cases check values and texts in both
 * directions, and tolerant reading, such as any case and any modifier order. Round trips run
 * through text and through Qt, for every named key and for the table of assignable shortcuts. The
 * list tests cover adding, reading a section, clearing duplicates, filling sorted and unsorted
 * lists, and keeping values in the object slot.
 */
#include "vorq_shortcut.h"
#include "vorq_shortcut_list.h"

#include "vorq_test_objects.h"

#include <gtest/gtest.h>

#include <QKeySequence>

using namespace vorq;

namespace {

// Each case must hold in both directions, so every text listed here is the exact form
// ShortCutToText makes.
TEST(ShortCutText, ValuesAndTextsBothWays)
{
    struct Case {
        TShortCut value;
        const char* text;
    } cases[] = {
        {0x4041, "Ctrl+A"},
        {0x2070, "Shift+F1"},
        {0x002E, "Del"},
        {0x6070, "Shift+Ctrl+F1"},
        {0xC05A, "Ctrl+Alt+Z"},
        {0xA008, "Shift+Alt+Backspace"},
        {0x202D, "Shift+Ins"},
        {0x0087, "F24"},
        {0x4061, "Ctrl+Num 1"},
        {0x0030, "0"},
        {0xE01B, "Shift+Ctrl+Alt+Esc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.value), c.text) << c.value;
        EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
    }
}

TEST(ShortCutText, ReadingIgnoresCaseAndModifierOrder)
{
    struct Case {
        const char* text;
        TShortCut value;
    } cases[] = {
        {"ctrl+a", 0x4041}, {"ALT+CTRL+A", 0xC041}, {"alt+shift+backspace", 0xA008},
        {"del", 0x002E},    {"num 1", 0x0061},      {"", 0},
        {"Ctrl+", 0},       {"Ctrl+Foo", 0},        {"Shift", 0},
        {"Ctrl+A+B", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
    EXPECT_EQ(ShortCutToText(0), "");
    // 0xFF has no entry in the key table, so Ctrl has nothing to attach to.
    EXPECT_EQ(ShortCutToText(0x40FF), "") << "a key without a name";
    EXPECT_EQ(ShortCutToQt(0x40FF).key(), Qt::Key_unknown);
}

TEST(ShortCutText, QtKeysBothWays)
{
    EXPECT_EQ(ShortCutToQt(0x4041), QKeyCombination(Qt::ControlModifier, Qt::Key_A));
    EXPECT_EQ(ShortCutToQt(0x8008), QKeyCombination(Qt::AltModifier, Qt::Key_Backspace));
    // The keypad digit 0x61 gains KeypadModifier, which keeps it apart from plain 1.
    EXPECT_EQ(ShortCutToQt(0x0061), QKeyCombination(Qt::KeypadModifier, Qt::Key_1));
    // Backtab without Shift still sets Shift. The next case shows that an explicit Shift does not
    // change the result.
    EXPECT_EQ(ShortCutFromQt(QKeyCombination(Qt::Key_Backtab)), 0x2009) << "Backtab is Tab with Shift";
    EXPECT_EQ(ShortCutFromQt(QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)), 0x2009);
    EXPECT_EQ(ShortCutFromQt(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)), 0x000D);
    // There is no keypad Left entry, so the plain Left entry (0x25) serves.
    EXPECT_EQ(ShortCutFromQt(QKeyCombination(Qt::KeypadModifier, Qt::Key_Left)), 0x0025);
    // Meta is dropped, and Key_Exclam has no entry, so the result is 0.
    EXPECT_EQ(ShortCutFromQt(QKeyCombination(Qt::MetaModifier, Qt::Key_Exclam)), 0);
}

TEST(ShortCutText, EveryNamedKeyRoundTripsWithEveryModifierSet)
{
    int named = 0;
    // Tries every low byte and keeps those that have a name. Each is checked under all eight
    // combinations of the three modifier bits.
    for (int vk = 1; vk < 256; ++vk) {
        if (ShortCutToText(TShortCut(vk)).isEmpty())
            continue;
        ++named;
        for (TShortCut modifiers : {0, 0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000}) {
            const TShortCut value = TShortCut(vk | modifiers);
            EXPECT_EQ(TextToShortCut(ShortCutToText(value)), value) << ShortCutToText(value).toStdString();
            EXPECT_EQ(ShortCutFromQt(ShortCutToQt(value)), value) << ShortCutToText(value).toStdString();
        }
    }
    // The table names 102 codes: 32 listed, 20 digits, 26 letters and 24 F-keys.
    EXPECT_GT(named, 100);
}

TEST(ShortCutText, EveryAssignableShortCutRoundTripsThroughAQtKeySequence)
{
    ASSERT_EQ(AssignableShortCuts().size(), 107u);
    for (TShortCut value : AssignableShortCuts()) {
        const QString text = ShortCutToText(value);
        ASSERT_FALSE(text.isEmpty()) << value;
        EXPECT_EQ(TextToShortCut(text), value) << text.toStdString();
        // A QKeySequence must hold the combination as one key. Printing it as portable text and
        // parsing it back must give the same value.
        const QKeySequence sequence(ShortCutToQt(value));
        ASSERT_EQ(sequence.count(), 1) << text.toStdString();
        const QKeySequence parsed =
            QKeySequence::fromString(sequence.toString(QKeySequence::PortableText), QKeySequence::PortableText);
        EXPECT_EQ(ShortCutFromQt(parsed[0]), value) << text.toStdString();
    }
}

// ---- shortcut items and lists ----

TEST(ShortCutItem, CachedTextFollowsTheValue)
{
    TVorqShortCutItem item;
    EXPECT_EQ(item.ShortCut(), 0);
    EXPECT_EQ(item.ShortCutText(), "");
    item.SetShortCut(0x4053);
    // 0x4053 is Ctrl with 0x53, "S". Setting a new value dropped the empty text cached before.
    EXPECT_EQ(item.ShortCutText(), "Ctrl+S");
    item.SetShortCut(0x0071);
    EXPECT_EQ(item.ShortCutText(), "F2");
    item.SetShortCutText("shift+del");
    EXPECT_EQ(item.AsInteger(), 0x202E);
    EXPECT_EQ(item.ShortCutText(), "Shift+Del");
    // AsInteger keeps the full int, while ShortCut keeps only the low 16 bits, so -1 reads back as
    // 0xFFFF.
    item.SetAsInteger(-1);
    EXPECT_EQ(item.AsInteger(), -1);
    EXPECT_EQ(item.ShortCut(), 0xFFFF);
    // Text naming no key stores 0.
    item.SetShortCutText("nothing known");
    EXPECT_EQ(item.AsInteger(), 0);
}

// Builds an item the caller still owns, ready for AddShortCut.
std::unique_ptr<TVorqShortCutItem> Item(const QString& action, TShortCut shortCut, const QString& hint = {})
{
    auto item = std::make_unique<TVorqShortCutItem>();
    item->ActionNaz = action;
    item->SetShortCut(shortCut);
    item->Hint = hint;
    return item;
}

TEST(ShortCutList, AddShortCutKeepsOneItemPerActionName)
{
    TVorqShortCutList list;
    auto save = Item("actSave", 0x4053);
    TVorqShortCutItem* saved = save.get();
    EXPECT_EQ(list.AddShortCut(save), 0);
    EXPECT_EQ(save, nullptr) << "the list took it";
    auto again = Item("ACTSAVE", 0x0071);
    // The name differs only in case, so the existing index 0 comes back and the second item is not
    // taken.
    EXPECT_EQ(list.AddShortCut(again), 0);
    ASSERT_NE(again, nullptr) << "a name the list has stays the caller's";
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "ACTSAVE");
    EXPECT_EQ(list.FindShortCut("actsave"), saved);
    EXPECT_EQ(list.FindShortCut("actOpen"), nullptr);
    auto open = Item("actOpen", 0);
    // "ACTOPEN" sorts before "ACTSAVE", so it goes in at 0 and the saved item moves to 1.
    EXPECT_EQ(list.AddShortCut(open), 0) << "sorted";
    EXPECT_EQ(list.ShortCutItemAt(1), saved);
}

TEST(ShortCutList, ReadShortCutsFromASettingsSection)
{
    TVorqMemStorage storage;
    // 16467 is 0x4053, Ctrl+S.
    storage.WriteInteger("Skroty", "actSave", 16467);
    storage.WriteString("Skroty", "actNew", "-1");
    storage.WriteString("Skroty", "actBad", "Ctrl+S");

    TVorqShortCutList list;
    auto existing = Item("ACTSAVE", 0x0071, "Zapisz");
    auto other = Item("actPrint", 0x4050, "Drukuj");
    list.AddShortCut(existing);
    list.AddShortCut(other);
    list.ReadShortCuts(storage, "Skroty", false);

    // Two items were added directly. Reading updates ACTSAVE and adds ACTNEW and ACTBAD.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.FindShortCut("actSave")->ShortCut(), 0x4053);
    // Updating keeps the existing item, and with it the Hint.
    EXPECT_EQ(list.FindShortCut("actSave")->Hint, "Zapisz");
    EXPECT_EQ(list.FindShortCut("actPrint")->ShortCut(), 0x4050);
    EXPECT_EQ(list.FindShortCut("actPrint")->Hint, "Drukuj");
    TVorqShortCutItem* added = list.FindShortCut("ACTNEW");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ActionNaz, "actNew");
    // "-1" keeps only its low 16 bits.
    EXPECT_EQ(added->AsInteger(), 0xFFFF);
    // "Ctrl+S" is not a decimal integer, so it reads as 0.
    EXPECT_EQ(list.FindShortCut("actBad")->ShortCut(), 0);

    // Clearing first drops actPrint, which the section does not name.
    list.ReadShortCuts(storage, "Skroty", true);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FindShortCut("actPrint"), nullptr);
    // A missing section adds nothing and, without clearing, leaves the three items as they were.
    list.ReadShortCuts(storage, "Brak", false);
    EXPECT_EQ(list.Count(), 3);
}

TEST(ShortCutList, DuplicateShortCutsStayWithTheFirstByName)
{
    TVorqShortCutList list;
    // B and A share Ctrl+S; Z, X and Y share F2; N and M have no shortcut. A group of three checks
    // that all its pairs are found.
    for (auto [name, value] : std::initializer_list<std::pair<const char*, TShortCut>>{
             {"B", 0x4053}, {"A", 0x4053}, {"Z", 0x71}, {"X", 0x71}, {"Y", 0x71}, {"N", 0}, {"M", 0}, {"C", 0x2E}}) {
        auto item = Item(name, value);
        list.AddShortCut(item);
    }
    list.CheckDuplicateShortCuts();
    struct Expect {
        const char* name;
        TShortCut value;
    } expected[] = {{"A", 0x4053}, {"B", 0}, {"X", 0x71}, {"Y", 0}, {"Z", 0}, {"C", 0x2E}, {"M", 0}, {"N", 0}};
    for (const Expect& e : expected)
        EXPECT_EQ(list.FindShortCut(e.name)->ShortCut(), e.value) << e.name;
}

TEST(ShortCutList, FillAllShortCutsListsTheTableInOrder)
{
    TVorqShortCutList list;
    // Unsorted, AddShortCut skips its name check, so all 107 unnamed items are kept.
    list.SetSorted(false);
    list.FillAllShortCuts();
    ASSERT_EQ(list.Count(), 107);
    EXPECT_EQ(list.ShortCutItemAt(0)->ShortCutText(), "Ctrl+A");
    EXPECT_EQ(list.ShortCutItemAt(26)->ShortCutText(), "Ctrl+Alt+A");
    // Index 52 follows the two groups of 26 letter shortcuts. Each F-key group of 12 starts 12
    // further on.
    EXPECT_EQ(list.ShortCutItemAt(52)->ShortCutText(), "F1");
    EXPECT_EQ(list.ShortCutItemAt(64)->ShortCutText(), "Ctrl+F1");
    EXPECT_EQ(list.ShortCutItemAt(76)->ShortCutText(), "Shift+F1");
    EXPECT_EQ(list.ShortCutItemAt(99)->ShortCutText(), "Shift+Ctrl+F12");
    const char* tail[] = {"Shift+Ins",     "Ctrl+Ins",           "Del", "Ctrl+Del", "Shift+Del",
                          "Alt+Backspace", "Shift+Alt+Backspace"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list.ShortCutItemAt(100 + i)->ShortCutText(), tail[i]);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Strings(i), "");
        EXPECT_EQ(list.ShortCutItemAt(i)->Opis, "");
    }
}

TEST(ShortCutList, FillAllShortCutsOnASortedListTakesOneAndFreesTheRest)
{
    // The items the list does not take are freed at once (the sanitizer
    // build's leak check sees any that is not).
    TVorqShortCutList list;
    // Every item has the empty name, so only the first, Ctrl+A, is kept.
    list.FillAllShortCuts();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ShortCutItemAt(0)->ShortCut(), 0x4041);
}

TEST(SimpleShortCutList, KeepsValuesInTheObjectSlot)
{
    TVorqSimpleShortCutList list;
    // "actOpen" sorts before "actSave", so 0xFFFF sits at index 0.
    list.SetSorted(true);
    list.AddShortCut("actSave", 0x4053);
    list.AddShortCut("actOpen", 0xFFFF);
    EXPECT_EQ(list.ShortCutAt(0), 0xFFFF);
    EXPECT_EQ(list.ShortCutAt(1), 0x4053);
    int index = -1;
    // The test expects Find to ignore case here.
    ASSERT_TRUE(list.Find("ACTSAVE", index));
    EXPECT_EQ(list.ShortCutAt(index), 0x4053);
}

} // namespace
