/*
 * Implements the masked text edit. The properties hold the mask kind, the mask text and the
 * masking flags, and they build a mode object that compiles the mask and formats text for display
 * and validation. The edit keeps its own standard mode (FMode) and FText, which is the mode's
 * unformatted view of the inner text. Keys, mouse, input method, clipboard and undo go through the
 * mode when a mask is active and fall back to the base text edit otherwise. Typed accessors read
 * and write through AsString, which removes or applies mask literals. Reads throw EVorqError on
 * text that cannot be read, while failed writes are only logged and beep.
 */
#include "vorq_cx_mask_edit.h"

#include "vorq_edit_registry.h"
#include "vorq_error.h"

#include "vorq_edit_log_p.h"
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vorq {

namespace {

// The registration runs during static initialization, under the class name and the given text.
const TVorqEditPropertiesRegistration<TVorqCxMaskEditProperties> MaskEditRegistration(
    QStringLiteral("TVorqCxMaskEditProperties"), QStringLiteral("VorqMaskEdit|Vorq Edit."));

// A null or empty variant gives an empty string instead of its AsText.
QString ValueText(const Variant& value)
{
    return value.IsNullOrEmpty() ? QString() : value.AsText();
}

} // namespace

// A blank mask contains only NUL, tab, LF, FF, CR or space characters. An empty mask and "  " are
// both blank, which means no mask.
bool IsBlankMask(const QString& mask)
{
    for (QChar c : mask)
        if (c != QChar(0) && c != u'\t' && c != u'\n' && c != u'\f' && c != u'\r' && c != u' ')
            return false;
    return true;
}

// ---- TVorq_cxCustomMaskEditProperties

TVorq_cxCustomMaskEditProperties::TVorq_cxCustomMaskEditProperties(QObject* parent)
    : TVorqCustomTextEditProperties(parent)
{
    // Masked properties validate on Enter by default.
    SetValidateOnEnter(true);
}

TVorq_cxCustomMaskEditProperties::~TVorq_cxCustomMaskEditProperties() = default;

TVorq_cxEditMask TVorq_cxCustomMaskEditProperties::EditMask() const
{
    // A stored mask is used unless the kind is standard and the stored mask is blank. In that case
    // the default provider's mask applies, or an empty one when there is no provider.
    if (FMaskKind != TVorq_cxEditMaskKind::vorq_emkStandard || !IsBlankMask(FEditMask))
        return FEditMask;
    return DefaultValuesProvider() ? DefaultValuesProvider()->DefaultEditMask() : QString();
}

bool TVorq_cxCustomMaskEditProperties::IsMasked() const
{
    return !IsBlankMask(EditMask());
}

void TVorq_cxCustomMaskEditProperties::SetEditMask(const TVorq_cxEditMask& value)
{
    // A value equal to the effective mask is stored without compiling it or calling Changed.
    if (value == EditMask()) {
        FEditMask = value;
        return;
    }
    const std::unique_ptr<TVorq_cxMaskEditCustomMode> mode = NewMode();
    // Compile runs before FEditMask is assigned, so if Compile throws, the old mask stays in
    // place.
    mode->Compile(value);
    const TVorqEditPropertiesUpdate update(*this);
    FEditMask = value;
    // Only a standard mode has an edit type; its letter and parameter set the alignment.
    if (const auto* standard = dynamic_cast<const TVorqCxMaskEditMode*>(mode.get()))
        AlignByEditType(standard->Mask().MaskEdyTyp(), standard->Mask().MaskEdyParam());
    Changed();
}

void TVorq_cxCustomMaskEditProperties::AlignByEditType(QChar letter, const QString& param)
{
    // A parameter that contains 'f' leaves the alignment untouched.
    if (param.contains(u'f'))
        return;
    // Type 'N' is right-justified and also stays right-justified during editing. Any other type is
    // left-aligned while editing and otherwise uses the provider's default alignment.
    if (letter == u'N') {
        SetUseLeftAlignmentOnEditing(false);
        SetAlignmentHorz(TVorqAlignmentHorz::taRightJustify);
        return;
    }
    SetUseLeftAlignmentOnEditing(true);
    if (DefaultValuesProvider())
        SetAlignmentHorz(DefaultValuesProvider()->DefaultAlignmentHorz());
}

void TVorq_cxCustomMaskEditProperties::SetAlwaysShowBlanksAndLiterals(bool value)
{
    if (FAlwaysShowBlanksAndLiterals != value) {
        FAlwaysShowBlanksAndLiterals = value;
        Changed();
    }
}

void TVorq_cxCustomMaskEditProperties::SetCaseInsensitive(bool value)
{
    // With any CharCase other than normal, case-insensitivity is forced on. Changed fires even
    // when the value is unchanged.
    FCaseInsensitive = CharCase() != TEditCharCase::ecNormal ? true : value;
    Changed();
}

void TVorq_cxCustomMaskEditProperties::SetIgnoreMaskBlank(bool value)
{
    if (FIgnoreMaskBlank != value) {
        FIgnoreMaskBlank = value;
        Changed();
    }
}

void TVorq_cxCustomMaskEditProperties::SetMaskKind(TVorq_cxEditMaskKind value)
{
    if (FMaskKind != value) {
        FMaskKind = value;
        Changed();
    }
}

void TVorq_cxCustomMaskEditProperties::SetCharCase(TEditCharCase value)
{
    // Set before the base SetCharCase, so any notification it sends already sees the forced flag.
    if (value != TEditCharCase::ecNormal)
        FCaseInsensitive = true;
    TVorqCustomTextEditProperties::SetCharCase(value);
}

TVorqMaskEditModeClass TVorq_cxCustomMaskEditProperties::ModeClassFor(TVorq_cxEditMaskKind kind) const
{
    // Only the standard kind has a mode; every other kind throws EVorqError.
    if (kind != TVorq_cxEditMaskKind::vorq_emkStandard)
        throw EVorqError(QStringLiteral("Nie znany rodzaj EditMask"));
    // Returns a factory. Each mode it makes takes the regional settings that are current when it
    // is created.
    return [](IVorqMaskEditHost* edit, IVorqMaskEditProperties* properties) {
        return std::unique_ptr<TVorq_cxMaskEditCustomMode>(
            new TVorqCxMaskEditMode(edit, properties, RegionalSettings::Current()));
    };
}

std::unique_ptr<TVorq_cxMaskEditCustomMode> TVorq_cxCustomMaskEditProperties::NewMode()
{
    // A null host gives a mode that belongs to the properties alone, used for compiling and
    // formatting outside any editor.
    return ModeClassFor(FMaskKind)(nullptr, this);
}

std::unique_ptr<TVorq_cxMaskEditCustomMode> TVorq_cxCustomMaskEditProperties::NewCompiledMode()
{
    // Null when there is no mask; callers must check for it.
    if (!IsMasked())
        return nullptr;
    std::unique_ptr<TVorq_cxMaskEditCustomMode> mode = NewMode();
    mode->Compile(EditMask());
    return mode;
}

void TVorq_cxCustomMaskEditProperties::MaxLengthChanged()
{
    // Under a mask, any non-zero MaxLength is reset to 0. FMaxLengthSetting stops the nested call
    // that would follow if SetMaxLength reported back here, and the guard clears the flag even
    // when an exception is thrown.
    if (!IsMasked() || FMaxLengthSetting || MaxLength() == 0)
        return;
    FMaxLengthSetting = true;
    const auto done = qScopeGuard([this] { FMaxLengthSetting = false; });
    const TVorqEditPropertiesUpdate update(*this);
    SetMaxLength(0);
}

bool TVorq_cxCustomMaskEditProperties::UseLookupData() const
{
    // Lookup data does not apply while a mask is active.
    return !IsMasked() && TVorqCustomTextEditProperties::UseLookupData();
}

bool TVorq_cxCustomMaskEditProperties::IsDisplayFormatting() const
{
    return !IsMasked() && TVorqCustomTextEditProperties::IsDisplayFormatting();
}

bool TVorq_cxCustomMaskEditProperties::IsEditValueValid(Variant& editValue, bool editFocused) const
{
    // With a mask this check always passes; the mask itself is checked in ValidateDisplayValue.
    return IsMasked() || TVorqCustomTextEditProperties::IsEditValueValid(editValue, editFocused);
}

void TVorq_cxCustomMaskEditProperties::Assign(const TVorqCustomEditProperties& source)
{
    const auto* masked = qobject_cast<const TVorq_cxCustomMaskEditProperties*>(&source);
    // Assigning from itself, or from a source without a mask, copies only the base properties.
    if (!masked || masked == this) {
        TVorqCustomTextEditProperties::Assign(source);
        return;
    }
    const TVorqEditPropertiesUpdate update(*this);
    TVorqCustomTextEditProperties::Assign(source);
    // The kind is set before the mask, because SetEditMask compiles with a mode built for the
    // current FMaskKind.
    SetMaskKind(masked->FMaskKind);
    // The source's effective mask is copied, so a default mask becomes an explicit mask here.
    SetEditMask(masked->EditMask());
    SetCaseInsensitive(masked->FCaseInsensitive);
    // Written directly without a check; the Changed call below covers it.
    FIgnoreMaskBlank = masked->FIgnoreMaskBlank;
    SetAlwaysShowBlanksAndLiterals(masked->FAlwaysShowBlanksAndLiterals);
    Changed();
}

void TVorq_cxCustomMaskEditProperties::DoChanged()
{
    // Any change drops the cached mode, so the next display or validation compiles it again.
    FTempMode.reset();
    TVorqCustomTextEditProperties::DoChanged();
}

void TVorq_cxCustomMaskEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                           bool editFocused)
{
    // Without a mask, or unfocused with a default display format defined, the base formatting
    // applies.
    if (!IsMasked() ||
        (!editFocused && DefaultValuesProvider() && DefaultValuesProvider()->DefaultDisplayFormatDefined())) {
        TVorqCustomTextEditProperties::PrepareDisplayValue(editValue, displayValue, editFocused);
        return;
    }
    const QString s = ValueText(editValue);
    bool standard = dynamic_cast<TVorqCxMaskEditMode*>(FTempMode.get()) != nullptr;
    // The cache is rebuilt when it is missing, when the kind or the cached mode is not standard,
    // or when its mask differs from the current one.
    if (!FTempMode || FMaskKind != TVorq_cxEditMaskKind::vorq_emkStandard || !standard ||
        FTempMode->EditMask() != EditMask()) {
        FTempMode = NewCompiledMode();
        standard = dynamic_cast<TVorqCxMaskEditMode*>(FTempMode.get()) != nullptr;
    }
    if (!FTempMode) {
        displayValue = Variant(s);
        return;
    }
    // Focused, non-standard, or always-show-blanks gives the formatted text with blanks and
    // literals; otherwise the updated text is shown.
    displayValue =
        Variant(editFocused || !standard || FAlwaysShowBlanksAndLiterals ? FTempMode->GetFormattedText(s, false)
                                                                         : FTempMode->GetUpdatedText(s, false));
}

