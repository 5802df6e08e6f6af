/*
 * Implements the editor base: a QFrame painted as a line-edit panel, holding an inner widget and a
 * row of tool buttons in one horizontal layout. The edit value lives in FEditValue. SetEditValue
 * also records it as the Esc target, while InternalSetEditValue only stores and shows it. Values
 * reach the inner widget through SynchronizeDisplayValue under a reentry counter, and typed text
 * comes back through ValidateEdit, which checks the display value and then calls SetEditValue.
 * Buttons are rebuilt from the properties on each change notice, and process-wide hooks replace
 * the beep and the error dialog.
 */
#include "vorq_custom_edit.h"

#include "vorq_edit_log_p.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <utility>

Q_LOGGING_CATEGORY(lcVorqEdit, "vorq.edit")

namespace vorq {

namespace {

TVorqBeepHook& BeepHook()
{
    // Each function-local static is created on first use, and one hook serves every editor in the
    // process.
    static TVorqBeepHook hook;
    return hook;
}

TVorqEditErrorHook& ErrorHook()
{
    static TVorqEditErrorHook hook;
    return hook;
}

void ShowEditError(QWidget* edit, const QString& message)
{
    if (ErrorHook()) {
        ErrorHook()(edit, message);
        return;
    }
    // Without a hook, a critical message box opens over the editor's top-level window, titled with
    // the application name.
    QMessageBox::critical(edit ? edit->window() : nullptr, QApplication::applicationName(), message);
}

// The message of a failed validation that gives no text of its own.
const char* const DefaultValidateErrorText = "Invalid input value. Use escape key to abandon changes";

} // namespace

void VorqBeep()
{
    // An empty std::function tests false, so an empty hook falls back to the system beep.
    if (BeepHook())
        BeepHook()();
    else
        QApplication::beep();
}

TVorqBeepHook SetVorqBeepHook(TVorqBeepHook hook)
{
    // std::exchange stores the new hook and returns the old one, so a caller can put it back.
    return std::exchange(BeepHook(), std::move(hook));
}

TVorqEditErrorHook SetVorqEditErrorHook(TVorqEditErrorHook hook)
{
    return std::exchange(ErrorHook(), std::move(hook));
}

TVorqCustomEdit::TVorqCustomEdit(std::unique_ptr<TVorqCustomEditProperties> properties, QWidget* parent)
    : QFrame(parent), FProperties(std::move(properties)), FLayout(new QHBoxLayout(this))
{
    // The frame is a line edit's panel (paintEvent), with its focus frame.
    setFrameStyle(QFrame::NoFrame);
    // The contents margins equal the style's frame width, so the inner widget sits inside the
    // painted panel; the layout adds one more pixel on each side.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    setContentsMargins(frame, frame, frame, frame);
    FLayout->setContentsMargins(1, 1, 1, 1);
    FLayout->setSpacing(0);
    // Each change notice of the properties rebuilds the buttons through PropertiesChanged.
    connect(FProperties.get(), &TVorqCustomEditProperties::PropertiesChanged, this,
            &TVorqCustomEdit::PropertiesChanged);
}

TVorqCustomEdit::~TVorqCustomEdit()
{
    // Disconnecting here means no change notice from the owned properties reaches the editor once
    // its destructor has started.
    FDestroying = true;
    FProperties->disconnect(this);
}

void TVorqCustomEdit::SetProperties(const TVorqCustomEditProperties& value)
{
    FProperties->Assign(value);
}

void TVorqCustomEdit::paintEvent(QPaintEvent*)
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    // Focus is read from the inner widget when there is one, since that widget is the focus proxy.
    if (Focused())
        option.state |= QStyle::State_HasFocus;
    if (FProperties->ReadOnly())
        option.state |= QStyle::State_ReadOnly;
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

bool TVorqCustomEdit::Focused() const
{
    return FInner ? FInner->hasFocus() : hasFocus();
}

void TVorqCustomEdit::SetInnerWidget(QWidget* inner)
{
    FInner = inner;
    // The inner widget goes in at index 0 with stretch 1, so it fills the space left of the
    // buttons, which are appended at the end.
    FLayout->insertWidget(0, inner, 1);
    setFocusProxy(inner);
}

void TVorqCustomEdit::SetEditValue(const Variant& value)
{
    // The comparison comes before the assignment so events fire only on an actual change. The Esc
    // target and the typed flag are reset even when the value is the same.
    const bool changed = !(FEditValue == value);
    FEditValue = value;
    // A value given to the editor is what Esc goes back to.
    FEntryEditValue = value;
    FEditModified = false;
    ShowEditValue();
    if (changed) {
        if (FProperties->OnEditValueChanged)
            FProperties->OnEditValueChanged(this);
        emit EditValueChanged();
    }
}

// Unlike SetEditValue, this leaves FEntryEditValue and FEditModified alone, so Esc can still
// return to the value before the user edit.
void TVorqCustomEdit::InternalSetEditValue(const Variant& value)
{
    const bool changed = !(FEditValue == value);
    FEditValue = value;
    ShowEditValue();
    if (changed) {
        if (FProperties->OnEditValueChanged)
            FProperties->OnEditValueChanged(this);
        emit EditValueChanged();
    }
}

void TVorqCustomEdit::ShowEditValue()
{
    // This is a counter, so nested shows balance, and the scope guard decrements it even if
    // SynchronizeDisplayValue throws; IsSynchronizing reports true during the call.
    ++FSynchronizing;
    const auto done = qScopeGuard([this] { --FSynchronizing; });
    SynchronizeDisplayValue();
}

Variant TVorqCustomEdit::EditingValue() const
{
    return FEditValue;
}

void TVorqCustomEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    editValue = displayValue;
}

