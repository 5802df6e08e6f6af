/*
 * Connects an editor host to a TVorqStandardMask engine. Each key handler either moves the caret
 * or makes an edit, and every edit of the text runs through ReplaceText. ReplaceText picks one of
 * four paths: a plain replace when there is no mask, a deletion, a pasted number, or typing one
 * character at a time. The mode reads the host's text and selection, lets the engine change a
 * local copy, then writes the text back with SetDisplayText and the caret with SetSelStart. The
 * Press methods return true when the key is left to the editor and false when the mode has handled
 * it.
 */
#include "vorq_mask_edit_mode.h"

namespace vorq {

// ---- the abstract mode ------------------------------------------------------

TVorq_cxMaskEditCustomMode::TVorq_cxMaskEditCustomMode(IVorqMaskEditHost* AEdit, IVorqMaskEditProperties* AProperties)
    : FProperties(AEdit ? nullptr : AProperties), FEdit(AEdit)
{}

void TVorq_cxMaskEditCustomMode::SynchronizeEditValue()
{
    if (!HasLiveEdit())
        return;
    QString v;
    // A text edited since entering is formatted through the mask again, so it shows the literals;
    // in the tests "123456" under "000-000;0" becomes "123-456".
    if (FEdit->ModifiedAfterEnter()) {
        v = GetFormattedText(FEdit->EditText(), true);
    } else if (IVorqMaskEditProperties* props = ModeProperties()) {
        v = props->PrepareDisplayValue(FEdit->EditValue(), FEdit->Focused());
    } else {
        // With no properties there is nothing to prepare the value with, so the shown text stays
        // as it is.
        return;
    }
    FEdit->SetDisplayText(v);
}

void TVorq_cxMaskEditCustomMode::BeepOnError() const
{
    IVorqMaskEditProperties* props = ModeProperties();
    // A beep needs all three: a host, properties, and properties that ask for one.
    if (FEdit && props && props->BeepOnError())
        FEdit->Beep();
}

bool TVorq_cxMaskEditCustomMode::HasLiveEdit() const
{
    return FEdit && FEdit->IsLive();
}

IVorqMaskEditProperties* TVorq_cxMaskEditCustomMode::ModeProperties() const
{
    // The constructor keeps AProperties only when there is no host, so with a host the host's
    // active properties are always the ones used.
    return FEdit ? FEdit->ActiveProperties() : FProperties;
}

// ---- the standard mode ------------------------------------------------------

TVorqCxMaskEditMode::TVorqCxMaskEditMode(IVorqMaskEditHost* AEdit, IVorqMaskEditProperties* AProperties,
                                         const RegionalSettings& rs)
    : TVorq_cxMaskEditCustomMode(AEdit, AProperties), FMask(std::make_unique<TVorqStandardMask>(rs))
{}

void TVorqCxMaskEditMode::Compile(const QString& AMask)
{
    FEditMask = AMask;
    FMask->SetMask(AMask);
    // Only a mask with non-blank text marks the edit value for UpdateEditValue; an empty mask
    // leaves the flag as it was.
    if (!AMask.trimmed().isEmpty())
        FNeedUpdateEditValue = true;
}

QString TVorqCxMaskEditMode::GetEmptyString() const
{
    return FMask->EmptyString();
}

QString TVorqCxMaskEditMode::GetFormattedText(const QString& AText, bool) const
{
    QString t = AText;
    // The flag is ignored, and an unmasked mode returns the text unchanged.
    if (FMask->IsMasked())
        FMask->Format(t);
    return t;
}

QString TVorqCxMaskEditMode::GetUpdatedText(const QString& AText, bool AMatchForBlanksAndLiterals) const
{
    return GetFormattedText(AText, AMatchForBlanksAndLiterals);
}

void TVorqCxMaskEditMode::GotoEnd() {}

bool TVorqCxMaskEditMode::IsCursorBegin() const
{
    if (!Edit())
        return false;
    const int f = FMask->GetFirstEditChar();
    // The caret must be at or before the first editable place, and any selection longer than one
    // character must end at the caret rather than start there.
    return Edit()->SelStart() <= f && (Edit()->SelLength() <= 1 || Edit()->CursorPos() == Edit()->SelStart());
}

bool TVorqCxMaskEditMode::IsCursorEnd() const
{
    // Only the caret is compared with the text length; the selection is not checked.
    return Edit() && Edit()->SelStart() == Edit()->EditText().size();
}

bool TVorqCxMaskEditMode::IsFullValidText(const QString&) const
{
    // Always true; the complete check is IsMaskTextValid.
    return true;
}

void TVorqCxMaskEditMode::LMouseDown()
{
    IVorqMaskEditHost* e = Edit();
    IVorqMaskEditProperties* props = ModeProperties();
    // Without the focus no cue: showing the value as the focus leaves
    // (the exit step) must not select a character again.
    if (!e || !e->WindowExists() || !e->Focused() || !props || !props->IsMasked())
        return;
    const int len = e->SelLength();
    // The overwrite cue is set only in overwrite mode with at most one character selected, or in
    // insert mode with nothing selected; any other selection is the user's and stays.
    if (!((!FMask->InsertMode() && len <= 1) || (FMask->InsertMode() && len == 0)))
        return;
    int n = 0;
    // The engine gives in n how many characters the cue covers at the caret, for example 0 on a
    // literal. The internal setter changes the length without the editor reacting to it.
    FMask->CheckDisplayLength(e->EditText(), e->SelStart(), n);
    if (len != n)
        e->SetSelLengthInternal(n);
}

void TVorqCxMaskEditMode::SetText(const QString&)
{
    // The text itself is ignored; only the cue is set again for the caret.
    LMouseDown();
}

void TVorqCxMaskEditMode::SynchronizeEditValue()
{
    TVorq_cxMaskEditCustomMode::SynchronizeEditValue();
    // The cue is worked out again for the text that was just shown.
    LMouseDown();
}

void TVorqCxMaskEditMode::UpdateEditValue()
{
    if (!FNeedUpdateEditValue || !Edit())
        return;
    Edit()->SetEditValue(Variant(FMask->EmptyString()));
    // Clearing the flag makes this run once per compiled mask; later calls leave the edit value
    // alone.
    FNeedUpdateEditValue = false;
}

bool TVorqCxMaskEditMode::PressHome()
{
    IVorqMaskEditHost* e = Edit();
    // With Shift held, true hands the key to the editor so it can extend the selection.
    if (!e || e->ShiftOn())
        return true;
    // Home goes to the first editable place, not to 0.
    e->SetSelStart(FMask->GetFirstEditChar());
    return false;
}

bool TVorqCxMaskEditMode::PressEnd()
{
    IVorqMaskEditHost* e = Edit();
    if (!e || e->ShiftOn())
        return true;
    e->SetSelStart(int(e->EditText().size()));
    return false;
}

bool TVorqCxMaskEditMode::PressLeft()
{
    IVorqMaskEditHost* e = Edit();
    if (!e || e->ShiftOn())
        return true;
    int p = e->SelStart();
    // CursorDec steps back over literals; in the phone tests, three Lefts from 3 stop at 1.
    FMask->CursorDec(p);
    e->SetSelStart(p);
    return false;
}

bool TVorqCxMaskEditMode::PressRight()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return true;
    if (!e->ShiftOn()) {
        int p = e->SelStart();
        FMask->CursorInc(p, 1);
        e->SetSelStart(p);
        return false;
    }
    // With Shift, a one-character selection that starts at the caret (the overwrite cue) collapses
    // first, so the editor extends the selection from the caret itself.
    if (e->SelLength() == 1 && e->SelStart() == e->CursorPos())
        e->SetSelLength(0);
    return true;
}