QString TVorq_cxCustomMaskEditProperties::PrepareDisplayValue(const Variant& value, bool focused) const
{
    Variant display;
    // The const_cast reuses the non-const overload, which may refresh FTempMode.
    const_cast<TVorq_cxCustomMaskEditProperties*>(this)->PrepareDisplayValue(value, display, focused);
    return ValueText(display);
}

TVorq_cxMaskEditCustomMode* TVorq_cxCustomMaskEditProperties::ValidationMode(TVorqCustomEdit* edit)
{
    // The editor's own mode is preferred because it holds the live text state; otherwise the
    // cached temporary mode is used, compiled again if its mask no longer matches.
    if (auto* masked = qobject_cast<TVorq_cxCustomMaskEdit*>(edit); masked && masked->Mode())
        return masked->Mode();
    if (!FTempMode || FTempMode->EditMask() != EditMask())
        FTempMode = NewCompiledMode();
    return FTempMode.get();
}

void TVorq_cxCustomMaskEditProperties::ValidateDisplayValue(Variant& displayValue, QString& errorText, bool& error,
                                                            TVorqCustomEdit* edit)
{
    // An error that is already set is kept. Otherwise the text must be fully valid for the mask.
    if (!error && IsMasked())
        if (TVorq_cxMaskEditCustomMode* mode = ValidationMode(edit))
            error = !mode->IsFullValidText(ValueText(displayValue));
    TVorqCustomTextEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

// ---- TCustomVorqCxMaskEditProperties

void TCustomVorqCxMaskEditProperties::ValidateDisplayValue(Variant& displayValue, QString& errorText, bool& error,
                                                           TVorqCustomEdit* edit)
{
    if (!error) {
        if (!IsMasked()) {
            error = false;
        } else if (auto* mode = dynamic_cast<TVorqCxMaskEditMode*>(ValidationMode(edit))) {
            QString s = ValueText(displayValue);
            // s is passed by reference. On success displayValue takes s as the check left it; on
            // failure the mask's error text is used.
            const bool ok = IsMaskTextValid(*mode, s);
            error = !ok;
            if (!ok)
                errorText = mode->Mask().ValidateErrorText();
            else
                displayValue = Variant(s);
        }
    }
    // The base check still runs, but it adds the full-text test only when no error has been found
    // yet.
    TVorq_cxCustomMaskEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

// ---- TVorqCxMaskEditProperties

std::unique_ptr<TVorqCustomEditProperties> TVorqCxMaskEditProperties::CreateInstance() const
{
    return std::make_unique<TVorqCxMaskEditProperties>();
}

TVorqCustomEdit* TVorqCxMaskEditProperties::CreateEditor(QWidget* parent) const
{
    auto* edit = new TVorqCxMaskEdit(parent);
    // The new editor copies every property of this object.
    edit->Properties()->Assign(*this);
    return edit;
}

// ---- TVorq_cxCustomMaskEdit

TVorq_cxCustomMaskEdit::TVorq_cxCustomMaskEdit(std::unique_ptr<TVorqCxMaskEditProperties> properties, QWidget* parent)
    : TVorqCustomTextEdit(std::move(properties), parent)
{
    // The editor's mode is always standard and is hosted by this edit, whatever FMaskKind says.
    FMode = Properties()->ModeClassFor(TVorq_cxEditMaskKind::vorq_emkStandard)(this, Properties());
    FShiftOn = false;
    // The empty string becomes the mode's empty text, or stays empty when there is no mask.
    Properties()->SetEmptyString(MaskEmptyText());
    // Both selection changes and caret moves go through InnerSelectionChanged.
    connect(InnerEdit(), &QLineEdit::selectionChanged, this, &TVorq_cxCustomMaskEdit::InnerSelectionChanged);
    connect(InnerEdit(), &QLineEdit::cursorPositionChanged, this, &TVorq_cxCustomMaskEdit::InnerSelectionChanged);
    // Compiles the initial mask, because PropertiesChanged compares FMode's mask with the
    // properties' mask.
    PropertiesChanged();
}

TVorq_cxCustomMaskEdit::~TVorq_cxCustomMaskEdit()
{
    // The inner editor is disconnected before FMode is reset, so its signals cannot reach a
    // destroyed mode during teardown.
    InnerEdit()->disconnect(this);
    FMode.reset();
}

TVorqCxMaskEditProperties* TVorq_cxCustomMaskEdit::Properties() const
{
    return static_cast<TVorqCxMaskEditProperties*>(TVorqCustomTextEdit::Properties());
}

bool TVorq_cxCustomMaskEdit::IsMasked() const
{
    return FMode && ActiveProperties()->IsMasked();
}

TVorqCxMaskEditMode* TVorq_cxCustomMaskEdit::StandardMode() const
{
    return dynamic_cast<TVorqCxMaskEditMode*>(FMode.get());
}

QString TVorq_cxCustomMaskEdit::MaskEmptyText() const
{
    return IsMasked() ? FMode->GetEmptyString() : QString();
}

QString TVorq_cxCustomMaskEdit::Text() const
{
    // Under a mask, FText is the mode's updated text, refreshed in InnerTextChanged.
    return IsMasked() ? FText : TVorqCustomTextEdit::Text();
}

void TVorq_cxCustomMaskEdit::SetText(const QString& value)
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::SetText(value);
        return;
    }
    // Refused as a paste of it is: the old value stays.
    if (const TVorqCxMaskEditMode* mode = StandardMode(); mode && !mode->Mask().ReadsAsValue(value)) {
        qCWarning(lcVorqEdit) << "text set by code refused: it holds no number that fits the mask";
        FMode->BeepOnError();
        return;
    }
    // The base SetEditValue writes the inner text, and FText, refreshed from that text, becomes
    // the stored value.
    TVorqCustomTextEdit::SetEditValue(Variant(value));
    StoreEditValue(Variant(FText));
}

