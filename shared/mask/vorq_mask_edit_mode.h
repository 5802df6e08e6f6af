#pragma once
// The mode between a masked editor and the input-mask engine: it applies the
// engine's answers to the editor's text, selection and caret.

#include "variant.h"
#include "vorq_standard_mask.h"

#include <QString>

#include <memory>

namespace vorq {

enum class TVorq_cxEditMaskKind : int { vorq_emkStandard = 0 };

// What a mode asks of the editor's properties.
class IVorqMaskEditProperties {
public:
    virtual ~IVorqMaskEditProperties() = default;
    virtual bool IsMasked() const = 0;
    virtual bool BeepOnError() const = 0;
    virtual bool IgnoreMaskBlank() const = 0;
    // The edit value as the editor shows it (with or without the focus).
    virtual QString PrepareDisplayValue(const Variant& value, bool focused) const = 0;
};

// What a mode uses of its editor. Positions are text indexes; the host clamps
// every caret it is given to [0, length of the text].
class IVorqMaskEditHost {
public:
    virtual ~IVorqMaskEditHost() = default;
    virtual QString EditText() const = 0;
    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    // Moves the caret and collapses the selection.
    virtual void SetSelStart(int value) = 0;
    virtual void SetSelLength(int value) = 0;
    // The end of the selection where the caret blinks.
    virtual int CursorPos() const = 0;
    // Selection changes that bypass the editor's own reaction to them.
    virtual void SetSelStartInternal(int value) = 0;
    virtual void SetSelLengthInternal(int value) = 0;
    // Puts a text into the inner editor without assigning the edit value.
    virtual void SetDisplayText(const QString& text) = 0;
    // Shift was down with the key being handled; the mode clears it.
    virtual bool ShiftOn() const = 0;
    virtual void ClearShiftOn() = 0;
    // The default system beep.
    virtual void Beep() = 0;
    virtual bool WindowExists() const = 0;
    // The editor is alive (not being destroyed) and has its inner editor.
    virtual bool IsLive() const = 0;
    virtual bool Focused() const = 0;
    virtual bool ModifiedAfterEnter() const = 0;
    virtual Variant EditValue() const = 0;
    virtual void SetEditValue(const Variant& value) = 0;
    virtual QString ClipboardText() const = 0;
    virtual IVorqMaskEditProperties* ActiveProperties() const = 0;
};

// The operations an editor and its properties call on a mode.
class TVorq_cxMaskEditCustomMode {
public:
    // AEdit none: the temporary mode of a properties object.
    TVorq_cxMaskEditCustomMode(IVorqMaskEditHost* AEdit, IVorqMaskEditProperties* AProperties);
    virtual ~TVorq_cxMaskEditCustomMode() = default;
    TVorq_cxMaskEditCustomMode(const TVorq_cxMaskEditCustomMode&) = delete;
    TVorq_cxMaskEditCustomMode& operator=(const TVorq_cxMaskEditCustomMode&) = delete;

    virtual TVorq_cxEditMaskKind ModeMaskKind() const { return TVorq_cxEditMaskKind::vorq_emkStandard; }
    virtual void AfterPasteFromClipboard() = 0;
    virtual void Compile(const QString& AMask) = 0;
    virtual QString GetEmptyString() const = 0;
    virtual QString GetFormattedText(const QString& AText, bool AMatchForBlanksAndLiterals) const = 0;
    virtual void GotoEnd() = 0;
    virtual bool IsCursorBegin() const = 0;
    virtual bool IsCursorEnd() const = 0;
    virtual bool IsFullValidText(const QString& AText) const = 0;
    virtual void LMouseDown() = 0;
    virtual void PrePasteFromClipboard() = 0;
    virtual bool PressBackSpace() = 0;
    virtual bool PressDelete() = 0;
    virtual bool PressEnd() = 0;
    virtual bool PressHome() = 0;
    virtual bool PressLeft() = 0;
    virtual bool PressRight() = 0;
    virtual bool PressSymbol(QChar& ASymbol) = 0;
    virtual void SetText(const QString& AText) = 0;
    virtual void SynchronizeEditValue();
    virtual void UpdateEditValue() = 0;
    virtual QString GetUpdatedText(const QString& AText, bool AMatchForBlanksAndLiterals) const = 0;

