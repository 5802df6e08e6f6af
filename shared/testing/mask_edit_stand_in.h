/*
 * Lets a mask edit mode run without a widget. TestHost and TestProperties answer the mode's host
 * and properties calls from plain public fields, which a test sets before a step and reads after
 * it. Two RegionalSettings presets give fixed separators and formats. PressKeys turns a key string
 * into the mode's key calls and follows every key with LMouseDown.
 */
#pragma once
// An editor stand-in that drives a mode key by key, and the two regional
// presets the mask's tests, benchmark and fuzz target use.

#include "vorq_mask_edit_mode.h"

#include <QString>

namespace vorq::test {

// Decimal ",", date ".", time ":", short date "dd.MM.yyyy".
inline RegionalSettings DottedPreset()
{
    // Both presets set the same five fields and leave the rest of RegionalSettings at its
    // defaults.
    RegionalSettings rs;
    rs.DecimalSeparator = u',';
    rs.DateSeparator = u'.';
    rs.TimeSeparator = u':';
    rs.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    rs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    return rs;
}

// Decimal ".", date "-", time ":", short date "yyyy-MM-dd".
inline RegionalSettings IsoPreset()
{
    RegionalSettings rs;
    rs.DecimalSeparator = u'.';
    rs.DateSeparator = u'-';
    rs.TimeSeparator = u':';
    rs.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    rs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    return rs;
}

// Switches a test can flip. As set here, masking and beeping start on and blank-ignoring starts
// off. PrepareDisplayValue ignores its flag and gives the value's text.
class TestProperties : public IVorqMaskEditProperties {
public:
    bool Masked = true;
    bool Beeps = true;
    bool IgnoreBlank = false;
    bool IsMasked() const override { return Masked; }
    bool BeepOnError() const override { return Beeps; }
    bool IgnoreMaskBlank() const override { return IgnoreBlank; }
    QString PrepareDisplayValue(const Variant& value, bool) const override { return value.AsText(); }
};

// The editor as a mode sees it: a text, a selection, a caret and a beep count.
class TestHost : public IVorqMaskEditHost {
public:
    // Start and Length hold the selection and Cursor holds the caret. Beeps counts Beep calls, so
    // a test compares it before and after a key.
    QString Text;
    int Start = 0;
    int Length = 0;
    bool HasFocus = true;
    int Cursor = 0;
    bool Shift = false;
    int Beeps = 0;
    bool Modified = false;
    Variant Value;
    QString Clipboard;
    TestProperties Props;

    QString EditText() const override { return Text; }
    int SelStart() const override { return Start; }
    int SelLength() const override { return Length; }
    void SetSelStart(int value) override
    {
        // Clamps into 0..Text size, drops the selection and moves the caret with it;
        // SetSelStartInternal below moves only the start.
        Start = Clamp(value);
        Length = 0;
        Cursor = Start;
    }
    // The length is bounded by what lies after Start: with Text "abcd", Start 3 and value 5,
    // Length becomes 1.
    void SetSelLength(int value) override { Length = qBound(0, value, int(Text.size()) - Start); }
    int CursorPos() const override { return Cursor; }
    void SetSelStartInternal(int value) override { Start = Clamp(value); }
    void SetSelLengthInternal(int value) override { SetSelLength(value); }
    void SetDisplayText(const QString& text) override { Text = text; }
    bool ShiftOn() const override { return Shift; }
    void ClearShiftOn() override { Shift = false; }
    void Beep() override { ++Beeps; }
    bool WindowExists() const override { return true; }
    bool IsLive() const override { return true; }
    bool Focused() const override { return HasFocus; }
    bool ModifiedAfterEnter() const override { return Modified; }
    Variant EditValue() const override { return Value; }
    void SetEditValue(const Variant& value) override
    {
        Value = value;
        // The displayed text follows the new value, so EditText reflects it at once.
        Text = value.AsText();
    }
    QString ClipboardText() const override { return Clipboard; }
    // The const_cast lets this const getter hand out the member properties as mutable.
    IVorqMaskEditProperties* ActiveProperties() const override { return const_cast<TestProperties*>(&Props); }

private:
    int Clamp(int value) const { return qBound(0, value, int(Text.size())); }
};

// Keys: a plain character is typed; "{BS}", "{DEL}", "{L}", "{R}", "{HOME}",
// "{END}", "{INS}" press those keys.
inline void PressKeys(TVorqCxMaskEditMode& mode, const QString& keys)
{
    // Example: "12{BS}" types '1' and '2', then presses BackSpace.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            const QString key = keys.mid(i + 1, end - i - 1);
            // Setting i to the closing brace makes the loop's ++i step past it.
            i = end;
            // A name not listed presses nothing, but LMouseDown still follows.
            if (key == "BS")
                mode.PressBackSpace();
            else if (key == "DEL")
                mode.PressDelete();
            else if (key == "L")
                mode.PressLeft();
            else if (key == "R")
                mode.PressRight();
            else if (key == "HOME")
                mode.PressHome();
            else if (key == "END")
                mode.PressEnd();
            else if (key == "INS")
                ToggleInsertMode(mode);
            // Named keys and typed characters alike end with LMouseDown, as MaskScenario's Apply
            // does after each step.
            mode.LMouseDown();
            continue;
        }
        QChar ch = keys[i];
        mode.PressSymbol(ch);
        mode.LMouseDown();
    }
}

} // namespace vorq::test