QString TVorq_cxCustomMaskEdit::EditText() const
{
    return InnerEdit()->text();
}

QString TVorq_cxCustomMaskEdit::ShownText(const QString& value) const
{
    // Uses the same formatted-or-updated rule as the properties' PrepareDisplayValue, but with
    // this editor's mode.
    const bool formatted = Focused() || !StandardMode() || ActiveProperties()->AlwaysShowBlanksAndLiterals();
    return formatted ? FMode->GetFormattedText(value, true) : FMode->GetUpdatedText(value, true);
}

void TVorq_cxCustomMaskEdit::SetEditText(const QString& value)
{
    if (!IsMasked()) {
        SetInnerText(value);
        StoreEditValue(Variant(value));
        return;
    }
    SetInnerText(ShownText(value));
    StoreEditValue(Variant(FText));
}

void TVorq_cxCustomMaskEdit::ReapplyText()
{
    // Writes the current text back through the base SetEditValue, which formats it again.
    TVorqCustomTextEdit::SetEditValue(Variant(Text()));
}

void TVorq_cxCustomMaskEdit::SetModeText(const QString& text)
{
    if (IsMasked())
        FMode->SetText(text);
}

void TVorq_cxCustomMaskEdit::SynchronizeDisplayValue()
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::SynchronizeDisplayValue();
        return;
    }
    // The shown text is rebuilt from the edit value, and the mode is then given Text() so its
    // state matches.
    SetInnerText(ShownText(ValueText(TVorqCustomTextEdit::EditValue())));
    SetModeText(Text());
}

