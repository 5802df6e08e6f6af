/*
 * Checks the mask engine against tables of expected results: compiling masks, formatting values
 * and unformatting them again, validating whole texts, and editing through the engine and through
 * an edit mode. Each case builds a fresh engine with Masked under one of two regional presets, so
 * no state passes between cases. The formatting tests also format their results again, to prove
 * that a formatted text formats to itself. The editing tests compare typing characters one by one
 * with pasting them, both in the display text and in the text stored once the field is left.
 */
#include "vorq_standard_mask.h"
#include "mask_test_support.h"

#include <gtest/gtest.h>

namespace vorq {
namespace {

using test::DottedPreset;
using test::IsoPreset;

// Going by the expected texts, Dotted shows a date as "12.05.2024" with "," as the decimal point,
// and Iso shows "2024-05-01" with ".".
enum class Preset { Dotted, Iso };

// Called afresh for each engine, and again for the static MaskTextMaxLength, which takes its
// settings as an argument rather than from an engine.
RegionalSettings Settings(Preset p)
{
    return p == Preset::Dotted ? DottedPreset() : IsoPreset();
}

// The engine is returned by value, ready for use; Dotted is the default because most cases use it.
TVorqStandardMask Masked(const QString& mask, Preset p = Preset::Dotted)
{
    TVorqStandardMask m(Settings(p));
    m.SetMask(mask);
    return m;
}

// ---- compilation ------------------------------------------------------------

TEST(MaskCompile, Table)
{
    // The compiled text may gain sections, such as ";B " or ";L0". count is the display length,
    // not the number of editable places: "\;99" shows ";99", so count is 3, with first 1 and last
    // 2. A mask with no data part, such as ";BX", gives first 0 and last -1, while the empty mask
    // gives 0 for both.
    struct Case {
        Preset preset;
        const char* mask;
        QString compiled;
        QChar blank;
        bool save;
        QChar type;
        const char* param;
        int count, first, last;
    } cases[] = {
        {Preset::Dotted, "", "", u' ', true, u'A', "", 0, 0, 0},
        {Preset::Dotted, "\\;99", "\\;99;B ", u' ', true, u'A', "", 3, 1, 2},
        {Preset::Dotted, "(999) 999-9999;0; ", "(999) 999-9999;0; ", u' ', false, u'A', "", 14, 1, 13},
        {Preset::Dotted, ";BX", ";BX", u'X', true, u'A', "", 0, 0, -1},
        {Preset::Dotted, ";B_;B*", ";B_;B*", u'_', true, u'A', "", 0, 0, -1},
        {Preset::Dotted, "99;_", "99;_;B ", u' ', true, u'A', "", 2, 0, 1},
        {Preset::Dotted, "99;1;0", "99;1;0;B ", u' ', false, u'A', "", 2, 0, 1},
        {Preset::Dotted, "99;L1;0", "99;L1;0;B ", u' ', true, u'A', "", 2, 0, 1},
        {Preset::Dotted, ";A;N", ";A;N;B ;L0", u' ', false, u'N', "", 0, 0, -1},
        {Preset::Dotted, ";D", "99/99/9999;D;B ", u' ', true, u'D', "", 10, 0, 9},
        {Preset::Iso, ";D", "9999/99/99;D;B ", u' ', true, u'D', "", 10, 0, 9},
        {Preset::Dotted, ";D;L0", "99/99/9999;D;L0;B ", u' ', false, u'D', "", 10, 0, 9},
        {Preset::Dotted, ";T", "99:99;T;B ", u' ', true, u'T', "", 5, 0, 4},
        {Preset::Iso, ";Tl", "99:99:99;Tl;B ", u' ', true, u'T', "l", 8, 0, 7},
        {Preset::Iso, ";Zl", "9999/99/99 99:99:99;Zl;B ", u' ', true, u'Z', "l", 19, 0, 18},
        {Preset::Dotted, ";Zl", "99/99/9999 99:99:99;Zl;B ", u' ', true, u'Z', "l", 19, 0, 18},
        {Preset::Dotted, ";Z", "99/99/9999 99:99;Z;B ", u' ', true, u'Z', "", 16, 0, 15},
        {Preset::Dotted, ";S30", QString(30, u'c') + ";S30;B ;L0", u' ', false, u'S', "30", 30, 0, 29},
        {Preset::Dotted, "99;S5", "99ccc;S5;B ;L0", u' ', false, u'S', "5", 5, 0, 4},
        {Preset::Dotted, ";A5", "ccccc;A5;B ", u' ', true, u'A', "5", 5, 0, 4},
        {Preset::Dotted, "999;C2", "999;C2;B ", u' ', true, u'C', "2", 3, 0, 2},
        {Preset::Dotted, "999990.99;N-", "999990.99;N-;B ;L0", u' ', false, u'N', "-", 9, 0, 8},
        {Preset::Dotted, "!99/99/00;1;_", "!99/99/00;1;_;B ", u' ', true, u'A', "", 8, 0, 7},
        {Preset::Dotted, "(999)", "(999);B ", u' ', true, u'A', "", 5, 1, 3},
        {Preset::Dotted, ">LL-0000;C", ">LL-0000;C;B ", u' ', true, u'C', "", 7, 0, 6},
        {Preset::Dotted, "99;Xyz", "99;Xyz;B ", u' ', true, u'A', "", 2, 0, 1},
        {Preset::Dotted, "99;B", "99;B", u' ', true, u'A', "", 2, 0, 1},
    };
    // For example, ";D" under Dotted compiles to "99/99/9999;D;B ", a 10-character date with
    // indexes 0 to 9. ";S30" expands to 30 "c" places and gains ";L0". "99;S5" pads its "99" with
    // "ccc" up to 5 places. An unknown type letter, as in "99;Xyz", leaves the type at 'A'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const TVorqStandardMask m = Masked(c.mask, c.preset);
        EXPECT_EQ(m.EditMask(), c.compiled);
        EXPECT_EQ(m.Blank(), c.blank);
        EXPECT_EQ(m.MaskSave(), c.save);
        EXPECT_EQ(m.MaskEdyTyp(), c.type);
        EXPECT_EQ(m.MaskEdyParam(), QString(c.param));
        EXPECT_EQ(m.MaxChars(), c.count);
        // The static form compiles from the source text and must agree with MaxChars of the
        // installed mask.
        EXPECT_EQ(TVorqStandardMask::MaskTextMaxLength(c.mask, Settings(c.preset)), c.count);
        EXPECT_EQ(m.GetFirstEditChar(), c.first);
        EXPECT_EQ(m.GetLastEditChar(), c.last);
        // IsMasked follows whether compilation left any text, so in this table only the empty mask
        // is unmasked.
        EXPECT_EQ(m.IsMasked(), c.compiled.size() > 0);
    }
}

TEST(MaskCompile, ClassesSectionsAndDirectives)
{
    // Positions are 1-based. The "\" at position 1 is a directive, and it turns the ";" after it
    // into a literal instead of a separator.
    EXPECT_EQ(MaskCharClass("\\;99", 2), vmccLiteral);
    EXPECT_EQ(MaskCharClass("\\;99", 1), vmccDirective);
    EXPECT_EQ(MaskCharClass("\\\\9", 3), vmccOptional); // after "\\" nothing is escaped
    EXPECT_EQ(MaskCharClass("99;D", 3), vmccSeparator);
    EXPECT_EQ(MaskCharClass("99;D", 4), vmccSectionText);
    EXPECT_EQ(MaskCharClass("a.b", 2), vmccRegional);
    // A position past the end gives vmccNone, but position 0 gives vmccLiteral.
    EXPECT_EQ(MaskCharClass("a", 2), vmccNone);
    EXPECT_EQ(MaskCharClass("a", 0), vmccLiteral);
    // A non-ASCII character (U+0105) in the mask is a literal.
    EXPECT_EQ(MaskCharClass(QString(QChar(0x0105)), 1), vmccLiteral);
    // Position 4 of "99;S5;B " is the 'S' of the first section, and the result runs up to the next
    // separator.
    EXPECT_EQ(MaskSectionText("99;S5;B ", 4), "S5");
    // Here the ";" is escaped, so the 'S' at position 5 belongs to no section and the result is
    // empty.
    EXPECT_EQ(MaskSectionText("99\\;S5", 5), "");

    // A ">" turns Upper on for the positions that follow it.
    const TVorqMaskDirectives upper = MaskDirectives(">LL", 2);
    EXPECT_TRUE(upper.Upper);
    EXPECT_FALSE(upper.Lower);
    // A "<" followed by ">" leaves neither Upper nor Lower set.
    const TVorqMaskDirectives off = MaskDirectives("<>LL", 3);
    EXPECT_FALSE(off.Upper);
    EXPECT_FALSE(off.Lower);
    // A "!" inside a section still sets Reverse for position 1 of the data part.
    EXPECT_TRUE(MaskDirectives("99;S!", 1).Reverse);

    // LeadingNumber reads the digits at the start of a text; -1 means no number.
    EXPECT_EQ(LeadingNumber("12ud"), 12);
    EXPECT_EQ(LeadingNumber("ud"), -1);
    // A run of eleven digits also gives -1, just as no digits does.
    EXPECT_EQ(LeadingNumber("99999999999"), -1);
    // Under Iso a date mask puts the year first; the "l" parameter adds a seconds field, as ";T"
    // compiles to "99:99" and ";Tl" to "99:99:99".
    EXPECT_EQ(BuildDateTimeMask(u'D', "", IsoPreset()), "9999/99/99");
    EXPECT_EQ(BuildDateTimeMask(u'T', "l", IsoPreset()), "99:99:99");
    // -1 marks an index that has no mask position.
    EXPECT_EQ(MaskPosOfDataIndex("(99);B ", 4), 5);
    EXPECT_EQ(MaskPosOfDataIndex("(99);B ", 5), -1);
    EXPECT_TRUE(MaskIsLiteralAt("(99);B ", 0));
}

TEST(MaskCompile, SameMaskTwiceAndEmptyAgain)
{
    // Installing the same text twice must leave one compiled state, with 3 places for "999".
    TVorqStandardMask m(DottedPreset());
    m.SetMask("");
    EXPECT_FALSE(m.IsMasked());
    m.SetMask("999");
    m.SetMask("999");
    EXPECT_EQ(m.MaxChars(), 3);
    // The empty mask must also clear a compiled state, after which EmptyString is empty too.
    m.SetMask("");
    EXPECT_FALSE(m.IsMasked());
    EXPECT_EQ(m.EmptyString(), "");
}

// ---- formatting -------------------------------------------------------------

struct FormatCase {
    // Format turns value into formatted; UnformatText turns formatted into unformatted; Format of
    // unformatted must give formatted back.
    Preset preset;
    const char* mask;
    QString value;
    QString formatted;
    QString unformatted; // UnformatText of the formatted text
};

TEST(MaskFormat, RoundTrips)
{
    // Worked numbers for "99999.99;N-" under Dotted. "123,5" right-aligns in 8 places with its
    // fraction filled to "  123,50". "123456,5" has six integer digits for five places, so every
    // editable place shows "*". "12,555" overflows the two fraction places, but "12,550" fits,
    // because its third fraction digit is zero.
    const FormatCase cases[] = {
        {Preset::Dotted, ";D", "12.05.2024", "12.05.2024", "12.05.2024"},
        {Preset::Dotted, ";D", "12345678", "12.00.0000", "12.00.0000"},
        {Preset::Dotted, ";D;L0", "12345678", "12.34.5678", "12345678"},
        // Unformatting without saved literals keeps the date as typed.
        {Preset::Dotted, ";D;L0", "12.05.2024", "12.05.2024", "12052024"},
        {Preset::Dotted, ";D", "", "  .  .    ", "  .  .    "},
        {Preset::Dotted, ";D", "1 .5 .2024", "01.05.2024", "01.05.2024"},
        {Preset::Iso, ";D", "2024-5 -1 ", "2024-05-01", "2024-05-01"},
        {Preset::Dotted, ";T", "9 :5 ", "09:05", "09:05"},
        {Preset::Dotted, ";T", "00:00", "00:00", "00:00"},
        {Preset::Dotted, ";D", "00.00.0000", "  .  .    ", "  .  .    "},
        {Preset::Dotted, ";Zl", "12.05.  24 09:05:00", "12.05.0024 09:05:00", "12.05.0024 09:05:00"},
        {Preset::Dotted, ";Zl", "12.05.2024 9 :05:00", "12.05.2024 09:05:00", "12.05.2024 09:05:00"},
        // A display text is fitted, not given its literals again.
        {Preset::Dotted, "(999) 999-9999;0; ", "(123) 456-7890", "(123) 456-7890", "1234567890"},
        {Preset::Dotted, "(999) 999-9999;0; ", "1234567890", "(123) 456-7890", "1234567890"},
        {Preset::Dotted, "(999) 999-9999;0; ", "123", "(123)    -    ", "123"},
        {Preset::Dotted, "999 999", "12  456", "12  456", "12  456"},
        {Preset::Dotted, "999 999", "12 456", "12  456", "12  456"},
        {Preset::Dotted, "999-999;0", "123456789", "123-456", "123456"},
        {Preset::Dotted, ";S6", "abc   ", "abc", "abc"},
        {Preset::Dotted, ";S6u", "abc", "ABC", "ABC"},
        {Preset::Dotted, ">LL-0000;C", "ab-12", "AB-12  ", "AB-12  "},
        {Preset::Dotted, "!999", "7", "  7", "  7"},
        {Preset::Dotted, "!999;0", "7", "  7", "7"},
        // A reverse mask drops the surplus on the left and keeps its literals.
        {Preset::Dotted, "!999;0", "12345", "345", "345"},
        {Preset::Dotted, "!99-99;0", "12345", "23-45", "2345"},
        {Preset::Dotted, "99999.99;N-", "", "    0,00", "0,00"},
        {Preset::Dotted, "99999.99;N-", "123,5", "  123,50", "123,50"},
        {Preset::Dotted, "99999.99;N-", "-12,25", "  -12,25", "-12,25"},
        {Preset::Dotted, "99999.99;N-", "123456,5", "*****,**", "*****,**"},
        {Preset::Dotted, "99999.99;N-", "12,555", "*****,**", "*****,**"},
        {Preset::Dotted, "99999.99;N-", "12,550", "   12,55", "12,55"},
        {Preset::Iso, "99999.99;N-", "12.5", "   12.50", "12.50"},
        {Preset::Dotted, "9999;N", "42", "  42", "42"},
        // A number given as text is read as the same text pasted.
        {Preset::Dotted, "99999.99;N-", "39/", "   39,00", "39,00"},
        {Preset::Dotted, "99999.99;N-", "1.234,50", " 1234,50", "1234,50"},
        {Preset::Dotted, "99999.99;N-", "12,5 zl", "   12,50", "12,50"},
        {Preset::Dotted, "9999;N", "1 ,", "   1", "1"},
        {Preset::Iso, "99#9;N-", "+51 .", " +51", "+51"},
        // A string keeps its literals in place and every character typed.
        {Preset::Dotted, "99-99;S", "12-34", "12-34", "1234"},
        {Preset::Dotted, "99-999;S", "00950", "00-950", "00950"},
        {Preset::Dotted, "99-999;1;_", "00-950", "00-950", "00-950"},
        {Preset::Dotted, "9999;N", "4x2", "****", "****"}, // no number a person reads: refused
    };
    // Four checks per case: the formatted text, that formatting it again changes nothing, the
    // unformatted value, and that formatting that value restores the display text.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(QString("%1 / %2").arg(c.mask, c.value).toStdString());
        const TVorqStandardMask m = Masked(c.mask, c.preset);
        QString t = c.value;
        m.Format(t);
        EXPECT_EQ(t, c.formatted);
        // A second Format must change nothing.
        QString again = t;
        m.Format(again);
        EXPECT_EQ(again, t) << "formatting twice";
        QString u = t;
        m.UnformatText(u);
        EXPECT_EQ(u, c.unformatted);
        // The unformatted value must format back to the same display text.
        QString back = u;
        m.Format(back);
        EXPECT_EQ(back, t) << "format of the value";
    }
}

