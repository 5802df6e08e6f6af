#pragma once
// The masked edit: every masked keystroke, click, clipboard operation and
// value conversion runs through a mode object that owns one input-mask
// engine. The properties carry the mask; the editor decides when the mode is
// asked.

#include "vorq_mask_edit_mode.h"
#include "vorq_text_edit.h"

#include <functional>
#include <memory>

namespace vorq {

using TVorq_cxEditMask = QString;

class TVorq_cxCustomMaskEdit;

// Makes a mode for an editor (or none) and properties.
using TVorqMaskEditModeClass = std::function<std::unique_ptr<TVorq_cxMaskEditCustomMode>(
    IVorqMaskEditHost* edit, IVorqMaskEditProperties* properties)>;

// Every character NUL, Tab, line feed, form feed, carriage return or space.
bool IsBlankMask(const QString& mask);

class TVorq_cxCustomMaskEditProperties : public TVorqCustomTextEditProperties, public IVorqMaskEditProperties {
    Q_OBJECT
public:
    explicit TVorq_cxCustomMaskEditProperties(QObject* parent = nullptr);
    ~TVorq_cxCustomMaskEditProperties() override;

    void Assign(const TVorqCustomEditProperties& source) override;

    // The effective mask: the own mask, or the data field's when it is blank.
    TVorq_cxEditMask EditMask() const;
    void SetEditMask(const TVorq_cxEditMask& value);
    bool IsMasked() const override;
    bool AlwaysShowBlanksAndLiterals() const { return FAlwaysShowBlanksAndLiterals; }
    void SetAlwaysShowBlanksAndLiterals(bool value);
    bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool value);
    bool IgnoreMaskBlank() const override { return FIgnoreMaskBlank; }
    void SetIgnoreMaskBlank(bool value);
    TVorq_cxEditMaskKind MaskKind() const { return FMaskKind; }
    void SetMaskKind(TVorq_cxEditMaskKind value);
    void SetCharCase(TEditCharCase value) override;
    bool BeepOnError() const override { return TVorqCustomEditProperties::BeepOnError(); }
    // The mode's empty text, as the editor last stored it.
    QString EmptyString() const { return FEmptyString; }
    void SetEmptyString(const QString& value) { FEmptyString = value; }

    // Raises "Nie znany rodzaj EditMask" for an unknown kind.
    virtual TVorqMaskEditModeClass ModeClassFor(TVorq_cxEditMaskKind kind) const;
    // A mode without an editor; NewCompiledMode is null when not masked.
    std::unique_ptr<TVorq_cxMaskEditCustomMode> NewMode();
    std::unique_ptr<TVorq_cxMaskEditCustomMode> NewCompiledMode();

    bool IsEditValueValid(Variant& editValue, bool editFocused) const override;
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;
    QString PrepareDisplayValue(const Variant& value, bool focused) const override;
    void ValidateDisplayValue(Variant& displayValue, QString& errorText, bool& error, TVorqCustomEdit* edit) override;
    bool UseLookupData() const override;
    bool IsDisplayFormatting() const override;

protected:
    void DoChanged() override;
    void MaxLengthChanged() override;
    // The mode that checks a display value for the given editor.
    TVorq_cxMaskEditCustomMode* ValidationMode(TVorqCustomEdit* edit);

private:
    void AlignByEditType(QChar letter, const QString& param);

    bool FAlwaysShowBlanksAndLiterals = false;
    bool FCaseInsensitive = true;
    TVorq_cxEditMask FEditMask;
    QString FEmptyString;
    bool FIgnoreMaskBlank = false;
    TVorq_cxEditMaskKind FMaskKind = TVorq_cxEditMaskKind::vorq_emkStandard;
    bool FMaxLengthSetting = false;
    std::unique_ptr<TVorq_cxMaskEditCustomMode> FTempMode;
};

// Validation through the engine.
class TCustomVorqCxMaskEditProperties : public TVorq_cxCustomMaskEditProperties {
    Q_OBJECT
public:
    using TVorq_cxCustomMaskEditProperties::TVorq_cxCustomMaskEditProperties;
    void ValidateDisplayValue(Variant& displayValue, QString& errorText, bool& error, TVorqCustomEdit* edit) override;
};

// The published properties class; registered as "VorqMaskEdit|Vorq Edit.".
class TVorqCxMaskEditProperties : public TCustomVorqCxMaskEditProperties {
    Q_OBJECT
public:
    using TCustomVorqCxMaskEditProperties::TCustomVorqCxMaskEditProperties;
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    TVorqCustomEdit* CreateEditor(QWidget* parent) const override;
};

class TVorq_cxCustomMaskEdit : public TVorqCustomTextEdit, public IVorqMaskEditHost {
    Q_OBJECT
public:
    ~TVorq_cxCustomMaskEdit() override;

    TVorqCxMaskEditProperties* Properties() const;
    TVorqCxMaskEditProperties* ActiveProperties() const override { return Properties(); }
    TVorq_cxMaskEditCustomMode* Mode() const { return FMode.get(); }
    bool IsMasked() const;

    QString Text() const override;
    void SetText(const QString& value) override;
    QString EditText() const override;
    void SetEditText(const QString& value);
    // Passes the current text again as the display value.
    virtual void ReapplyText();
    QString MaskEmptyText() const;