void TVorq_cxCustomMaskEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool editFocused)
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::PrepareEditValue(displayValue, editValue, editFocused);
        return;
    }
    // The edit value is the mode's updated text, taken from the display value.
    editValue = Variant(FMode->GetUpdatedText(ValueText(displayValue), true));
}

void TVorq_cxCustomMaskEdit::InnerTextChanged()
{
    // A change outside a user action clears undo and redo, whose snapshots no longer match the
    // text.
    if (!InUserAction()) {
        FUndo.clear();
        FRedo.clear();
    }
    if (FMode)
        FText = FMode->GetUpdatedText(InnerEdit()->text(), true);
    TVorqCustomTextEdit::InnerTextChanged();
}

QString TVorq_cxCustomMaskEdit::GuardedText() const
{
    return TVorqCustomTextEdit::GuardedText();
}

void TVorq_cxCustomMaskEdit::SetSelStartInternal(int value)
{
    // The old flag is saved and restored, so nested calls keep the outer state while
    // InnerSelectionChanged ignores these moves.
    const bool previous = std::exchange(FInternalTextSelection, true);
    const auto done = qScopeGuard([&] { FInternalTextSelection = previous; });
    SetSelStart(value);
}

void TVorq_cxCustomMaskEdit::SetSelLengthInternal(int value)
{
    const bool previous = std::exchange(FInternalTextSelection, true);
    const auto done = qScopeGuard([&] { FInternalTextSelection = previous; });
    SetSelLength(value);
}

void TVorq_cxCustomMaskEdit::SetDisplayText(const QString& text)
{
    SetInnerText(text);
}

QString TVorq_cxCustomMaskEdit::ClipboardText() const
{
    return QApplication::clipboard()->text();
}

void TVorq_cxCustomMaskEdit::InnerSelectionChanged()
{
    // Unfocused, the selection is the one the focus left (or none): in
    // overwrite mode no character is selected again.
    if (!IsMasked() || FInternalTextSelection || IsWritingInner() || !Focused())
        return;
    // A selection move made by the user gets the same mode call as a mouse press.
    FMode->LMouseDown();
}

void TVorq_cxCustomMaskEdit::HandleLeftButtonDown()
{
    if (IsMasked())
        FMode->LMouseDown();
}

void TVorq_cxCustomMaskEdit::HandleLeftButtonPlaced()
{
    // A drag selects; the overwrite cue is one character long.
    if (!IsMasked() || SelLength() > 1)
        return;
    // The caret snaps to the mode's clicked position, and the mode is told only when the caret
    // actually moved.
    const int caret = ClickedCaret(SelStart());
    if (caret != SelStart()) {
        SetSelStart(caret);
        FMode->LMouseDown();
    }
}