// A formatted text formats to itself: a value's spaces are the blank, and a
// literal of a number is never read as its sign.
TEST(MaskFormat, FormattingIsStable)
{
    // With ";S5;B_", the value "a b c d" turns its spaces into the blank "_" and is cut to 5
    // places: "a_b_c". With "9-0;N-", the "-" literal never becomes a sign of the empty number.
    const struct {
        const char* mask;
        QString value, formatted;
    } cases[] = {
        {";S8;B_", "jan_ kowal", "jan__kow"},
        {";S5;B_", "a b c d", "a_b_c"},
        {"9-0;N-", "", " -0"},
        {"99-99;S", "12", "12"},
        {"99-99;S", "", ""},
        // Blanks and literals behind the last character belong to no value.
        {"99-99;S", "  -", ""},
        {"99-99;S", "12-", "12"},
        {"99-99;S", "12-  ", "12"},
        {"99-99;S", "1 -3", "1 -3"},
        // A number with no integer place keeps its zero out of sight; a later "." is a literal.
        {".#90;N-;L1;0", "", ",000"},
        {"9.9.;N", "1,5", "1,5,"},
        // A ";" behind an escaped "\\" begins a section; behind a third "\\" it is a literal.
        {"\\9C\\\\;S;L0", "Z9(X", "9Z"},
        {"\\99\\\\\\;\\9\\9;A;0", "", "9 \\;99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 / %2").arg(c.mask, c.value).toStdString());
        const TVorqStandardMask m = Masked(c.mask);
        QString once = c.value;
        m.Format(once);
        EXPECT_EQ(once, c.formatted);
        // Three more passes must each keep the first result.
        for (int n = 0; n < 3; ++n) {
            QString again = once;
            m.Format(again);
            EXPECT_EQ(again, once);
        }
    }
}

