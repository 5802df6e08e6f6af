/*
 * Google Test cases for the general tools, each a table or a short sequence of inputs with their
 * expected results. They pin the edge cases: bits beyond an int's width, null versus empty
 * variants, invalid or short date texts, empty separators and folders, and widths shorter than the
 * text.
 */
#include "vorq_general_tools.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace vorq;

namespace {

TEST(GeneralTools, Bits)
{
    // The rows above bit 31 show sign extension: -1 tests set up to bit 62, while a positive value
    // does not.
    struct Case {
        int value, bit;
        bool set;
    } tests[] = {{5, 0, true},   {5, 1, false},  {5, 2, true},   {-1, 31, true},  {INT_MAX, 31, false},
                 {-1, 40, true}, {1, 40, false}, {-1, 62, true}, {-1, 63, false}, {1, -1, false}};
    for (const Case& c : tests)
        EXPECT_EQ(BitIsSet(c.value, c.bit), c.set) << c.value << " bit " << c.bit;
    // Bit 31 is the int's sign, so setting it on 0 gives INT_MIN; bits 35 and -1 fall outside the
    // int and change nothing.
    EXPECT_EQ(SetBitValue(0, 31, true), INT_MIN);
    EXPECT_EQ(SetBitValue(INT_MIN, 31, false), 0);
    EXPECT_EQ(SetBitValue(7, 1, false), 5);
    EXPECT_EQ(SetBitValue(5, 1, true), 7);
    EXPECT_EQ(SetBitValue(7, 35, false), 7);
    EXPECT_EQ(SetBitValue(7, -1, false), 7);
}

TEST(GeneralTools, VariantChoices)
{
    EXPECT_TRUE(VarNvl(Variant(), Variant(9)) == Variant(9));
    EXPECT_TRUE(VarNvl(Variant::Null(), Variant(9)) == Variant(9));
    // Only an unassigned or null variant is replaced; 0 and the empty string are kept.
    EXPECT_TRUE(VarNvl(Variant(0), Variant(9)) == Variant(0));
    EXPECT_TRUE(VarNvl(Variant(""), Variant(9)) == Variant(""));
    EXPECT_TRUE(VarIif(true, Variant("a"), Variant(1)) == Variant("a"));
    EXPECT_TRUE(VarIif(false, Variant("a"), Variant::Null()).IsNull());
}

TEST(GeneralTools, YmdTexts)
{
    TDateTime d = 0;
    ASSERT_TRUE(TryEncodeDate(2014, 1, 9, d));
    // Adding 13.75 / 24 of a day puts the time at 13:45, which the eight-digit text drops.
    EXPECT_EQ(DateToYmd(d + 13.75 / 24), "20140109");
    ASSERT_TRUE(TryEncodeDate(2014, 3, 5, d));
    EXPECT_EQ(DateToYmd(d), "20140305");
    EXPECT_EQ(DateToYmd(EmptyDate), "00000000");

    // A value that no parse here gives, so the loop can see that each failed parse left it alone.
    TDateTime out = 123.0;
    EXPECT_TRUE(YmdToDate("00000000", out, true));
    EXPECT_EQ(out, EmptyDate);
    out = 123.0;
    // Without allowZeroDate the eight zeros fail like 30 February, the four-digit text, empty text
    // and letters.
    for (const char* bad : {"00000000", "20140230", "2014", "", "abcdefgh"}) {
        EXPECT_FALSE(YmdToDate(bad, out, false)) << bad;
        EXPECT_EQ(out, 123.0) << bad;
    }
    ASSERT_TRUE(YmdToDate("20140109xyz", out, false));
    EXPECT_EQ(DateToYmd(out), "20140109");
    // 2000 is a leap year and 1900 is not.
    ASSERT_TRUE(YmdToDate("20000229", out, false));
    EXPECT_FALSE(YmdToDate("19000229", out, false));
}

TEST(GeneralTools, BlankTexts)
{
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" "));
    EXPECT_TRUE(IsBlank("\t\r\n\t"));
    EXPECT_FALSE(IsBlank(" a "));
}

TEST(GeneralTools, SplitAndJoin)
{
    struct Case {
        QString text, separator;
        QStringList parts;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {"", ",", {""}},
        {"ab", "", {"ab"}},
        {"a--b", "--", {"a", "b"}},
        {"aXb", "x", {"aXb"}},
        {" a , b ", ",", {" a ", " b "}},
    };
    for (const Case& c : cases) {
        // Prefilled so that each case shows the old content is cleared.
        QStringList parts{"old"};
        SplitString(c.text, parts, c.separator);
        EXPECT_EQ(parts, c.parts) << c.text.toStdString();
    }
    const QStringList list{"a", "", "b"};
    EXPECT_EQ(JoinStrings(list, ","), "a,,b");
    QStringList back;
    SplitString(JoinStrings(list, ","), back, ",");
    EXPECT_EQ(back, list);
    EXPECT_EQ(JoinStrings({}, ","), "");
    EXPECT_EQ(JoinStrings({"x"}, ","), "x");
}

TEST(GeneralTools, FilePaths)
{
    struct Case {
        QString folder, name, extension, path;
    } cases[] = {
        {" /opt/prog ", "STAINI.INI", "", "/opt/prog/STAINI.INI"},
        {"/opt/prog/", "/sub/x", "txt", "/opt/prog/sub/x.txt"},
        {"/opt/prog", "x", ".txt", "/opt/prog/x.txt"},
        {"/opt/prog/", "x", "", "/opt/prog/x"},
        {"", "x", "", "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildFilePath(c.folder, c.name, c.extension), c.path);
}

TEST(GeneralTools, PadAndSearch)
{
    EXPECT_EQ(PadLeft("7", 2, u'0'), "07");
    EXPECT_EQ(PadLeft("12345", 4, u'0'), "1234");
    EXPECT_EQ(PadLeft("12", 2, u'0'), "12");
    const std::vector<int> values{4, 7, 7};
    EXPECT_EQ(IntArrayIndexOf(values, 7), 1);
    EXPECT_EQ(IntArrayIndexOf(values, 5), -1);
    EXPECT_EQ(IntArrayIndexOf(std::vector<int>{}, 7), -1);
    EXPECT_EQ(IntArrayIndexOf(QList<int>{1, 2}, 2), 1);
}

} // namespace