int TVorq_cxCustomMaskEdit::ClickedCaret(int position) const
{
    const TVorqCxMaskEditMode* mode = StandardMode();
    return IsMasked() && mode ? mode->ClickedCaret(position) : position;
}

void TVorq_cxCustomMaskEdit::HandleLeftButtonDrag()
{
    if (!IsMasked())
        return;
    // FShiftOn reads true during the mode call, then returns to its old value.
    const bool previous = std::exchange(FShiftOn, true);
    const auto done = qScopeGuard([&] { FShiftOn = previous; });
    FMode->LMouseDown();
}

void TVorq_cxCustomMaskEdit::HandleDoubleClick()
{
    if (IsMasked())
        FMode->GotoEnd();
}

void TVorq_cxCustomMaskEdit::HandleInputMethodCommit(const QString& commit)
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::HandleInputMethodCommit(commit);
        return;
    }
    // The whole commit counts as one user action.
    const UserAction action(*this);
    // Characters that cannot be printed are skipped. Each printable one goes through FireKeyPress,
    // and a character that is zero afterwards is not typed.
    for (QChar c : commit) {
        if (!c.isPrint())
            continue;
        FireKeyPress(c);
        if (c != QChar(0))
            KeyPress(c);
    }
}

void TVorq_cxCustomMaskEdit::SendInternalKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // The key is marked as generated internally for the duration of the call, and the previous
    // mark is restored afterwards.
    const bool previous = IsMyMessage();
    SetMyMessage(true);
    const auto done = qScopeGuard([&] { SetMyMessage(previous); });
    QKeyEvent event(QEvent::KeyPress, key, shift);
    HandleKeyPress(&event);
}

void TVorq_cxCustomMaskEdit::SendInternalKeyPress(QChar key)
{
    const bool previous = IsMyMessage();
    SetMyMessage(true);
    const auto done = qScopeGuard([&] { SetMyMessage(previous); });
    // A backspace is sent with Key_Backspace as its key code; any other character goes only as
    // event text, with key code 0.
    QKeyEvent event(QEvent::KeyPress, key == u'\b' ? int(Qt::Key_Backspace) : 0, Qt::NoModifier, QString(key));
    HandleKeyPress(&event);
}

void TVorq_cxCustomMaskEdit::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::KeyDown(key, shift);
        return;
    }
    // The keypad modifier is dropped, so a keypad key compares equal to its main-keyboard twin.
    const QKeySequence pressed(QKeyCombination(shift & ~Qt::KeypadModifier, Qt::Key(key)));
    const TVorqCxMaskEditProperties& p = *ActiveProperties();
    bool hasDefaultButton = false;
    for (int i = 0; i < p.Buttons()->Count(); ++i)
        hasDefaultButton = hasDefaultButton || p.Buttons()->Items(i)->Default();
    // The clear key, and the click key when some button is the default, bypass the mode and go to
    // the base class.
    if ((!p.ClearKey().isEmpty() && pressed == p.ClearKey()) ||
        (hasDefaultButton && !p.ClickKey().isEmpty() && pressed == p.ClickKey())) {
        TVorqCustomTextEdit::KeyDown(key, shift);
        return;
    }
    // Delete on a read-only edit only runs the after-key-down step and consumes the key.
    if (key == Qt::Key_Delete && !CanModify()) {
        DoAfterKeyDown(key, shift);
        key = 0;
        return;
    }
    // Tab and Backtab go to the base class.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        TVorqCustomTextEdit::KeyDown(key, shift);
        return;
    }
    FShiftOn = shift.testFlag(Qt::ShiftModifier);
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    switch (key) {
    // Up and Down are consumed and run only the after-key-down step.
    case Qt::Key_Up:
    case Qt::Key_Down:
        DoAfterKeyDown(key, shift);
        key = 0;
        break;
    case Qt::Key_Left:
        // Ctrl+Left sends an internal Home, then asks the mode; a false result swallows the key.
        if (ctrl) {
            SendInternalKeyDown(Qt::Key_Home, shift);
            if (!FMode->PressHome())
                key = 0;
        } else {
            // The position is read before PressLeft. A refused Left at the start still runs the
            // after-key-down step.
            const bool atBegin = FMode->IsCursorBegin();
            if (!FMode->PressLeft()) {
                if (atBegin)
                    DoAfterKeyDown(key, shift);
                key = 0;
            }
        }
        break;
    case Qt::Key_Right:
        if (ctrl) {
            SendInternalKeyDown(Qt::Key_End, shift);
            if (!FMode->PressEnd())
                key = 0;
        } else {
            const bool atEnd = FMode->IsCursorEnd();
            if (!FMode->PressRight()) {
                if (atEnd)
                    DoAfterKeyDown(key, shift);
                key = 0;
            }
        }
        break;
    case Qt::Key_Delete:
        // Shift+Delete with no selection acts as Backspace; with a selection, the key passes on.
        if (!FShiftOn) {
            if (!FMode->PressDelete())
                key = 0;
        } else if (SelLength() == 0 && !FMode->PressBackSpace()) {
            key = 0;
        }
        break;
    case Qt::Key_Home:
        if (!FMode->PressHome())
            key = 0;
        break;
    case Qt::Key_End:
        if (!FMode->PressEnd())
            key = 0;
        break;
    default: break;
    }
    // A plain Insert toggles insert mode in a standard mode and is consumed.
    if (key == Qt::Key_Insert && !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
        StandardMode()) {
        ToggleInsertMode(*StandardMode());
        key = 0;
    }
    if (key != 0)
        TVorqCustomTextEdit::KeyDown(key, shift);
}