TEST(MaskFormat, EmptyStringAndEmptiness)
{
    // A date shows its literals around blanks. The number shows "0,00" right-aligned in its 8
    // places.
    EXPECT_EQ(Masked(";D").EmptyString(), "  .  .    ");
    EXPECT_EQ(Masked(";D", Preset::Iso).EmptyString(), "    -  -  ");
    EXPECT_EQ(Masked("99999.99;N-").EmptyString(), "    0,00");
    // Here "_" is only a section after ";0", so blanks are spaces; ";B_" is what makes "_" the
    // blank.
    EXPECT_EQ(Masked("(999) 999-9999;0;_").EmptyString(), "(   )    -    ");
    EXPECT_EQ(Masked("(999) 999-9999;B_").EmptyString(), "(___) ___-____");

    // An empty date unformats to itself, counts as empty, and passes FormatDateTime unchanged.
    const TVorqStandardMask date = Masked(";D");
    QString u = "  .  .    ";
    date.UnformatText(u);
    EXPECT_EQ(u, "  .  .    ");
    EXPECT_TRUE(date.IsEmptyValue(u));
    QString t = u;
    EXPECT_TRUE(date.FormatDateTime(t));
    EXPECT_EQ(t, "  .  .    ");
    EXPECT_FALSE(date.IsEmptyValue("12.05.2024"));

    // For a number, the empty text, zero and zero with its fraction all count as empty, with or
    // without leading spaces.
    const TVorqStandardMask num = Masked("99999.99;N-");
    for (const char* v : {"", "0", "0,00", "  0,00"})
        EXPECT_TRUE(num.IsEmptyValue(v)) << v;
    // A sign on zero, or any nonzero digit, makes the value non-empty.
    for (const char* v : {"-0", "1", "0,01"})
        EXPECT_FALSE(num.IsEmptyValue(v)) << v;
    // A value that did not fit is no empty value.
    QString over = "*****,**";
    num.UnformatText(over);
    EXPECT_FALSE(num.IsEmptyValue(over));

    // Without saved literals a value has none to strip.
    EXPECT_FALSE(Masked("-9;0").IsEmptyValue("5"));
    // With literals saved, a text made of the "-" literal and a blank is empty.
    EXPECT_TRUE(Masked("-9;0").IsEmptyValue(""));
    EXPECT_TRUE(Masked("-9").IsEmptyValue("- "));
    // An engine with no mask counts a text of spaces as empty.
    TVorqStandardMask none(DottedPreset());
    EXPECT_TRUE(none.IsEmptyValue("  "));
}