    int ClipboardTextLength() const { return FClipboardTextLength; }
    void SetClipboardTextLength(int value) { FClipboardTextLength = value; }
    const QString& EditMask() const { return FEditMask; }

    void BeepOnError() const;
    bool HasLiveEdit() const;
    IVorqMaskEditProperties* ModeProperties() const;
    IVorqMaskEditHost* Host() const { return FEdit; }

protected:
    IVorqMaskEditHost* Edit() const { return FEdit; }

    QString FEditMask;
    bool FNeedUpdateEditValue = false;

private:
    IVorqMaskEditProperties* FProperties = nullptr;
    int FClipboardTextLength = 0;
    IVorqMaskEditHost* FEdit = nullptr;
};

// The standard mode: one engine object.
class TVorqCxMaskEditMode : public TVorq_cxMaskEditCustomMode {
public:
    TVorqCxMaskEditMode(IVorqMaskEditHost* AEdit, IVorqMaskEditProperties* AProperties, const RegionalSettings& rs);

    void AfterPasteFromClipboard() override;
    void Compile(const QString& AMask) override;
    QString GetEmptyString() const override;
    QString GetFormattedText(const QString& AText, bool AMatchForBlanksAndLiterals) const override;
    void GotoEnd() override;
    bool IsCursorBegin() const override;
    bool IsCursorEnd() const override;
    bool IsFullValidText(const QString& AText) const override;
    void LMouseDown() override;
    void PrePasteFromClipboard() override;
    bool PressBackSpace() override;
    bool PressDelete() override;
    bool PressEnd() override;
    bool PressHome() override;
    bool PressLeft() override;
    bool PressRight() override;
    bool PressSymbol(QChar& ASymbol) override;
    void SetText(const QString& AText) override;
    void SynchronizeEditValue() override;
    void UpdateEditValue() override;
    QString GetUpdatedText(const QString& AText, bool AMatchForBlanksAndLiterals) const override;

    // The one edit of the text that typing, a paste, SelText and a cut make:
    // the selection gives way to AInsText, each character put where typing
    // puts it (an empty text deletes the selection, or the character at the
    // caret). False when a character did not fit; then the mode beeps.
    // A typed character takes a number's place as typing does; a pasted or
    // dropped text, whatever its length, is read as a number that takes the field.
    enum class TEntry { Typed, Pasted };
    bool ReplaceSelection(const QString& AInsText, TEntry AEntry = TEntry::Pasted);
    // The same on a text and selection of the caller's; the caret is left in ASelStart.
    bool ReplaceText(QString& AText, int& ASelStart, int ASelLength, const QString& AInsText,
                     TEntry AEntry = TEntry::Pasted);

    // The caret a click (or a drop) at APosition of the editor's text gives:
    // past the entered text, where that text ends, as a plain line edit puts
    // the caret at the end of its text.
    int ClickedCaret(int APosition) const;

    QChar GetBlank() const { return FMask->Blank(); }
    TVorqStandardMask& Mask() { return *FMask; }
    const TVorqStandardMask& Mask() const { return *FMask; }

private:
    // The steps of ReplaceText: a deletion; characters typed one by one; the
    // selection giving way to the first character the mask takes (false:
    // the mask refused it, and the caret only moved).
    void DeleteSelection(QString& AText, int& ASelStart, int ASelLength);
    bool TypeCharacters(QString& AText, int& ASelStart, int ASelLength, const QString& AInsText);
    bool GiveWayToSelection(QString& AText, int& ASelStart, int ASelLength, QChar ch);

    std::unique_ptr<TVorqStandardMask> FMask;
    int FSelStart = 0;
};

// The Insert key: flips insert and overwrite; always false (the editor drops the key).
bool ToggleInsertMode(TVorqCxMaskEditMode& AMode);
// Whether a masked text is complete and valid; may complete the text.
bool IsMaskTextValid(TVorqCxMaskEditMode& AMode, QString& AText);

} // namespace vorq