bool TVorq_cxCustomMaskEdit::KeyPress(QChar& key)
{
    if (!IsMasked())
        return TVorqCustomTextEdit::KeyPress(key);
    // Return reaches the base class even under a mask.
    if (key == u'\r')
        return TVorqCustomTextEdit::KeyPress(key);
    if (!CanModify())
        return false;
    if (key == u'\b')
        return FMode->PressBackSpace();
    // The character case is applied before the mode sees the key.
    key = InCharCase(key, ActiveProperties()->CharCase());
    return FMode->PressSymbol(key);
}

void TVorq_cxCustomMaskEdit::UserActionBegan()
{
    // Snapshot taken before the action, pushed to undo only if the text changes.
    FBeforeAction = {EditText(), SelStart(), SelLength()};
    FHistoryStepped = false;
}

void TVorq_cxCustomMaskEdit::UserActionEnded()
{
    // Nothing is recorded if an undo or redo step ran during the action, if there is no mask, or
    // if the text is unchanged. Past 100 steps, the oldest step is dropped.
    if (std::exchange(FHistoryStepped, false) || !IsMasked() || EditText() == FBeforeAction.Text)
        return;
    constexpr qsizetype MaxUndoSteps = 100;
    FUndo.append(FBeforeAction);
    if (FUndo.size() > MaxUndoSteps)
        FUndo.removeFirst();
    // Any new edit empties redo.
    FRedo.clear();
}

void TVorq_cxCustomMaskEdit::StepHistory(QList<TEditState>& from, QList<TEditState>& to)
{
    if (from.isEmpty() || !CanModify())
        return;
    // The current state goes onto the opposite list first, so the step can be reversed.
    to.append({EditText(), SelStart(), SelLength()});
    const TEditState state = from.takeLast();
    SetDisplayText(state.Text);
    SetSelection(state.SelStart, state.SelLength);
    UserEdited();
    SetModeText(Text());
    // Stops UserActionEnded from recording this step as a new edit.
    FHistoryStepped = true;
}

bool TVorq_cxCustomMaskEdit::HandleStandardBinding(QKeyEvent* event)
{
    if (!IsMasked())
        return TVorqCustomTextEdit::HandleStandardBinding(event);
    if (HandleClipboardBinding(event))
        return true;
    if (event->matches(QKeySequence::Undo)) {
        StepHistory(FUndo, FRedo);
        return true;
    }
    // Both redo keys, whatever the platform's own is.
    const QKeyCombination pressed = event->keyCombination();
    // Ctrl+Y and Ctrl+Shift+Z both redo, as well as the platform's own redo key.
    if (event->matches(QKeySequence::Redo) || pressed == (Qt::ControlModifier | Qt::Key_Y) ||
        pressed == (Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z)) {
        StepHistory(FRedo, FUndo);
        return true;
    }
    // Closed under a mask: they would change the text past the engine.
    return IsTextChangingBinding(event);
}

void TVorq_cxCustomMaskEdit::CutToClipboard()
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::CutToClipboard();
        return;
    }
    if (SelLength() == 0)
        return;
    // Copying happens even on a read-only edit; only the deletion needs CanModify.
    CopyToClipboard();
    if (!CanModify())
        return;
    const UserAction action(*this);
    // When PressDelete returns true, an internal backspace follows.
    if (FMode->PressDelete())
        SendInternalKeyPress(u'\b');
    SetModifiedAfterEnter(false);
    const int start = SelStart();
    // The edit value is stored directly, and the caret start is put back afterwards.
    InternalSetEditValue(Variant(EditText()));
    SetSelStart(start);
}

void TVorq_cxCustomMaskEdit::ClearSelection()
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::ClearSelection();
        return;
    }
    if (SelLength() == 0 || !CanModify())
        return;
    const UserAction action(*this);
    FMode->PressDelete();
}

void TVorq_cxCustomMaskEdit::PasteFromClipboard()
{
    if (!IsMasked()) {
        TVorqCustomTextEdit::PasteFromClipboard();
        return;
    }
    if (!CanModify())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // A clipboard without text is ignored.
    if (!data || !data->hasText())
        return;
    InsertUserText(QApplication::clipboard()->text());
}

void TVorq_cxCustomMaskEdit::InsertUserText(const QString& text)
{
    TVorqCxMaskEditMode* mode = StandardMode();
    if (!IsMasked() || !mode) {
        TVorqCustomTextEdit::InsertUserText(text);
        return;
    }
    const UserAction action(*this);
    // SingleLineText turns the pasted text into a single line before the mode replaces the
    // selection.
    mode->ReplaceSelection(SingleLineText(text));
    StoreUserEdit(SelStart());
}

void TVorq_cxCustomMaskEdit::StoreUserEdit(int selStart)
{
    // The value of an edit like typing is stored at once, and the editor is modified.
    InternalSetEditValue(Variant(EditText()));
    UserEdited();
    SetSelStart(selStart);
}