TEST(MaskFormat, ShortTextsAreNeverReadPastTheirEnd)
{
    // UnformatText of a short text drops only the literals it actually holds: "(12" gives "12".
    const TVorqStandardMask phone = Masked("(999) 999-9999;0");
    QString t = "(12";
    phone.UnformatText(t);
    EXPECT_EQ(t, "12");
    // pos receives the first index that fails: "ab" lacks the third required letter at index 2.
    QString s = "ab";
    int pos = -7;
    EXPECT_FALSE(Masked("LLL;S").IsFullValid(s, pos));
    EXPECT_EQ(pos, 2);
    // "1" lacks the required digit at index 1.
    QString n = "1";
    pos = -7;
    EXPECT_FALSE(Masked("000").IsFullValid(n, pos));
    EXPECT_EQ(pos, 1);
}

TEST(MaskFormat, UnmaskedLeavesTextsAlone)
{
    // With no mask installed, spaces stay untouched and any text is valid.
    TVorqStandardMask m(DottedPreset());
    QString t = " a b ";
    m.Format(t);
    EXPECT_EQ(t, " a b ");
    m.UnformatText(t);
    EXPECT_EQ(t, " a b ");
    int pos = 0;
    EXPECT_TRUE(m.IsFullValid(t, pos));
}