void TVorqCustomEdit::DoAfterKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (OnAfterKeyDown)
        OnAfterKeyDown(this, key, shift);
}

void TVorqCustomEdit::UserEdited()
{
    FModifiedAfterEnter = true;
    FEditModified = true;
}

void TVorqCustomEdit::ContentChanged()
{
    if (FProperties->OnChange)
        FProperties->OnChange(this);
}

bool TVorqCustomEdit::CanModify()
{
    // A read-only or disabled editor refuses without asking OnEditing; otherwise the handler may
    // set canEdit to false.
    if (FProperties->ReadOnly() || !isEnabled())
        return false;
    bool canEdit = true;
    if (OnEditing)
        OnEditing(this, canEdit);
    return canEdit;
}

bool TVorqCustomEdit::ValidateEdit()
{
    // This is a reentry guard: a call made while validation is running returns false at once.
    if (FValidating)
        return false;
    FValidating = true;
    const auto done = qScopeGuard([this] { FValidating = false; });
    Variant display = DisplayValue();
    QString errorText;
    bool error = false;
    // The properties' check runs first and may change display, errorText and error; OnValidate
    // then sees those results and can override them.
    FProperties->ValidateDisplayValue(display, errorText, error, this);
    if (FProperties->OnValidate)
        FProperties->OnValidate(this, display, errorText, error);
    if (error) {
        if (errorText.isEmpty())
            errorText = QString::fromLatin1(DefaultValidateErrorText);
        ShowEditError(this, errorText);
        return false;
    }
    Variant value;
    // On success the display value is converted and stored through SetEditValue, which makes it
    // the new Esc target and clears EditModified.
    PrepareEditValue(display, value, Focused());
    SetEditValue(value);
    return true;
}

void TVorqCustomEdit::Reset()
{
    FModifiedAfterEnter = false;
    // This goes through SetEditValue, so events fire if the value changes and EditModified is
    // cleared.
    SetEditValue(FEntryEditValue);
}

void TVorqCustomEdit::EnterEditor()
{
    // Only the first entry records the Esc target; later calls while entered change nothing.
    if (FEntered)
        return;
    FEntered = true;
    FEntryEditValue = FEditValue;
    FModifiedAfterEnter = false;
    if (OnEnter)
        OnEnter(this);
}

bool TVorqCustomEdit::ExitEditor()
{
    // When the editor is not entered, or validation is already running, leaving is allowed without
    // a check.
    if (!FEntered || FValidating)
        return true;
    // Only typed input is validated. A failure keeps FEntered true and answers false.
    if (FEditModified && !ValidateEdit())
        return false;
    FEntered = false;
    if (OnExit)
        OnExit(this);
    return true;
}

