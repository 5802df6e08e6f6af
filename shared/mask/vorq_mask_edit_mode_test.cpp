/*
 * Tests TVorqCxMaskEditMode through a TestHost, with the dotted preset as the default regional
 * settings. The table test sets a mask, a text, a caret and a selection, presses keys through
 * test::PressKeys using tokens such as {DEL}, {BS}, {L}, {R}, {HOME}, {END} and {INS}, then checks
 * the text, the caret, the selection length and the beep count. The other tests cover each entry
 * point on its own: the Insert key and the overwrite cue, Shift keys, beeps, caret begin and end,
 * the clipboard steps, values and validation, the ISO preset, and a mode made without an editor.
 */
#include "vorq_mask_edit_mode.h"
#include "mask_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorq {
namespace {

using test::DottedPreset;
using test::IsoPreset;
using test::TestHost;

// The host is declared before the mode, so it is built first and destroyed last, and the mode's
// pointer to it stays valid for the mode's whole life.
struct Editor {
    TestHost host;
    std::unique_ptr<TVorqCxMaskEditMode> mode;

    // No properties are passed, so the mode takes them from the host. Compiling here also marks
    // the edit value for UpdateEditValue.
    Editor(const QString& mask, const RegionalSettings& rs = DottedPreset())
        : mode(std::make_unique<TVorqCxMaskEditMode>(&host, nullptr, rs))
    {
        mode->Compile(mask);
    }
    void Set(const QString& text, int start, int length = 0)
    {
        host.Text = text;
        // The start is set before the length because setting the start collapses the selection.
        host.SetSelStart(start);
        host.SetSelLength(length);
    }
    void Keys(const QString& keys) { test::PressKeys(*mode, keys); }
};

struct KeyCase {
    const char* mask;
    bool overwrite;
    // An empty text stands for the mask's empty string, taken from GetEmptyString.
    QString text; // empty: the mask's empty text
    int start, length;
    QString keys;
    QString text_after;
    // The beep count checks the edits that failed; a refused character does not beep.
    int start_after, length_after, beeps;
};

TEST(MaskEditMode, KeySequences)
{
    const QString phoneFull = "(123) 456-7890";
    // Each row gives the mask, overwrite mode, the text, the selection, the keys, and the expected
    // text, caret, length and beeps. In the number rows the caret stays at the decimal place while
    // digits push to the left: caret 5 of "    0,00" typing "12" gives "   12,00".
    const KeyCase cases[] = {
        // dates: a typed separator after a full subfield stays in place
        {";D", false, "", 0, 0, "01.05.2024", "01.05.2024", 10, 0, 0},
        {";D", false, "", 0, 0, "01052024", "01.05.2024", 10, 0, 0},
        {";D", false, "", 0, 0, "1.5.2024", "1 .5 .2024", 10, 0, 0},
        {";D", false, "01.05.2024", 0, 0, "{DEL}", "1 .05.2024", 0, 0, 0},
        {";D", false, "01.05.2024", 3, 0, "7", "01.70.2024", 4, 0, 0},
        {";D", false, "01.05.2024", 10, 0, "1", "01.05.2024", 10, 0, 1},
        {";T", false, "", 0, 0, "9:5", "9 :5 ", 4, 0, 0},
        // phone: typing on "(" moves past it; a literal typed ahead jumps behind it
        {"(999) 999-9999", false, "", 0, 0, "5", "(5  )    -    ", 2, 0, 0}, // on a literal: the next place
        {"(999) 999-9999", false, "", 1, 0, "1234567890", phoneFull, 14, 0, 0},
        {"(999) 999-9999", false, "", 1, 0, "12345678901", phoneFull, 14, 0, 1},
        {"(999) 999-9999", false, "", 2, 0, "-", "(   )    -    ", 10, 0, 0},
        {"(999) 999-9999;0; ", false, "", 1, 0, "123) 456-7890", phoneFull, 14, 0, 0},
        {"(999) 999-9999", false, phoneFull, 6, 0, "{BS}", "(124) 567-890 ", 3, 0, 0},
        {"(999) 999-9999", false, phoneFull, 1, 0, "{BS}", phoneFull, 1, 0, 0},
        {"(999) 999-9999", false, phoneFull, 3, 0, "{L}{L}{L}", phoneFull, 1, 0, 0},
        {"(999) 999-9999", false, phoneFull, 3, 0, "{R}{R}", phoneFull, 7, 0, 0},
        {"(999) 999-9999", false, phoneFull, 3, 0, "{HOME}", phoneFull, 1, 0, 0},
        {"(999) 999-9999", false, phoneFull, 3, 0, "{END}", phoneFull, 14, 0, 0},
        // fixed text
        {"999", false, "12 ", 0, 0, "5", "512", 1, 0, 0},
        {"999", false, "123", 0, 0, "5", "512", 1, 0, 0},
        {"999", false, "512", 0, 0, "{DEL}", "12 ", 0, 0, 0},
        {"999", false, "123", 0, 0, "{BS}", "123", 0, 0, 0},
        {"999", false, "123", 1, 1, "{BS}", "13 ", 1, 0, 0}, // a one-character selection in insert mode
        {"999", false, "123", 0, 2, "{BS}", "3  ", 0, 0, 0},
        {"999", false, "123", 0, 2, "7", "73 ", 1, 0, 0},
        {"999", false, "123", 1, 0, "x", "123", 1, 0, 0},
        {"999", false, "123", 3, 0, "4", "123", 3, 0, 1},
        {"999", true, "123", 0, 1, "5", "523", 1, 1, 0},
        {"999", true, "123", 1, 1, "{BS}", "23 ", 0, 1, 0},
        {"999", true, "123", 0, 1, "{R}{R}", "123", 2, 1, 0},
        {"999", true, "123", 0, 1, "{INS}", "123", 0, 0, 0},
        {"(999) 999-9999", true, phoneFull, 4, 0, "9", "(123) 956-7890", 7, 1, 0}, // on a literal: the next place
        {"(999) 999-9999", true, phoneFull, 6, 1, "9", "(123) 956-7890", 7, 1, 0},
        {"(999) 999-9999", false, phoneFull, 1, 0, "5", "(512) 345-6789", 2, 0, 0}, // the last digit is lost
        // sections and strings
        {">LL-0000;C", false, "AB-1234", 0, 0, "x", "XA-1234", 1, 0, 0},
        {">LL-0000;C", false, "AB-1234", 1, 0, "{DEL}", "A -1234", 1, 0, 0},
        {">LL-0000;C", false, "AB-1234", 0, 0, "{DEL}{DEL}{DEL}", "  -1234", 0, 0, 0},
        {";S5", false, "abc", 1, 0, "x", "axbc", 2, 0, 0},
        {";S5", false, "abcde", 1, 0, "x", "axbcd", 2, 0, 0},
        {";S5", false, "abc", 1, 0, "{DEL}", "ac", 1, 0, 0},
        {"LL;S", false, "", 0, 0, "a1b", "ab", 2, 0, 0},
        // numbers
        {"99999.99;N-", false, "    0,00", 5, 0, "12", "   12,00", 5, 0, 0},
        {"99999.99;N-", false, "    0,00", 5, 0, "12-3", " -123,00", 5, 0, 0},
        {"99999.99;N-", false, " -123,00", 6, 0, "57", " -123,57", 8, 0, 0},
        {"99999.99;N-", false, " -123,00", 6, 0, "579", " -123,57", 8, 0, 1},
        {"99999.99;N-", false, "    0,00", 5, 0, "12345", "12345,00", 5, 0, 0},
        {"99999.99;N-", false, "    0,00", 5, 0, "123456", "12345,00", 5, 0, 1},
        {"99999.99;N-", false, "12345,00", 5, 0, "-", "12345,00", 5, 0, 1}, // no place for a sign
        {"99999.99;N-", false, " -123,57", 6, 0, "{DEL}", " -123,70", 6, 0, 0},
        {"99999.99;N-", false, " -123,57", 4, 0, "{DEL}", "  -12,57", 4, 0, 0},
        {"99999.99;N-", false, "   -0,50", 4, 0, "{DEL}", "    0,50", 4, 0, 0},
        {"99.99;N-", false, "-0,50", 1, 0, "{DEL}", " 0,50", 1, 0, 0},
        {"99999.99;N-", false, "   12,00", 5, 0, "{BS}", "    1,00", 5, 0, 0},
        {"99999.99;N-", false, "   12,50", 6, 0, "{BS}", "   12,50", 5, 0, 0},
        {"99999.99;N-", false, "   12,00", 3, 0, ".", "   12,00", 6, 0, 0},
        {"99999.99;N-", false, "   12,00", 5, 0, ",", "   12,00", 6, 0, 0},
        {"99999.99;N-", false, "   12,00", 7, 0, ".", "   12,00", 7, 0, 0},
        {"99999.99;N-", false, "   12,00", 5, 0, "{R}", "   12,00", 6, 0, 0},
        {"99999.99;N-", false, "   12,00", 6, 0, "{L}", "   12,00", 5, 0, 0},
        {"99999.99;N", false, "   12,00", 5, 0, "-", "   12,00", 5, 0, 0},
        {"99999.99;N", false, "   12,00", 3, 0, "+", "   12,00", 3, 0, 0},
        {"99999.99;N-", true, "   12,00", 6, 1, "9", "   12,90", 7, 1, 0},
        // a "*" blank is a blank: only a value that does not fit shows as filler
        {"99999;N;B*", false, "****0", 5, 0, "5", "****5", 5, 0, 0},
        {"99999;N;B*", false, "****5", 5, 0, "{BS}", "****0", 5, 0, 0},
        {"99999;N;B*", false, "****5", 4, 0, "{DEL}", "****0", 4, 0, 0},
        {"999.99;N;B*", false, "**0,00", 3, 0, "56", "*56,00", 3, 0, 0},
        {"999.99;N;B*", false, "***,**", 3, 0, "5", "***,**", 3, 0, 1}, // filler until cleared
        {"999.99;N;B*", false, "***,**", 0, 6, "{DEL}7", "**7,00", 3, 0, 0},
        {"999.99;N", false, "***,**", 3, 0, "5", "***,**", 3, 0, 1},
        {"999.99;N", false, "***,**", 0, 6, "{DEL}7", "  7,00", 3, 0, 0},
        // a literal typed after a filled subfield stays behind any run of literals
        {"99. 99. 9999", false, "", 0, 0, "12.05.2024", "12. 05. 2024", 12, 0, 0},
        {"99-/99-99;C", false, "", 0, 0, "12-34-56", "12-/34-56", 9, 0, 0},
        {"99-/99-99;C", false, "", 0, 0, "12/34/56", "12-/34-56", 9, 0, 0},
    };
    for (const KeyCase& c : cases) {
        // The trace names the mask, the text, the caret and the keys, so a failing row can be told
        // apart.
        SCOPED_TRACE(QString("%1 / %2 at %3: %4").arg(c.mask, c.text).arg(c.start).arg(c.keys).toStdString());
        Editor e(c.mask);
        if (c.overwrite)
            e.mode->Mask().SetInsertMode(false);
        e.Set(c.text.isEmpty() ? e.mode->GetEmptyString() : c.text, c.start, c.length);
        e.Keys(c.keys);
        EXPECT_EQ(e.host.Text, c.text_after);
        EXPECT_EQ(e.host.Start, c.start_after);
        EXPECT_EQ(e.host.Length, c.length_after);
        EXPECT_EQ(e.host.Beeps, c.beeps);
    }
}

TEST(MaskEditMode, IsoPresetTyping)
{
    Editor date(";D", IsoPreset());
    date.Set(date.mode->GetEmptyString(), 0);
    // Under ISO a single-digit date subfield stays padded with a blank while typing; the validity
    // check below fills the zeros.
    date.Keys("2024-5-1");
    EXPECT_EQ(date.host.Text, "2024-5 -1 ");
    QString t = date.host.Text;
    EXPECT_TRUE(IsMaskTextValid(*date.mode, t));
    EXPECT_EQ(t, "2024-05-01");

    Editor num("99999.99;N-", IsoPreset());
    num.Set(num.mode->GetEmptyString(), 5);
    // The number starts at caret 5, the decimal place. The "," typed under the ISO preset moves
    // past the "." to the fraction, so 5 lands in the fraction.
    num.Keys("42,5");
    EXPECT_EQ(num.host.Text, "   42.50");
}

TEST(MaskEditMode, InsertKeyAndSelection)
{
    Editor e("(999) 999-9999");
    e.Set("(123) 456-7890", 1);
    // The first toggle switches to overwrite and selects the digit at 1. The third toggle, at the
    // literal ")" at 4, selects nothing. A click at 2 in overwrite mode then selects one character
    // again.
    ToggleInsertMode(*e.mode);
    EXPECT_FALSE(e.mode->Mask().InsertMode());
    EXPECT_EQ(e.host.Length, 1);
    ToggleInsertMode(*e.mode);
    EXPECT_EQ(e.host.Length, 0);
    e.Set("(123) 456-7890", 4);
    EXPECT_FALSE(ToggleInsertMode(*e.mode));
    EXPECT_EQ(e.host.Length, 0); // on a literal nothing is selected
    e.host.SetSelStart(2);
    e.mode->LMouseDown();
    EXPECT_EQ(e.host.Length, 1);
}

TEST(MaskEditMode, NoOverwriteCueOnceTheFocusLeft)
{
    // Overwrite mode, then Tab away: the editor drops the selection, and the
    // exit step shows the value again (the widget gives it to the mode's
    // SetText), which must not bring the cue back.
    Editor e("999999");
    e.Set("12    ", 0);
    ToggleInsertMode(*e.mode);
    ASSERT_EQ(e.host.Length, 1);
    e.host.HasFocus = false;
    e.host.SetSelStart(1); // the caret where the dropped cue ended
    // Without the focus LMouseDown returns before touching the selection, so the exit step leaves
    // the length at 0.
    e.mode->SetText(e.host.Text);
    EXPECT_EQ(e.host.Length, 0);
}

TEST(MaskEditMode, ShiftKeysGoToTheEditor)
{
    Editor e("999");
    e.Set("123", 0, 1);
    e.host.Shift = true;
    // With Shift, Home, End, Left and Right all return true. Right first collapses the
    // one-character selection at caret 0.
    EXPECT_TRUE(e.mode->PressHome());
    EXPECT_TRUE(e.mode->PressEnd());
    EXPECT_TRUE(e.mode->PressLeft());
    EXPECT_TRUE(e.mode->PressRight());
    EXPECT_EQ(e.host.Length, 0); // a one-character selection from the caret collapses first
    QChar ch = u'7';
    // A typed symbol is handled by the mode even with Shift held, and it clears the Shift state.
    EXPECT_FALSE(e.mode->PressSymbol(ch));
    EXPECT_FALSE(e.host.Shift);
    e.host.Shift = false;
    EXPECT_FALSE(e.mode->PressRight());
}

TEST(MaskEditMode, BeepOnlyWhenTheEditorAsksForIt)
{
    Editor e("999");
    e.host.Props.Beeps = false;
    e.Set("123", 3);
    // Typing at the end of the full "123" fails, but with Beeps off in the properties nothing
    // sounds.
    e.Keys("4");
    EXPECT_EQ(e.host.Beeps, 0);
}

TEST(MaskEditMode, CursorBeginAndEnd)
{
    Editor e("(999)");
    // The first editable place of "(999)" is 1, and the end is 5, the text length.
    e.Set("(12 )", 1);
    EXPECT_TRUE(e.mode->IsCursorBegin());
    EXPECT_FALSE(e.mode->IsCursorEnd());
    e.host.SetSelStart(5);
    EXPECT_TRUE(e.mode->IsCursorEnd());
    EXPECT_FALSE(e.mode->IsCursorBegin());
}

TEST(MaskEditMode, ClipboardSteps)
{
    Editor e("(999) 999-9999");
    e.mode->SetClipboardTextLength(3); // the SelText about to be set
    e.Set("(123) 456-7890", 1);
    e.mode->PrePasteFromClipboard();
    EXPECT_EQ(e.host.Start, 1);
    EXPECT_EQ(e.host.Length, 3);
    e.mode->AfterPasteFromClipboard();
    EXPECT_EQ(e.host.Start, 4);
    e.Set("(123) 456-7890", 12);
    e.mode->PrePasteFromClipboard();
    e.mode->AfterPasteFromClipboard();
    EXPECT_EQ(e.host.Start, 13); // at most the last character

    e.Set(e.mode->GetEmptyString(), 1);
    // ReplaceSelection defaults to a paste. The phone mask is not a number mask, so the paste is
    // typed character by character and fills every digit place.
    EXPECT_TRUE(e.mode->ReplaceSelection("1234567890"));
    EXPECT_EQ(e.host.Text, "(123) 456-7890");
    EXPECT_EQ(e.host.Beeps, 0);
    e.Set("(123) 456-7890", 6, 3);
    // The selection "456" is deleted when the first 9 fits. The remaining digits move left, the
    // two 9s go in at 6 and 7, and the caret ends at 8.
    EXPECT_TRUE(e.mode->ReplaceSelection("99"));
    EXPECT_EQ(e.host.Text, "(123) 997-890 ");
    EXPECT_EQ(e.host.Start, 8);
    e.Set("(123) 456-7890", 14);
    EXPECT_FALSE(e.mode->ReplaceSelection("5"));
    EXPECT_EQ(e.host.Beeps, 1);
}

TEST(MaskEditMode, ValuesAndValidation)
{
    Editor e("000-000;0");
    EXPECT_EQ(e.mode->GetEmptyString(), "   -   ");
    // The first call writes the empty string; the next call leaves the value "x" alone because the
    // flag is already cleared.
    e.mode->UpdateEditValue();
    EXPECT_EQ(e.host.Value.AsText(), "   -   ");
    e.host.Value = Variant("x");
    e.mode->UpdateEditValue(); // only once after a compilation
    EXPECT_EQ(e.host.Value.AsText(), "x");

    QString t = "   -   ";
    EXPECT_FALSE(IsMaskTextValid(*e.mode, t));
    e.host.Props.IgnoreBlank = true;
    // With blanks ignored, the all-blank text passes because it equals the empty text's
    // formatting. A partly filled text still fails.
    EXPECT_TRUE(IsMaskTextValid(*e.mode, t));
    t = "1  -   ";
    EXPECT_FALSE(IsMaskTextValid(*e.mode, t));
    t = "123-456";
    EXPECT_TRUE(IsMaskTextValid(*e.mode, t));
    EXPECT_TRUE(e.mode->IsFullValidText("anything"));

    e.host.Modified = true;
    e.host.Text = "123456";
    // A modified text is formatted through the mask. An unmodified one shows the value as the test
    // properties prepare it, here without the mask.
    e.mode->SynchronizeEditValue();
    EXPECT_EQ(e.host.Text, "123-456");
    e.host.Modified = false;
    e.host.Value = Variant("654321");
    e.mode->SynchronizeEditValue();
    EXPECT_EQ(e.host.Text, "654321"); // the properties prepare the shown value

    Editor date(";D");
    t = "12.5 .2024";
    EXPECT_TRUE(IsMaskTextValid(*date.mode, t));
    EXPECT_EQ(t, "12.05.2024");
    t = "31.02.2024";
    // A day that the month does not have makes the date invalid.
    EXPECT_FALSE(IsMaskTextValid(*date.mode, t));
}

TEST(MaskEditMode, UnmaskedAndPropertiesMode)
{
    test::TestProperties props;
    TVorqCxMaskEditMode temp(nullptr, &props, DottedPreset());
    EXPECT_EQ(temp.ModeProperties(), &props);
    EXPECT_EQ(temp.GetFormattedText(" as is ", true), " as is ");
    temp.Compile("(999)");
    // With no host the mode still formats once a mask is compiled. Before that, the text is
    // returned as it is.
    EXPECT_EQ(temp.GetFormattedText("(12", false), "(12 )");
    EXPECT_EQ(temp.GetUpdatedText("(12", true), "(12 )");
    EXPECT_EQ(temp.ModeMaskKind(), TVorq_cxEditMaskKind::vorq_emkStandard);
    EXPECT_EQ(temp.GetBlank(), u' ');
    QChar ch = u'1';
    // With no editor PressSymbol returns true, handing the key back.
    EXPECT_TRUE(temp.PressSymbol(ch)); // nothing to edit without an editor
}

} // namespace
} // namespace vorq