bool TVorqCxMaskEditMode::PressDelete()
{
    if (!Edit())
        return true;
    // An empty insertion takes the deletion path of ReplaceText.
    ReplaceSelection(QString());
    return false;
}

bool TVorqCxMaskEditMode::PressBackSpace()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return true;
    const int l = e->SelLength();
    // A selection, also a single selected character in insert mode, goes as Delete does.
    if (l > 1 || (l == 1 && FMask->InsertMode()))
        return PressDelete();
    int s = e->SelStart();
    QString t = e->EditText();
    int p = s;
    FMask->CursorDec(p);
    // On the first editable place of "(123) 456-7890", caret 1, Backspace changes nothing and does
    // not beep.
    if (p >= s)
        return false; // no editable character before the caret
    FMask->DeleteText(t, p, l);
    // l is 0 here or the overwrite cue. The DELBACK check then places the caret. In the tests,
    // caret 6 of "(123) 456-7890" gives "(124) 567-890 " with the caret at 3.
    FMask->CheckDisplay(t, s, vmskchk_DELBACK);
    e->SetDisplayText(t);
    e->SetSelStart(s);
    return false;
}

bool TVorqCxMaskEditMode::PressSymbol(QChar& ASymbol)
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return true;
    // Typed rather than pasted, so a number mask takes the character the way typing does.
    ReplaceSelection(QString(ASymbol), TEntry::Typed);
    e->ClearShiftOn();
    return false;
}