void TVorq_cxCustomMaskEdit::SetSelText(const QString& value)
{
    TVorqCxMaskEditMode* mode = StandardMode();
    if (!IsMasked() || !mode) {
        TVorqCustomTextEdit::SetSelText(value);
        return;
    }
    // The mode's paste steps around the one edit of the text: the text
    // takes the place of as many characters as it is long.
    const UserAction action(*this);
    FMode->SetClipboardTextLength(int(value.size()));
    FMode->PrePasteFromClipboard();
    mode->ReplaceSelection(value);
    FMode->AfterPasteFromClipboard();
    StoreUserEdit(SelStart());
}

void TVorq_cxCustomMaskEdit::PropertiesChanged()
{
    TVorqCxMaskEditProperties& p = *ActiveProperties();
    if (!FMode) {
        TVorqCustomTextEdit::PropertiesChanged();
        return;
    }
    // Every property write below sits between BeginUpdate and EndUpdate.
    p.BeginUpdate();
    const bool maskChanged = FMode->EditMask() != p.EditMask();
    const bool caseChanged = FModeCharCase != p.CharCase();
    if (maskChanged) {
        // MaxLength goes to 0 on every mask change.
        p.SetMaxLength(0);
        FMode->Compile(p.EditMask());
        // A non-blank mask synchronizes the edit value. A blank mask with a one-character
        // overwrite selection collapses the selection to a caret.
        if (!IsBlankMask(p.EditMask()))
            FMode->SynchronizeEditValue();
        else if (StandardMode() && SelLength() == 1)
            SetSelection(SelStart(), 0);
        p.SetEmptyString(MaskEmptyText());
    }
    if (caseChanged) {
        // Returning to normal case makes the mode synchronize the edit value again.
        if (p.CharCase() == TEditCharCase::ecNormal)
            FMode->SynchronizeEditValue();
        FModeCharCase = p.CharCase();
    }
    const bool echoChanged = p.EchoMode() != FModeEchoMode;
    // The selection is saved here and put back after the base update, but only when the echo mode
    // changed.
    const int selStart = SelStart(), selLength = SelLength();
    if (!IsDestroying()) {
        const Variant value = TVorqCustomTextEdit::EditValue();
        if (p.IsMasked() && !value.IsNull())
            FMode->UpdateEditValue();
        else if (Properties()->IsMasked())
            FMode->UpdateEditValue();
    }
    p.EndUpdate();
    TVorqCustomTextEdit::PropertiesChanged();
    if (echoChanged) {
        SetSelection(selStart, selLength);
        FModeEchoMode = p.EchoMode();
    }
    // A new mask or case recomputes FText from the inner text.
    if (maskChanged || caseChanged)
        FText = FMode->GetUpdatedText(InnerEdit()->text(), true);
}

// ---- TVorqCustomMaskEdit

namespace {

[[noreturn]] void NotValid(const QString& text, const char* what)
{
    throw EVorqError(QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromLatin1(what)));
}

} // namespace

QString TVorqCustomMaskEdit::AsString() const
{
    // In a standard mode, UnformatText removes the mask's formatting from the inner text.
    QString t = EditText();
    if (const TVorqCxMaskEditMode* mode = StandardMode())
        mode->Mask().UnformatText(t);
    return t;
}

void TVorqCustomMaskEdit::SetAsString(const QString& value)
{
    QString t = value;
    // The mask formats the value before the base SetEditValue stores it.
    if (const TVorqCxMaskEditMode* mode = StandardMode())
        mode->Mask().Format(t);
    TVorqCustomTextEdit::SetEditValue(Variant(t));
}

QString TVorqCustomMaskEdit::AsTrimString() const
{
    QString t = AsString();
    qsizetype b = 0, e = t.size();
    // Characters at or below space are trimmed from both ends, so " 12 " gives "12".
    while (b < e && t[b] <= u' ')
        ++b;
    while (e > b && t[e - 1] <= u' ')
        --e;
    return t.mid(b, e - b);
}

void TVorqCustomMaskEdit::SetAsTrimString(const QString& value)
{
    qsizetype b = 0, e = value.size();
    while (b < e && value[b] <= u' ')
        ++b;
    while (e > b && value[e - 1] <= u' ')
        --e;
    SetAsString(value.mid(b, e - b));
}

bool TVorqCustomMaskEdit::IsEmptyValue() const
{
    const TVorqCxMaskEditMode* mode = StandardMode();
    // Emptiness is decided by the mask when there is a standard mode; otherwise empty text means
    // empty.
    return mode ? mode->Mask().IsEmptyValue(AsString()) : AsString().isEmpty();
}

TDateTime TVorqCustomMaskEdit::AsDate() const
{
    if (IsEmptyValue())
        return EmptyDate;
    const QString s = AsString();
    TDateTime value = 0;
    if (!TryStrToDateTime(s, value))
        NotValid(s, "date");
    return value;
}

TDateTime TVorqCustomMaskEdit::AsDateTime() const
{
    if (IsEmptyValue())
        return EmptyDate;
    const QString s = AsString();
    TDateTime value = 0;
    if (!TryStrToDateTime(s, value))
        NotValid(s, "date and time");
    return value;
}

TDateTime TVorqCustomMaskEdit::AsTime() const
{
    if (IsEmptyValue())
        return 0.0;
    const QString s = AsString();
    TDateTime value = 0;
    if (!TryStrToTime(s, value))
        NotValid(s, "time");
    return value;
}