// ---- validation -------------------------------------------------------------

TEST(MaskValidate, FullValid)
{
    // IsFullValid may rewrite the text. A valid date with one-digit fields is zero-filled, an
    // empty date becomes its blank layout, and "00.00.0000" becomes blanks. pos is set only where
    // a mask place fails, as with "12 -456" at index 2; a failing date, time or number leaves it
    // alone.
    struct Case {
        Preset preset;
        const char* mask;
        QString text;
        bool ok;
        int pos;       // -7: left unchanged
        QString after; // the text afterwards
    } cases[] = {
        {Preset::Dotted, ";D", "12.05.2024", true, -7, "12.05.2024"},
        {Preset::Dotted, ";D", "31.02.2024", false, -7, "31.02.2024"},
        {Preset::Dotted, ";D", "1 .5 .2024", true, -7, "01.05.2024"},
        {Preset::Dotted, ";D", "12.05.24  ", true, -7, "12.05.0024"}, // a two-digit year is year 24
        {Preset::Dotted, ";D", "", true, -7, "  .  .    "},
        {Preset::Dotted, ";D", "00.00.0000", true, -7, "  .  .    "},
        {Preset::Dotted, ";D", "  .  .    ", true, -7, "  .  .    "},
        {Preset::Dotted, ";T", "00:00", true, -7, "00:00"},
        {Preset::Dotted, ";T", "25:00", false, -7, "25:00"},
        {Preset::Dotted, ";T", "", true, -7, "  :  "},
        {Preset::Iso, ";Tl", "23:59:59", true, -7, "23:59:59"},
        {Preset::Iso, ";Zl", "2024-05-12 10:00:00", true, -7, "2024-05-12 10:00:00"},
        {Preset::Iso, ";Zl", "2024-02-30 10:00:00", false, -7, "2024-02-30 10:00:00"},
        {Preset::Dotted, "000-000", "12 -456", false, 2, "12 -456"},
        {Preset::Dotted, "000-000", "123-456", true, -7, "123-456"},
        {Preset::Dotted, "000-000", "", true, -7, ""},
        {Preset::Dotted, "CA;B_", " x", true, -7, " x"},
        {Preset::Dotted, "CA;B_", "x ", false, 1, "x "},
        {Preset::Dotted, "CA;B_", "_x", false, 0, "_x"},
        {Preset::Dotted, "99999.99;N-", "  123,50", true, -7, "  123,50"},
        {Preset::Dotted, "99999.99;N-", "*****,**", false, -7, "*****,**"},
        // What cannot be shown as a number is refused, what can is accepted.
        {Preset::Dotted, "99999.99;N-", "123456,5", false, -7, "123456,5"},
        {Preset::Dotted, "99999.99;N-", "12,555", false, -7, "12,555"},
        {Preset::Dotted, "99999.99;N-", "12,5 zl", true, -7, "12,5 zl"},
    };
    // With "CA;B_", a space passes at the 'C' place, the blank "_" fails there at index 0, and a
    // space at the 'A' place fails at index 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 / %2").arg(c.mask, c.text).toStdString());
        const TVorqStandardMask m = Masked(c.mask, c.preset);
        QString t = c.text;
        // Reset to the sentinel before each call, so an unchanged pos shows that IsFullValid did
        // not set it.
        int pos = -7;
        EXPECT_EQ(m.IsFullValid(t, pos), c.ok);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(t, c.after);
    }
}