void TVorqCustomEdit::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The keypad modifier is stripped, so a keypad key matches a shortcut defined without it.
    const QKeySequence pressed(QKeyCombination(shift & ~Qt::KeypadModifier, Qt::Key(key)));
    // The clear key sets the value to Null, marks a user edit and raises OnChange. The key is
    // swallowed even when CanModify refuses.
    if (!FProperties->ClearKey().isEmpty() && pressed == FProperties->ClearKey()) {
        // The clear key empties the value, as a user edit.
        if (CanModify()) {
            InternalSetEditValue(Variant::Null());
            UserEdited();
            ContentChanged();
        }
        key = 0;
        return;
    }
    // Only the first visible button flagged Default is considered, and the key is swallowed even
    // if that button is disabled. With no default button the key falls through to the switch.
    if (!FProperties->ClickKey().isEmpty() && pressed == FProperties->ClickKey()) {
        for (int i = 0; i < FButtonSources.size(); ++i)
            if (FButtonSources[i] && FButtonSources[i]->Default()) {
                // A disabled button is never clicked, as with the mouse.
                if (FButtonSources[i]->Enabled())
                    DoButtonClick(i);
                key = 0;
                return;
            }
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is swallowed only when validation fails, so an Enter that passes reaches the
        // caller.
        if (FProperties->ValidateOnEnter() && !ValidateEdit())
            key = 0;
        break;
    case Qt::Key_Escape:
        // Esc is swallowed only when there is something to undo; otherwise it passes on.
        if (FEditModified || FModifiedAfterEnter) {
            Reset();
            key = 0;
        }
        break;
    default: break;
    }
}

void TVorqCustomEdit::PropertiesChanged()
{
    RebuildButtons();
}

QToolButton* TVorqCustomEdit::ButtonWidget(int visibleIndex) const
{
    // An out-of-range index answers null instead of failing.
    return visibleIndex >= 0 && visibleIndex < FButtonWidgets.size() ? FButtonWidgets[visibleIndex] : nullptr;
}

int TVorqCustomEdit::ButtonIndexOfVisible(int visibleIndex) const
{
    // The mapping goes through the collection because hidden buttons have no widget. A button
    // deleted since the last rebuild leaves a null QPointer and yields -1.
    if (visibleIndex < 0 || visibleIndex >= FButtonSources.size() || !FButtonSources[visibleIndex])
        return -1;
    return FProperties->Buttons()->IndexOf(FButtonSources[visibleIndex]);
}

void TVorqCustomEdit::DoButtonClick(int visibleIndex)
{
    const int index = ButtonIndexOfVisible(visibleIndex);
    if (index >= 0 && FProperties->OnButtonClick)
        FProperties->OnButtonClick(this, index);
}

void TVorqCustomEdit::ButtonClicked()
{
    // The sender's position in FButtonWidgets is its visible index, since widgets and sources are
    // kept in the same order.
    const int visibleIndex = int(FButtonWidgets.indexOf(qobject_cast<QToolButton*>(sender())));
    if (visibleIndex >= 0)
        DoButtonClick(visibleIndex);
}

void TVorqCustomEdit::RebuildButtons()
{
    // Only visible buttons get a widget, kept in collection order.
    const TVorqEditButtons& buttons = *FProperties->Buttons();
    QList<QPointer<TVorqEditButton>> visible;
    for (int i = 0; i < buttons.Count(); ++i)
        if (buttons[i]->Visible())
            visible.append(buttons[i]);
    // Widgets are reused: only the surplus is deleted or the shortfall created, and each new
    // widget is kept out of focus and wired to ButtonClicked.
    while (FButtonWidgets.size() > visible.size())
        delete FButtonWidgets.takeLast();
    while (FButtonWidgets.size() < visible.size()) {
        auto* widget = new QToolButton(this);
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setAutoRaise(true);
        connect(widget, &QToolButton::clicked, this, &TVorqCustomEdit::ButtonClicked);
        FLayout->addWidget(widget);
        FButtonWidgets.append(widget);
    }
    FButtonSources = visible;
    for (int i = 0; i < visible.size(); ++i) {
        const TVorqEditButton& button = *visible[i];
        QToolButton* widget = FButtonWidgets[i];
        widget->setEnabled(button.Enabled());
        widget->setToolTip(button.Hint());
        // Icon and arrow are cleared before each kind is applied, since a reused widget may carry
        // a previous button's look.
        widget->setIcon(QIcon());
        widget->setArrowType(Qt::NoArrow);
        switch (button.Kind()) {
        case TVorqEditButtonKind::bkEllipsis: widget->setText(QStringLiteral("\u2026")); break;
        case TVorqEditButtonKind::bkDown:
            widget->setText(QString());
            widget->setArrowType(Qt::DownArrow);
            break;
        case TVorqEditButtonKind::bkGlyph:
            widget->setText(QString());
            widget->setIcon(button.Glyph());
            break;
        case TVorqEditButtonKind::bkText: widget->setText(button.Caption()); break;
        }
        // A width of 0 or less leaves the widget's width as it is.
        if (button.Width() > 0)
            widget->setFixedWidth(button.Width());
    }
}

} // namespace vorq
