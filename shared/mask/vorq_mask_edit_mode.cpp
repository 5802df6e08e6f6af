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
    if (FEdit->ModifiedAfterEnter()) {
        v = GetFormattedText(FEdit->EditText(), true);
    } else if (IVorqMaskEditProperties* props = ModeProperties()) {
        v = props->PrepareDisplayValue(FEdit->EditValue(), FEdit->Focused());
    } else {
        return;
    }
    FEdit->SetDisplayText(v);
}

void TVorq_cxMaskEditCustomMode::BeepOnError() const
{
    IVorqMaskEditProperties* props = ModeProperties();
    if (FEdit && props && props->BeepOnError())
        FEdit->Beep();
}

bool TVorq_cxMaskEditCustomMode::HasLiveEdit() const
{
    return FEdit && FEdit->IsLive();
}

IVorqMaskEditProperties* TVorq_cxMaskEditCustomMode::ModeProperties() const
{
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
    return Edit()->SelStart() <= f && (Edit()->SelLength() <= 1 || Edit()->CursorPos() == Edit()->SelStart());
}

bool TVorqCxMaskEditMode::IsCursorEnd() const
{
    return Edit() && Edit()->SelStart() == Edit()->EditText().size();
}

bool TVorqCxMaskEditMode::IsFullValidText(const QString&) const
{
    return true;
}

void TVorqCxMaskEditMode::LMouseDown()
{
    IVorqMaskEditHost* e = Edit();
    IVorqMaskEditProperties* props = ModeProperties();
    if (!e || !e->WindowExists() || !props || !props->IsMasked())
        return;
    const int len = e->SelLength();
    if (!((!FMask->InsertMode() && len <= 1) || (FMask->InsertMode() && len == 0)))
        return;
    int n = 0;
    FMask->CheckDisplayLength(e->EditText(), e->SelStart(), n);
    if (len != n)
        e->SetSelLengthInternal(n);
}

void TVorqCxMaskEditMode::SetText(const QString&)
{
    LMouseDown();
}

void TVorqCxMaskEditMode::SynchronizeEditValue()
{
    TVorq_cxMaskEditCustomMode::SynchronizeEditValue();
    LMouseDown();
}

void TVorqCxMaskEditMode::UpdateEditValue()
{
    if (!FNeedUpdateEditValue || !Edit())
        return;
    Edit()->SetEditValue(Variant(FMask->EmptyString()));
    FNeedUpdateEditValue = false;
}

bool TVorqCxMaskEditMode::PressHome()
{
    IVorqMaskEditHost* e = Edit();
    if (!e || e->ShiftOn())
        return true;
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
    if (e->SelLength() == 1 && e->SelStart() == e->CursorPos())
        e->SetSelLength(0);
    return true;
}

bool TVorqCxMaskEditMode::PressDelete()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return true;
    int s = e->SelStart();
    const int l = e->SelLength();
    QString t = e->EditText();
    FMask->DeleteText(t, s, l);
    FMask->CheckDisplay(t, s, vmskchk_DELETE);
    e->SetDisplayText(t);
    e->SetSelStart(s);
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
    if (p >= s)
        return false; // no editable character before the caret
    FMask->DeleteText(t, p, l);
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
    int s = e->SelStart();
    const int l = e->SelLength();
    QString t = e->EditText();
    if (FMask->CheckInputChar(ASymbol, s)) {
        if (l > 1 || (FMask->InsertMode() && l == 1))
            FMask->DeleteText(t, s, l);
        if (!FMask->InsertChar(t, ASymbol, s))
            BeepOnError();
        FMask->CheckDisplay(t, s, vmskchkNone);
        e->SetDisplayText(t);
    }
    e->SetSelStart(s);
    e->ClearShiftOn();
    return false;
}

bool TVorqCxMaskEditMode::PasteText(const QString& AText)
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return false;
    int s = e->SelStart();
    int l = e->SelLength();
    QString t = e->EditText();
    if (l > 0)
        FMask->DeleteText(t, s, l);
    const bool ok = FMask->InsertText(t, AText, s, l);
    if (!ok)
        BeepOnError();
    e->SetDisplayText(t);
    e->SetSelStart(s);
    return ok;
}

void TVorqCxMaskEditMode::PrePasteFromClipboard()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return;
    FSelStart = e->SelStart();
    e->SetSelStartInternal(e->SelStart());
    e->SetSelLengthInternal(int(e->ClipboardText().size()));
}

void TVorqCxMaskEditMode::AfterPasteFromClipboard()
{
    IVorqMaskEditHost* e = Edit();
    if (!e)
        return;
    int s = FSelStart + int(e->ClipboardText().size());
    const int len = int(e->EditText().size());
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
    if (!ok && props && props->IgnoreMaskBlank())
        ok = AText == AMode.GetFormattedText(QString(), true);
    return ok;
}

} // namespace vorq