// Each message ends with a carriage return (QChar 13) and a second sentence. A date message names
// the preset's date pattern. A number mask gets the same general message as a plain mask.
TEST(MaskValidate, Messages)
{
    // QStringLiteral keeps the non-ASCII characters of the expected text intact.
    const QString esc = QChar(13) + QStringLiteral("Naciśnij klawisz Esc aby przywrócić poprzednią wartość !!!");
    EXPECT_EQ(Masked(";D").ValidateErrorText(), "Błędnie podana data, prawidłowy format to:dd.MM.yyyy" + esc);
    EXPECT_EQ(Masked(";T").ValidateErrorText(), "Błędnie podany czas, prawidłowy format to: HH:mm:ss" + esc);
    EXPECT_EQ(Masked(";Zl", Preset::Iso).ValidateErrorText(),
              "Błędnie podana data, prawidłowy format to:yyyy-MM-dd HH:mm:ss" + esc);
    EXPECT_EQ(Masked("999").ValidateErrorText(), "Błędnie wprowadzone dane w okienku edycyjnym" + esc);
    EXPECT_EQ(Masked("99.99;N").ValidateErrorText(), "Błędnie wprowadzone dane w okienku edycyjnym" + esc);
}

// ---- editing the engine directly --------------------------------------------

TEST(MaskEdit, PartExamples)
{
    // No ";0" section here, so this display text and its literals are what is edited.
    TVorqStandardMask phone = Masked("(999) 999-9999");
    QChar ch = u'5';
    int caret = 0;
    // On a literal a character goes to the next editable place.
    EXPECT_TRUE(phone.CheckInputChar(ch, caret));
    EXPECT_EQ(caret, 1);
    // A "-" typed at index 2 is refused as a character, yet the caret still moves to index 10,
    // just behind the mask's "-" literal at index 9.
    ch = u'-';
    caret = 2;
    EXPECT_FALSE(phone.CheckInputChar(ch, caret));
    EXPECT_EQ(caret, 10);

    // In insert mode a digit at index 0 pushes the others right. From "123" the "3" falls off the
    // three places, so both starts end as "512" with the caret at 1.
    TVorqStandardMask three = Masked("999");
    for (const char* start : {"12 ", "123"}) {
        QString t = start;
        caret = 0;
        ch = u'5';
        ASSERT_TRUE(three.CheckInputChar(ch, caret));
        EXPECT_TRUE(three.InsertChar(t, ch, caret));
        EXPECT_EQ(t, "512");
        EXPECT_EQ(caret, 1);
    }
    QString t = "512";
    // Even with length 0, DeleteText removes the character at index 0 and pads the end with the
    // blank.
    three.DeleteText(t, 0, 0);
    EXPECT_EQ(t, "12 ");
    // A null character is refused and leaves the text as it was.
    EXPECT_FALSE(three.InsertChar(t, QChar(0), caret));
    EXPECT_EQ(t, "12 ");

    // CheckInputChar applies ">" and makes "x" into "X". The insert shifts only inside the letter
    // section: "AB" becomes "XA" and the "B" drops, while the digits after "-" stay.
    TVorqStandardMask sect = Masked(">LL-0000;C");
    t = "AB-1234";
    caret = 0;
    ch = u'x';
    ASSERT_TRUE(sect.CheckInputChar(ch, caret));
    EXPECT_TRUE(sect.InsertChar(t, ch, caret));
    EXPECT_EQ(t, "XA-1234");

    // An insert into a string grows it up to its 5 places; once full, the last character falls
    // off, so "abcde" becomes "axbcd".
    TVorqStandardMask str = Masked(";S5");
    for (auto [start, expected] : {std::pair{"abc", "axbc"}, std::pair{"abcde", "axbcd"}}) {
        t = start;
        caret = 1;
        EXPECT_TRUE(str.InsertChar(t, u'x', caret));
        EXPECT_EQ(t, expected);
    }

    // With insert mode off, the selection covers the one editable place under the caret, so typing
    // overwrites it.
    three.SetInsertMode(false);
    int len = -1;
    three.CheckDisplayLength("123", 1, len);
    EXPECT_EQ(len, 1);
    // On the "(" literal at index 0 the selection length is 0.
    phone.SetInsertMode(false);
    phone.CheckDisplayLength("(123) 456-7890", 0, len);
    EXPECT_EQ(len, 0);
    t = "(123) 456-7890";
    caret = 4; // on ")": the next editable index is written
    EXPECT_TRUE(phone.InsertChar(t, u'9', caret));
    EXPECT_EQ(t, "(123) 956-7890");
    EXPECT_EQ(caret, 7);
}