namespace {

// A decimal text read exactly as a currency amount (four decimals, the fifth
// and later digits rounded half to even); false when it is no number or too large.
bool TryStrToCurrency(const QString& text, Currency& value, QChar decimalSeparator)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    // Only one leading sign is accepted; a lone "-" has no digits and fails.
    const bool negative = i < t.size() && t[i] == u'-';
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    __int128 scaled = 0;
    int digits = 0, decimals = 0;
    bool point = false, roundUp = false;
    QString rest;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // Only the first separator starts the decimals; a second one fails as a non-digit.
        if (c == decimalSeparator && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            ++digits;
            // Digits after the fourth decimal go to rest. For "1.23456", scaled is 12345 and rest
            // is "6", which rounds up to 12346.
            if (point && decimals == 4) {
                rest += c;
                continue;
            }
            scaled = scaled * 10 + (c.unicode() - u'0');
            if (point)
                ++decimals;
            // The bound keeps scaled small long before __int128 could overflow.
            if (scaled > (__int128(1) << 64))
                return false;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // Pads to four decimals, so "12.5" becomes 125000.
    for (; decimals < 4; ++decimals)
        scaled *= 10;
    if (!rest.isEmpty()) {
        const bool tail = rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        // Half to even: for "0.00005", scaled is 0 and even, so it stays 0; for "0.00015", 1 is
        // odd and becomes 2.
        roundUp = rest[0] > u'5' || (rest[0] == u'5' && (tail || scaled % 2 != 0));
    }
    if (roundUp)
        ++scaled;
    if (negative)
        scaled = -scaled;
    // The range is checked after the sign is applied.
    if (scaled > std::numeric_limits<std::int64_t>::max() || scaled < std::numeric_limits<std::int64_t>::min())
        return false;
    value = Currency{std::int64_t(scaled)};
    return true;
}

} // namespace

Currency TVorqCustomMaskEdit::AsCurrency() const
{
    const QString s = AsString();
    Currency value;
    // The decimal separator comes from the current regional settings.
    if (!TryStrToCurrency(s, value, RegionalSettings::Current().DecimalSeparator))
        NotValid(s, "floating point value");
    return value;
}

int TVorqCustomMaskEdit::AsInteger() const
{
    const QString s = AsString();
    bool ok = false;
    // toInt fails on text that is not a number and on values outside the int range.
    const int value = s.trimmed().toInt(&ok);
    if (!ok)
        NotValid(s, "integer value");
    return value;
}

double TVorqCustomMaskEdit::AsFloat() const
{
    const QString s = AsString();
    double value = 0;
    if (!TryStrToFloat(s.trimmed(), value))
        NotValid(s, "floating point value");
    return value;
}

void TVorqCustomMaskEdit::WriteTyped(const std::function<QString()>& text)
{
    // Any exception from formatting or SetAsString is logged and the mode beeps; nothing is thrown
    // to the caller.
    try {
        SetAsString(text());
    } catch (const std::exception& e) {
        qCWarning(lcVorqEdit) << "typed value not written:" << e.what();
        if (Mode())
            Mode()->BeepOnError();
    } catch (...) {
        qCWarning(lcVorqEdit) << "typed value not written";
        if (Mode())
            Mode()->BeepOnError();
    }
}

void TVorqCustomMaskEdit::SetAsDate(TDateTime value)
{
    WriteTyped([value] { return DateToStr(value); });
}

void TVorqCustomMaskEdit::SetAsDateTime(TDateTime value)
{
    WriteTyped([value] { return DateTimeToStr(value); });
}

void TVorqCustomMaskEdit::SetAsTime(TDateTime value)
{
    WriteTyped([value] { return TimeToStr(value); });
}

void TVorqCustomMaskEdit::SetAsCurrency(Currency value)
{
    WriteTyped([value] { return Variant(value).AsText(RegionalSettings::Current()); });
}

void TVorqCustomMaskEdit::SetAsInteger(int value)
{
    WriteTyped([value] { return QString::number(value); });
}

void TVorqCustomMaskEdit::SetAsFloat(double value)
{
    WriteTyped([value] { return FloatToStr(value); });
}

QString TVorqCustomMaskEdit::Maska() const
{
    return Properties()->EditMask();
}

void TVorqCustomMaskEdit::SetMaska(const QString& value)
{
    Properties()->SetEditMask(value);
}

Variant TVorqCustomMaskEdit::EditingValue() const
{
    // While focused and modified since Enter, the live unformatted text is returned; otherwise the
    // stored edit value.
    if (Focused() && EditModified() && ModifiedAfterEnter())
        return Variant(AsString());
    return TVorqCustomTextEdit::EditValue();
}

// ---- TVorqCxMaskEdit

TVorqCxMaskEdit::TVorqCxMaskEdit(QWidget* parent)
    : TVorqCxMaskEdit(std::make_unique<TVorqCxMaskEditProperties>(), parent)
{}

TVorqCxMaskEdit::TVorqCxMaskEdit(std::unique_ptr<TVorqCxMaskEditProperties> properties, QWidget* parent)
    : TVorqCustomMaskEdit(std::move(properties), parent)
{}

bool TVorqCxMaskEdit::SupportsSpelling() const
{
    // Only an empty effective mask allows spelling. A mask of spaces is blank but not empty, so
    // spelling stays off.
    return Properties()->EditMask().isEmpty();
}

} // namespace vorq