    void CutToClipboard() override;
    void PasteFromClipboard() override;
    void ClearSelection() override;
    void SetSelText(const QString& value) override;

    // Host of the mode.
    int SelStart() const override { return TVorqCustomTextEdit::SelStart(); }
    int SelLength() const override { return TVorqCustomTextEdit::SelLength(); }
    void SetSelStart(int value) override { TVorqCustomTextEdit::SetSelStart(value); }
    void SetSelLength(int value) override { TVorqCustomTextEdit::SetSelLength(value); }
    int CursorPos() const override { return TVorqCustomTextEdit::CursorPos(); }
    void SetSelStartInternal(int value) override;
    void SetSelLengthInternal(int value) override;
    void SetDisplayText(const QString& text) override;
    bool ShiftOn() const override { return FShiftOn; }
    void ClearShiftOn() override { FShiftOn = false; }
    void Beep() override { VorqBeep(); }
    bool WindowExists() const override { return true; }
    bool IsLive() const override { return !IsDestroying(); }
    bool Focused() const override { return TVorqCustomTextEdit::Focused(); }
    bool ModifiedAfterEnter() const override { return TVorqCustomTextEdit::ModifiedAfterEnter(); }
    Variant EditValue() const override { return TVorqCustomTextEdit::EditValue(); }
    void SetEditValue(const Variant& value) override { TVorqCustomTextEdit::SetEditValue(value); }
    QString ClipboardText() const override;

    void HandleLeftButtonDown() override;
    void HandleLeftButtonPlaced() override;
    int ClickedCaret(int position) const override;
    void HandleLeftButtonDrag() override;
    void HandleDoubleClick() override;
    void HandleInputMethodCommit(const QString& commit) override;

protected:
    TVorq_cxCustomMaskEdit(std::unique_ptr<TVorqCxMaskEditProperties> properties, QWidget* parent);

    void PropertiesChanged() override;
    void SynchronizeDisplayValue() override;
    void PrepareEditValue(const Variant& displayValue, Variant& editValue, bool editFocused) override;
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    bool KeyPress(QChar& key) override;
    bool HandleStandardBinding(QKeyEvent* event) override;
    bool RoutesTextChanges() const override { return IsMasked(); }
    void InsertUserText(const QString& text) override;
    void InnerTextChanged() override;
    QString GuardedText() const override;

    void UserActionBegan() override;
    void UserActionEnded() override;

    // Sends a key to the editor itself; its events are not raised for it.
    void SendInternalKeyDown(int key, Qt::KeyboardModifiers shift);
    void SendInternalKeyPress(QChar key);
    void SetModeText(const QString& text);
    // The standard mode, or null.
    TVorqCxMaskEditMode* StandardMode() const;

private:
    void InnerSelectionChanged();
    // Stores the text of a paste or SelText as the edit value, as a user edit.
    void StoreUserEdit(int selStart);
    // Ctrl+Z and Ctrl+Y: the text and selection from one list, the current
    // ones onto the other.
    struct TEditState {
        QString Text;
        int SelStart = 0;
        int SelLength = 0;
    };
    void StepHistory(QList<TEditState>& from, QList<TEditState>& to);
    // A text shown for a value: formatted while focused or showing blanks.
    QString ShownText(const QString& value) const;

    bool FInternalTextSelection = false;
    std::unique_ptr<TVorq_cxMaskEditCustomMode> FMode;
    bool FShiftOn = false;
    QString FText;
    TEditCharCase FModeCharCase = TEditCharCase::ecNormal;
    TVorqEditEchoMode FModeEchoMode = TVorqEditEchoMode::eemNormal;
    // Undo and redo of user edits under a mask; a text set by code ends both.
    QList<TEditState> FUndo;
    QList<TEditState> FRedo;
    TEditState FBeforeAction;
    bool FHistoryStepped = false;
};

// Typed access to the value.
class TVorqCustomMaskEdit : public TVorq_cxCustomMaskEdit {
    Q_OBJECT
public:
    TDateTime AsDate() const;
    void SetAsDate(TDateTime value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    TDateTime AsTime() const;
    void SetAsTime(TDateTime value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    int AsInteger() const;
    void SetAsInteger(int value);
    double AsFloat() const;
    void SetAsFloat(double value);
    QString AsString() const;
    void SetAsString(const QString& value);
    QString AsTrimString() const;
    void SetAsTrimString(const QString& value);
    QString Maska() const;
    void SetMaska(const QString& value);
    bool IsEmptyValue() const;

    Variant EditingValue() const override;

protected:
    using TVorq_cxCustomMaskEdit::TVorq_cxCustomMaskEdit;

private:
    // Formats and assigns; a failure beeps (BeepOnError) instead of raising.
    void WriteTyped(const std::function<QString()>& text);
};

class TVorqCxMaskEdit : public TVorqCustomMaskEdit {
    Q_OBJECT
public:
    explicit TVorqCxMaskEdit(QWidget* parent = nullptr);

    // Spelling is offered only without a mask.
    bool SupportsSpelling() const;

protected:
    TVorqCxMaskEdit(std::unique_ptr<TVorqCxMaskEditProperties> properties, QWidget* parent);
};

} // namespace vorq