TEST(MaskEdit, InitEdition)
{
    // The caret starts at 0 for fixed and date masks. For "99999.99;N-" it starts at the decimal
    // point, index 5 of "   12,50". For an integer number it starts at the end, index 4.
    struct Case {
        const char* mask;
        QString value, text;
        int caret;
    } cases[] = {
        {"(999) 999-9999;0; ", "1234567890", "(123) 456-7890", 0},
        {"(999) 999-9999;0; ", "(123) 456-7890", "(123) 456-7890", 0},
        {";D", "", "  .  .    ", 0},
        {"99999.99;N-", "12,5", "   12,50", 5},
        {"99999.99;N-", "", "    0,00", 5},
        {"9999;N", "42", "  42", 4},
    };
    // The value may be a bare value or a full display text; both give the same display text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const TVorqStandardMask m = Masked(c.mask);
        QString t = c.value;
        int caret = -1;
        m.InitEdition(t, caret);
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(caret, c.caret);
    }
}

TEST(MaskFormat, ShortStringTextsFormatToThemselves)
{
    // A blank at the start of a short text is a blank, not the " " literal.
    const struct {
        const char* mask;
        QString text, formatted;
    } cases[] = {
        {"ll 9;S", "1a", " a"},     {"ll 9;S", " a", " a"},   {"ll 9;S", "  ", ""},   {"ll 9;S", "a", "a"},
        {"ll 9;S", "ab 5", "ab 5"}, {"ll 9;S;1", " a", " a"}, {"a a;S", " b", "  b"}, // "b" cannot stand on the literal
    };
    // Each short text is formatted twice, and both results must equal the expected text.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 / \"%2\"").arg(c.mask, c.text).toStdString());
        const TVorqStandardMask m = Masked(c.mask);
        QString t = c.text;
        m.Format(t);
        EXPECT_EQ(t, c.formatted);
        m.Format(t);
        EXPECT_EQ(t, c.formatted) << "formatting twice";
    }
}

TEST(MaskEdit, PasteEqualsTyping)
{
    // Each paste goes into the empty text at the first editable index with no selection, and ok is
    // what InsertText returns. "12345678901" keeps its first ten digits but reports false. A
    // number that does not fit is refused whole.
    struct Case {
        const char* mask;
        const char* paste;
        QString expected;
        bool ok;
    } cases[] = {
        {";D", "01.05.2024", "01.05.2024", true},
        {";D", "01052024", "01.05.2024", true},
        {"(999) 999-9999", "1234567890", "(123) 456-7890", true},
        {"(999) 999-9999", "(123) 456-7890", "(123) 456-7890", true},
        {"(999) 999-9999", "12345678901", "(123) 456-7890", false},
        {"999-999;C", "12x34", "123-4  ", true},
        {"99999.99;N-", "-12,5 zł", "  -12,50", true},
        {"99999.99;N-", "123456", "    0,00", false}, // does not fit: refused, the old value stays
        {"999.99;N;B*", "56", "*56,00", true},        // the blank is no filler
        {"999.99;N;B*", "5678", "**0,00", false},     // the empty number shows its blank
    };
    // The caret starts at GetFirstEditChar and the selection length is 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        TVorqStandardMask m = Masked(c.mask);
        QString t = m.EmptyString();
        int caret = m.GetFirstEditChar(), len = 0;
        EXPECT_EQ(m.InsertText(t, c.paste, caret, len), c.ok);
        EXPECT_EQ(t, c.expected);
    }
    // A literal skip past the end of a short string ends at the end, as the caret does.
    TVorqStandardMask str = Masked("99-99;S");
    // Only "1" is entered; the caret behind it is at index 1.
    QString t = "1";
    int caret = 1, len = 0;
    EXPECT_TRUE(str.InsertText(t, "-5", caret, len));
    EXPECT_EQ(t, "15");
}

// Typing the characters one by one, or pasting them, into a mode's editor.
struct Edited {
    QString shown, left; // the display text, and the stored text once the field is left
    bool ok;
};