bool TVorqCxMaskEditMode::ReplaceSelection(const QString& AInsText, TEntry AEntry)
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return false;
    const QString before = e->EditText();
    QString t = before;
    int s = e->SelStart();
    // ReplaceText works on a copy. The text is written back only when it changed, but the caret is
    // always set, and setting it collapses the selection.
    const bool ok = ReplaceText(t, s, e->SelLength(), AInsText, AEntry);
    if (!ok)
        BeepOnError();
    if (t != before)
        e->SetDisplayText(t);
    e->SetSelStart(s);
    return ok;
}

bool TVorqCxMaskEditMode::ReplaceText(QString& AText, int& ASelStart, int ASelLength, const QString& AInsText,
                                      TEntry AEntry)
{
    TVorqStandardMask& m = *FMask;
    if (!m.IsMasked()) {
        // No mask: a plain string replace, with the caret after the inserted text.
        AText.replace(ASelStart, ASelLength, AInsText);
        ASelStart += int(AInsText.size());
        return true;
    }
    if (AInsText.isEmpty()) {
        DeleteSelection(AText, ASelStart, ASelLength);
        return true;
    }
    if (m.MaskEdyTyp() == u'N' && AEntry == TEntry::Pasted) {
        // A pasted number takes the whole field.
        int length = ASelLength;
        // The length is copied because InsertText takes it by reference; the caller's selection
        // length is not changed.
        return m.InsertText(AText, AInsText, ASelStart, length);
    }
    return TypeCharacters(AText, ASelStart, ASelLength, AInsText);
}

void TVorqCxMaskEditMode::DeleteSelection(QString& AText, int& ASelStart, int ASelLength)
{
    TVorqStandardMask& m = *FMask;
    // Delete: on a literal it takes the next editable character.
    if (ASelLength == 0 && m.MaskEdyTyp() != u'N') {
        int next = ASelStart;
        // Outside number masks, Delete with no selection skips forward over literals. If only
        // literals remain up to the end, the caret stays where it was.
        while (next < AText.size() && MaskIsLiteralAt(m.EditMask(), next))
            ++next;
        if (next < AText.size())
            ASelStart = next;
    }
    m.DeleteText(AText, ASelStart, ASelLength);
    m.CheckDisplay(AText, ASelStart, vmskchk_DELETE);
}

bool TVorqCxMaskEditMode::TypeCharacters(QString& AText, int& ASelStart, int ASelLength, const QString& AInsText)
{
    TVorqStandardMask& m = *FMask;
    // A selection gives way when the first character that the mask takes
    // comes; the one character under the caret in overwrite mode is typed
    // over instead.
    bool pending = ASelLength > 1 || (ASelLength == 1 && m.InsertMode());
    bool ok = true;
    for (QChar ch : AInsText) {
        if (pending) {
            pending = false;
            if (!GiveWayToSelection(AText, ASelStart, ASelLength, ch))
                continue;
        }
        QChar c = ch;
        // CheckInputChar may change c and move the caret, for example past a literal. A refused
        // character such as "x" in "999" changes nothing and does not set ok to false.
        if (m.CheckInputChar(c, ASelStart)) {
            ok = m.InsertChar(AText, c, ASelStart);
            m.CheckDisplay(AText, ASelStart, vmskchkNone);
        }
        // The editor keeps the caret inside its text.
        ASelStart = qBound(0, ASelStart, int(AText.size()));
        // InsertChar fails only when there is no room. The remaining characters are then dropped,
        // so "12345678901" on the phone mask fills the field and beeps once.
        if (!ok)
            break;
    }
    return ok;
}