// A null start means the mode's empty text and the caret InitEdition picks; otherwise the given
// text and caret are used. A negative caret takes that initial caret, which is 0 unless start is
// null. Typing counts as ok when the host heard no beep; pasting counts as ok when
// ReplaceSelection does.
Edited EditThroughMode(const char* mask, Preset p, const QString& start, int caret, const QString& chars, bool paste)
{
    test::TestHost host;
    TVorqCxMaskEditMode mode(&host, nullptr, Settings(p));
    mode.Compile(mask);
    // isNull, not isEmpty, separates "no start given" from an empty start text.
    host.Text = start.isNull() ? mode.GetEmptyString() : start;
    int initial = 0;
    if (start.isNull())
        mode.Mask().InitEdition(host.Text, initial);
    host.SetSelStart(caret < 0 ? initial : caret);
    bool ok = true;
    if (paste) {
        ok = mode.ReplaceSelection(chars);
    } else {
        test::PressKeys(mode, chars);
        ok = host.Beeps == 0;
    }
    // The stored text is what GetUpdatedText makes of the final display text.
    return {host.Text, mode.GetUpdatedText(host.Text, true), ok};
}

// The characters of a stored text that are not the mask's literals, in order.
QString Typed(const char* mask, Preset p, const QString& stored)
{
    // Indexes run over the stored text as if it were laid out like the display text, so literal
    // places are found by position.
    const TVorqStandardMask m = Masked(mask, p);
    QString value;
    for (int i = 0; i < stored.size(); ++i)
        if (!MaskIsLiteralAt(m.EditMask(), i) && stored[i] != m.Blank())
            value += stored[i];
    return value;
}

// Each case is run twice, once typed and once pasted, from the same start and caret.
TEST(MaskEdit, PastingEqualsTypingOverEveryTypeAndLiteralLayout)
{
    const QString empty; // null: the mask's empty text and starting caret
    struct Case {
        Preset preset;
        const char* mask;
        QString start;
        int caret;
        const char* chars;
        QString left; // the stored text once the field is left
    } cases[] = {
        // String: one literal, a run of literals, a literal first and last, a caret inside.
        {Preset::Dotted, "99-99;S", empty, 0, "1234", "12-34"},
        {Preset::Dotted, "99-999;S", empty, 0, "00950", "00-950"},
        {Preset::Dotted, "99--99;S", empty, 0, "1234", "12--34"},
        {Preset::Dotted, "(99) 99;S", empty, 1, "1234", "(12) 34"},
        {Preset::Dotted, "99-99-;S", empty, 0, "1234", "12-34"}, // stored as shown
        {Preset::Dotted, "99-99;S", "12-34", 1, "5", "15-23"},
        {Preset::Dotted, "99-99;S", "1", 1, "-5", "15"},
        {Preset::Dotted, "LL-99;S", "ab-1", 4, "2", "ab-12"},
        // Fixed text, sectioned text, save literals on.
        {Preset::Dotted, "99-99", empty, 0, "1234", "12-34"},
        {Preset::Dotted, "(999) 999-9999;0; ", empty, 1, "1234567890", "(123) 456-7890"},
        {Preset::Dotted, "99--99;C", empty, 0, "1234", "12--34"},
        {Preset::Dotted, "99-999;1;_", empty, 0, "00950", "00-950"},
        {Preset::Dotted, "999-999;C", "12 -4  ", 2, "3", "123-4  "},
        // Dates and times.
        {Preset::Dotted, ";D", empty, 0, "01052024", "01.05.2024"},
        {Preset::Iso, ";T", empty, 0, "0905", "09:05"},
        {Preset::Dotted, ";Zl", empty, 0, "01052024090500", "01.05.2024 09:05:00"},
        // Numbers, from the field's starting caret.
        {Preset::Dotted, "99999.99;N-", empty, -1, "-12,5", "  -12,50"},
        {Preset::Dotted, "99999.99;N-", empty, -1, "39/", "   39,00"},
        {Preset::Iso, "99#9;N-", empty, -1, "+51", " +51"},
    };
    // Both runs must agree on the display text and on success, and both must store the expected
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 \"%2\" at %3: %4").arg(c.mask, c.start).arg(c.caret).arg(c.chars).toStdString());
        const Edited typed = EditThroughMode(c.mask, c.preset, c.start, c.caret, c.chars, false);
        const Edited pasted = EditThroughMode(c.mask, c.preset, c.start, c.caret, c.chars, true);
        EXPECT_EQ(pasted.shown, typed.shown);
        EXPECT_EQ(pasted.ok, typed.ok);
        EXPECT_EQ(typed.left, c.left);
        EXPECT_EQ(pasted.left, c.left);
        // Number masks are left out of this check, because their stored text adds characters and
        // drops others: "39/" stores "   39,00".
        if (Masked(c.mask, c.preset).MaskEdyTyp() != u'N') {
            // Every character given is still there, in order.
            QString given = QString::fromLatin1(c.chars);
            given.remove(u'-'); // typed onto a literal: a move past it
            EXPECT_TRUE(Typed(c.mask, c.preset, c.left).contains(given));
        }
    }
}

} // namespace
} // namespace vorq