bool TVorqCxMaskEditMode::GiveWayToSelection(QString& AText, int& ASelStart, int ASelLength, QChar ch)
{
    TVorqStandardMask& m = *FMask;
    // Where the character goes: on a literal the engine moves on without
    // taking it, so it is asked again there.
    int at = ASelStart;
    bool accepted = false;
    // Probes on copies without touching the text. The probe stops once the character is accepted
    // or the caret did not move forward, and makes at most one round per character plus one.
    for (qsizetype step = 0; step <= AText.size(); ++step) {
        int start = at;
        QChar probe = ch;
        accepted = m.CheckInputChar(probe, start);
        if (accepted || start <= at)
            break;
        at = start;
    }
    if (!accepted) {
        // Refused, it only moves the caret, and the selection is gone.
        QChar probe = ch;
        // The real call moves the caret as typing would, and the selected text stays.
        m.CheckInputChar(probe, ASelStart);
        ASelStart = qBound(0, ASelStart, int(AText.size()));
        return false;
    }
    m.DeleteText(AText, ASelStart, ASelLength);
    int tidied = ASelStart;
    m.CheckDisplay(AText, tidied, vmskchk_DELETE);
    // The caret goes to the place the probe accepted, clamped because the deletion may have
    // shortened the text. For "123" under "999", selecting 0..2 and typing 7 gives "73 " with the
    // caret at 1.
    ASelStart = qBound(0, at, int(AText.size()));
    return true;
}

int TVorqCxMaskEditMode::ClickedCaret(int APosition) const
{
    const IVorqMaskEditHost* e = Edit();
    if (!e || !FMask->IsMasked())
        return APosition;
    // A click past the end of the entered text lands where that text ends.
    return qMin(APosition, FMask->EnteredTextEnd(e->EditText()));
}

void TVorqCxMaskEditMode::PrePasteFromClipboard()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return;
    // The length of the text about to be set (the editor sets it first).
    FSelStart = e->SelStart();
    e->SetSelStartInternal(e->SelStart());
    // Selects the text about to be pasted, starting at the caret. With a length of 3 and the caret
    // at 1, the selection is 1..4.
    e->SetSelLengthInternal(ClipboardTextLength());
}

void TVorqCxMaskEditMode::AfterPasteFromClipboard()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return;
    int s = FSelStart + ClipboardTextLength();
    const int len = int(e->EditText().size());
    // The caret is clamped to the last character, then to 0. A caret of 12 plus 3 in the
    // 14-character phone text ends at 13.
    if (s >= len)
        s = len - 1;
    if (s < 0)
        s = 0;
    e->SetSelStart(s);
}

bool ToggleInsertMode(TVorqCxMaskEditMode& AMode)
{
    TVorqStandardMask& mask = AMode.Mask();
    mask.SetInsertMode(!mask.InsertMode());
    if (IVorqMaskEditHost* e = AMode.Host()) {
        int n = 0;
        // The cue is worked out again for the new mode: in the tests one character at a digit,
        // none on a literal.
        mask.CheckDisplayLength(e->EditText(), e->SelStart(), n);
        if (e->SelLength() != n)
            e->SetSelLengthInternal(n);
    }
    return false;
}

bool IsMaskTextValid(TVorqCxMaskEditMode& AMode, QString& AText)
{
    int pos = 0;
    bool ok = AMode.Mask().IsFullValid(AText, pos);
    IVorqMaskEditProperties* props = AMode.ModeProperties();
    // IsFullValid may complete the text, for example "12.5 .2024" becomes "12.05.2024". When
    // blanks are ignored, only a text equal to the mask's formatting of an empty text passes in
    // spite of the check.
    if (!ok && props && props->IgnoreMaskBlank())
        ok = AText == AMode.GetFormattedText(QString(), true);
    return ok;
}

} // namespace vorq
