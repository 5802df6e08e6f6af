/*
 * A single-line text editor made of an outer TVorqCustomEdit widget and an inner QLineEdit
 * subclass, which hands its key, input-method, drop, mouse, context-menu and focus events to the
 * owner. Keys and committed characters pass through OnKeyDown/KeyDown and OnKeyPress/KeyPress
 * before the inner editor sees them. Pastes, drops and middle clicks go through InsertUserText.
 * ApplyTextProperties copies read-only, length, echo, alignment, selection hiding and inline
 * completion onto the inner editor. Text the editor writes goes through SetInnerText, which raises
 * FWritingInner and records the guarded text; when RoutesTextChanges holds, any other change is
 * reverted.
 */
#include "vorq_text_edit.h"

#include "vorq_edit_log_p.h"
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStringListModel>

namespace vorq {

namespace {

// "No limit" for the inner editor: its 0 would empty the text.
constexpr int UnlimitedLength = 32767;

// Printable characters plus backspace and carriage return count as typed and go through KeyPress;
// other control characters take the control-key path in ProcessKeyPress.
bool IsTypedCharacter(QChar c)
{
    return c.isPrint() || c == u'\b' || c == u'\r';
}

// Qt's rule for characters that a shortcut carries: Ctrl or Ctrl+Shift alone.
bool IsShortcutModifier(Qt::KeyboardModifiers shift)
{
    // Dropping the keypad flag lets Ctrl plus a keypad key count too. For example, Ctrl+Shift
    // counts, while Ctrl+Alt and Shift alone do not.
    shift &= ~Qt::KeypadModifier;
    return shift == Qt::ControlModifier || shift == (Qt::ControlModifier | Qt::ShiftModifier);
}

// A plain character key (Shift aside) is no standard binding: the bindings
// need Ctrl, Alt or Meta, or a key that types nothing.
bool MayBeBinding(const QKeyEvent* event)
{
    // Qt numbers the special keys from Key_Escape upward, above the character codes. So arrows,
    // function keys and the like may always be bindings, while character keys are bindings only
    // with a modifier other than Shift or Keypad.
    const Qt::KeyboardModifiers plain = Qt::ShiftModifier | Qt::KeypadModifier;
    return event->key() >= Qt::Key_Escape || (event->modifiers() & ~plain) != 0;
}

// Bindings that move the caret, select or copy: they never change the text.
bool IsNavigationBinding(const QKeyEvent* event)
{
    static const QKeySequence::StandardKey keys[] = {QKeySequence::Copy,
                                                     QKeySequence::SelectAll,
                                                     QKeySequence::Deselect,
                                                     QKeySequence::MoveToNextChar,
                                                     QKeySequence::MoveToPreviousChar,
                                                     QKeySequence::MoveToNextWord,
                                                     QKeySequence::MoveToPreviousWord,
                                                     QKeySequence::MoveToStartOfLine,
                                                     QKeySequence::MoveToEndOfLine,
                                                     QKeySequence::MoveToStartOfBlock,
                                                     QKeySequence::MoveToEndOfBlock,
                                                     QKeySequence::MoveToStartOfDocument,
                                                     QKeySequence::MoveToEndOfDocument,
                                                     QKeySequence::SelectNextChar,
                                                     QKeySequence::SelectPreviousChar,
                                                     QKeySequence::SelectNextWord,
                                                     QKeySequence::SelectPreviousWord,
                                                     QKeySequence::SelectStartOfLine,
                                                     QKeySequence::SelectEndOfLine,
                                                     QKeySequence::SelectStartOfBlock,
                                                     QKeySequence::SelectEndOfBlock,
                                                     QKeySequence::SelectStartOfDocument,
                                                     QKeySequence::SelectEndOfDocument};
    // The first standard key the event matches ends the search with true.
    for (QKeySequence::StandardKey key : keys)
        if (event->matches(key))
            return true;
    return false;
}

// The application's style without a text caret.
class TCaretlessStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // A text cursor width of zero leaves the caret undrawn; every other metric comes from the
        // base style.
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle* CaretlessStyle()
{
    // One for the application, freed with it.
    static QPointer<TCaretlessStyle> style;
    // The QPointer turns null once the application deletes the style, so a later call makes a new
    // one under the current application object.
    if (!style) {
        style = new TCaretlessStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Whether a key press of Enter has a taker in the window: a default button.
bool HasDefaultButton(const QWidget* widget)
{
    // Searches all push buttons of the whole top-level window, and needs one that is default,
    // visible and enabled.
    for (const QPushButton* button : widget->window()->findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible() && button->isEnabled())
            return true;
    return false;
}

TVorqSelectionSource& SelectionSource()
{
    // Empty by default; HandleMiddleClickPaste then falls back to the desktop's primary selection.
    static TVorqSelectionSource source;
    return source;
}

std::optional<QString> DesktopSelection()
{
    QClipboard* clipboard = QApplication::clipboard();
    // Without a primary selection on the platform, the result is nullopt and a middle-click paste
    // does nothing.
    if (!clipboard->supportsSelection())
        return std::nullopt;
    return clipboard->text(QClipboard::Selection);
}

} // namespace

TVorqSelectionSource SetVorqSelectionSource(TVorqSelectionSource source)
{
    // Returns the previous source so it can be restored; installing an empty function goes back to
    // the desktop selection.
    return std::exchange(SelectionSource(), std::move(source));
}

// ---- TVorqInnerTextEdit

TVorqInnerTextEdit::TVorqInnerTextEdit(TVorqCustomTextEdit* owner) : QLineEdit(owner), FOwner(owner)
{
    setFrame(false);
    // Dragging text out of the editor is off; the drop handlers below still accept text dragged
    // in.
    setDragEnabled(false);
    setMouseTracking(true); // OnMouseMove also without a button held
}

void TVorqInnerTextEdit::keyPressEvent(QKeyEvent* event)
{
    // The base handler is not called here: the owner decides and calls BaseKeyPress itself when
    // the key is to reach the QLineEdit.
    FOwner->HandleKeyPress(event);
}

void TVorqInnerTextEdit::keyReleaseEvent(QKeyEvent* event)
{
    FOwner->HandleKeyRelease(event);
    // The owner's key-up handlers run before the base handling.
    QLineEdit::keyReleaseEvent(event);
}

void TVorqInnerTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Without committed text the event only changes the preedit, which the base shows as is.
    if (event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The preedit part is shown as the platform does; the committed text goes
    // through the editor, character by character.
    QInputMethodEvent preeditOnly(event->preeditString(), event->attributes());
    // The event passed to the base carries only the preedit and attributes. The committed text
    // goes to HandleInputMethodCommit, which drops non-printable characters and applies the
    // KeyPress filters.
    QLineEdit::inputMethodEvent(&preeditOnly);
    FOwner->HandleInputMethodCommit(event->commitString());
    event->accept();
}

void TVorqInnerTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // OnContextPopup may set handled, and then no menu is shown at all. Otherwise the owner's
    // PopupMenu is shown and kept for reuse, or a new standard menu is built.
    if (FOwner->ContextPopupHandled(event->pos()))
        return;
    if (QMenu* own = FOwner->PopupMenu()) {
        own->popup(event->globalPos());
        return;
    }
    QMenu* menu = FOwner->CreateContextMenu();
    // Each built menu deletes itself once closed; the owner's PopupMenu is not marked this way.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TVorqInnerTextEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is taken only while the editor is writable and the data carries text.
    if (!isReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVorqInnerTextEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!isReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TVorqInnerTextEdit::dropEvent(QDropEvent* event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Copied in, never moved: the source keeps its text.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop point becomes a character index; HandleDrop checks CanModify again and places the
    // caret through ClickedCaret.
    FOwner->HandleDrop(event->mimeData()->text(), cursorPositionAt(event->position().toPoint()));
}

void TVorqInnerTextEdit::mousePressEvent(QMouseEvent* event)
{
    // Handlers are raised before the base moves the caret or selection.
    FOwner->FireMouse(event);
    if (event->button() == Qt::LeftButton)
        FOwner->HandleLeftButtonDown();
    QLineEdit::mousePressEvent(event);
    // HandleLeftButtonPlaced runs after the base has placed the caret, and only for clicks without
    // Shift, which in QLineEdit extend the selection instead.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier))
        FOwner->HandleLeftButtonPlaced();
}

void TVorqInnerTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    FOwner->FireMouse(event);
    if (event->buttons() & Qt::LeftButton)
        FOwner->HandleLeftButtonDrag();
    QLineEdit::mouseMoveEvent(event);
}

void TVorqInnerTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    FOwner->FireMouse(event);
    // The base never sees a middle-button release, so QLineEdit's own selection paste does not
    // run; the editor pastes at the release position.
    if (event->button() == Qt::MiddleButton) {
        // The primary-selection paste runs through the editor.
        event->accept();
        FOwner->HandleMiddleClickPaste(cursorPositionAt(event->position().toPoint()));
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TVorqInnerTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    FOwner->FireMouse(event);
    // FireMouse raises OnMouseDown and OnDblClick before HandleDoubleClick and the base word
    // selection.
    FOwner->HandleDoubleClick();
    QLineEdit::mouseDoubleClickEvent(event);
}

void TVorqInnerTextEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Every first focus-in enters, also the one a newly shown window gives;
    // coming back from a popup or another window finds the editor entered.
    FOwner->HandleFocusIn();
    FOwner->update();
}

void TVorqInnerTextEdit::focusOutEvent(QFocusEvent* event)
{
    const bool toOtherWindow =
        event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
    // The selection is read before the base handler, which can clear it. FocusLeft then restores
    // it when selections stay shown.
    const int start = FOwner->SelStart(), length = FOwner->SelLength();
    QLineEdit::focusOutEvent(event);
    FOwner->update();
    // Popup and window switches skip HandleFocusOut, so ExitEditor is not asked and the editor
    // stays entered.
    if (!toOtherWindow && !FOwner->HandleFocusOut()) {
        // Taken back before the widget that was to get the focus is told:
        // it sees no focus-in, and this editor stays entered.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // Reached for window switches and for accepted exits, never after the focus was taken back.
    FOwner->FocusLeft(start, length);
}

// ---- TVorqCustomTextEdit

TVorqCustomTextEdit::TVorqCustomTextEdit(QWidget* parent)
    : TVorqCustomTextEdit(std::make_unique<TVorqCustomTextEditProperties>(), parent)
{}

TVorqCustomTextEdit::TVorqCustomTextEdit(std::unique_ptr<TVorqCustomTextEditProperties> properties, QWidget* parent)
    : TVorqCustomEdit(std::move(properties), parent), FInnerEdit(new TVorqInnerTextEdit(this))
{
    // The inner editor is built in the initializer list, connected, given the properties and then
    // an empty string value, so Text() starts empty.
    SetInnerWidget(FInnerEdit);
    connect(FInnerEdit, &QLineEdit::textChanged, this, &TVorqCustomTextEdit::InnerTextChangedSlot);
    ApplyTextProperties();
    SetEditValue(Variant(QString()));
}

TVorqCustomTextEdit::~TVorqCustomTextEdit()
{
    // The inner editor is a child and outlives this destructor body; disconnecting keeps a
    // textChanged during its destruction from reaching InnerTextChangedSlot on a partly destroyed
    // owner.
    FInnerEdit->disconnect(this);
}

TVorqCustomTextEditProperties* TVorqCustomTextEdit::Properties() const
{
    // The cast relies on the properties object being a TVorqCustomTextEditProperties, as both
    // constructors pass.
    return static_cast<TVorqCustomTextEditProperties*>(TVorqCustomEdit::Properties());
}

QString TVorqCustomTextEdit::TextHint() const
{
    return FInnerEdit->placeholderText();
}

void TVorqCustomTextEdit::SetTextHint(const QString& value)
{
    FInnerEdit->setPlaceholderText(value);
}

void TVorqCustomTextEdit::SetCaretHidden(bool value)
{
    if (FCaretHidden == value)
        return;
    FCaretHidden = value;
    // Switches the inner editor between the shared caretless style and the application style;
    // setting the same value does nothing.
    FInnerEdit->setStyle(value ? CaretlessStyle() : QApplication::style());
}

void TVorqCustomTextEdit::FireMouse(QMouseEvent* event)
{
    // Handlers get positions in the outer widget's coordinates.
    const QPoint at = FInnerEdit->mapTo(this, event->position().toPoint());
    switch (event->type()) {
    // Presses and double clicks both raise OnMouseDown, and a double click also raises OnDblClick.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (OnMouseDown)
            OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
        if (event->type() == QEvent::MouseButtonDblClick && OnDblClick)
            OnDblClick(this);
        break;
    case QEvent::MouseButtonRelease:
        if (OnMouseUp)
            OnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
        // OnClick follows only a left-button release that ends inside the inner editor, so a press
        // dragged outside gives no click.
        if (event->button() == Qt::LeftButton && FInnerEdit->rect().contains(event->position().toPoint()) && OnClick)
            OnClick(this);
        break;
    case QEvent::MouseMove:
        if (OnMouseMove)
            OnMouseMove(this, event->modifiers(), at.x(), at.y());
        break;
    default: break;
    }
}

bool TVorqCustomTextEdit::ContextPopupHandled(QPoint innerPos)
{
    // Stays false unless the handler sets it, in which case the caller shows no menu.
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup(this, FInnerEdit->mapTo(this, innerPos), handled);
    return handled;
}

void TVorqCustomTextEdit::enterEvent(QEnterEvent* event)
{
    TVorqCustomEdit::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TVorqCustomTextEdit::leaveEvent(QEvent* event)
{
    TVorqCustomEdit::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

QString TVorqCustomTextEdit::Text() const
{
    return FInnerEdit->text();
}

void TVorqCustomTextEdit::SetText(const QString& value)
{
    SetEditValue(Variant(value));
}

Variant TVorqCustomTextEdit::DisplayValue() const
{
    return Variant(FInnerEdit->text());
}

int TVorqCustomTextEdit::SelStart() const
{
    // With no selection the start is the caret position.
    return FInnerEdit->hasSelectedText() ? FInnerEdit->selectionStart() : FInnerEdit->cursorPosition();
}

void TVorqCustomTextEdit::SetSelStart(int value)
{
    // Clamped to the text, for example 10 on "abc" becomes 3.
    FInnerEdit->setCursorPosition(qBound(0, value, int(FInnerEdit->text().size())));
}

int TVorqCustomTextEdit::SelLength() const
{
    return FInnerEdit->hasSelectedText() ? FInnerEdit->selectionLength() : 0;
}

void TVorqCustomTextEdit::SetSelLength(int value)
{
    SetSelection(SelStart(), value);
}

void TVorqCustomTextEdit::SetSelection(int start, int length)
{
    const int size = int(FInnerEdit->text().size());
    start = qBound(0, start, size);
    // For example, on "hello", SetSelection(3, 10) keeps start 3 and bounds the length to 2,
    // selecting "lo". A length of 0 or less just places the caret at start.
    length = qBound(0, length, size - start);
    if (length == 0)
        FInnerEdit->setCursorPosition(start);
    else
        FInnerEdit->setSelection(start, length);
}

int TVorqCustomTextEdit::CursorPos() const
{
    return FInnerEdit->cursorPosition();
}

QString TVorqCustomTextEdit::SelText() const
{
    return FInnerEdit->selectedText();
}

void TVorqCustomTextEdit::SetSelText(const QString& value)
{
    // An edit like typing.
    const UserAction action(*this);
    // Inserted as given, without the line and char-case cleaning that InsertUserText applies.
    FInnerEdit->insert(value);
}

void TVorqCustomTextEdit::SelectAll()
{
    FInnerEdit->selectAll();
}

void TVorqCustomTextEdit::CopyToClipboard()
{
    FInnerEdit->copy();
}

void TVorqCustomTextEdit::CutToClipboard()
{
    // With nothing selected nothing is copied. Without CanModify a cut still copies but deletes
    // nothing.
    if (SelLength() == 0)
        return;
    CopyToClipboard();
    if (!CanModify())
        return;
    const UserAction action(*this);
    FInnerEdit->del();
}

void TVorqCustomTextEdit::PasteFromClipboard()
{
    if (!CanModify())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    // The mime data is only checked for text; the text itself is read afresh from the clipboard.
    InsertUserText(QApplication::clipboard()->text());
}

void TVorqCustomTextEdit::ClearSelection()
{
    if (SelLength() == 0 || !CanModify())
        return;
    const UserAction action(*this);
    FInnerEdit->del();
}

void TVorqCustomTextEdit::InsertUserText(const QString& text)
{
    // Keeps the first line without control characters, then applies the char case. For example,
    // "a\tb\ncd" becomes "ab".
    QString line = SingleLineText(text);
    line = InCharCase(line, Properties()->CharCase());
    const UserAction action(*this);
    FInnerEdit->insert(line);
}

QString TVorqCustomTextEdit::SingleLineText(const QString& text)
{
    // The text ends at the first CR, LF, line separator or paragraph separator; if there is none,
    // all of it is used.
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n' || text[i] == QChar::LineSeparator ||
            text[i] == QChar::ParagraphSeparator) {
            end = i;
            break;
        }
    QString line;
    line.reserve(end);
    for (qsizetype i = 0; i < end; ++i)
        if (text[i].category() != QChar::Other_Control)
            line.append(text[i]);
    return line;
}

void TVorqCustomTextEdit::LockInnerEditRepainting()
{
    // Counted, so nested lock/unlock pairs work; only the first lock turns updates off.
    if (FRepaintLocks++ == 0)
        FInnerEdit->setUpdatesEnabled(false);
}

void TVorqCustomTextEdit::UnlockInnerEditRepainting()
{
    // An unlock without a lock is ignored, so the counter never goes below zero.
    if (FRepaintLocks == 0)
        return;
    // The last unlock turns updates back on and repaints once.
    if (--FRepaintLocks == 0) {
        FInnerEdit->setUpdatesEnabled(true);
        FInnerEdit->update();
    }
}

QMenu* TVorqCustomTextEdit::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    const bool canModify = CanModify();
    const bool selected = SelLength() > 0;
    // Paste is enabled only for non-empty clipboard text.
    const bool hasClipboardText = [] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasText() && !QApplication::clipboard()->text().isEmpty();
    }();
    // Each action gets an object name, so it can be found by name.
    auto add = [&](const QString& name, const QString& text, bool enabled, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Undo and redo are offered only when text changes are not routed, and each runs as a user
    // action.
    if (!RoutesTextChanges()) {
        add(QStringLiteral("edit-undo"), QLineEdit::tr("&Undo"), canModify && FInnerEdit->isUndoAvailable(), [this] {
            const UserAction action(*this);
            FInnerEdit->undo();
        });
        add(QStringLiteral("edit-redo"), QLineEdit::tr("&Redo"), canModify && FInnerEdit->isRedoAvailable(), [this] {
            const UserAction action(*this);
            FInnerEdit->redo();
        });
        menu->addSeparator();
    }
    // Any non-normal echo mode disables cut and copy, so hidden text cannot be copied out.
    const bool password = FInnerEdit->echoMode() != QLineEdit::Normal;
    add(QStringLiteral("edit-cut"), QLineEdit::tr("Cu&t"), canModify && selected && !password,
        [this] { CutToClipboard(); });
    add(QStringLiteral("edit-copy"), QLineEdit::tr("&Copy"), selected && !password, [this] { CopyToClipboard(); });
    add(QStringLiteral("edit-paste"), QLineEdit::tr("&Paste"), canModify && hasClipboardText,
        [this] { PasteFromClipboard(); });
    add(QStringLiteral("edit-delete"), QLineEdit::tr("Delete"), canModify && selected, [this] { ClearSelection(); });
    menu->addSeparator();
    add(QStringLiteral("select-all"), QLineEdit::tr("Select All"), !FInnerEdit->text().isEmpty(),
        [this] { SelectAll(); });
    return menu;
}

void TVorqCustomTextEdit::FireKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Handlers are skipped while IsMyMessage() is true; a handler may change the key, and 0
    // swallows it.
    if (!IsMyMessage() && OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TVorqCustomTextEdit::FireKeyPress(QChar& key)
{
    if (!IsMyMessage() && OnKeyPress)
        OnKeyPress(this, key);
}

void TVorqCustomTextEdit::HandleKeyPress(QKeyEvent* event)
{
    // The whole key press runs inside a UserAction, so a text change it causes counts as a user
    // edit.
    const UserAction action(*this);
    if (!ProcessKeyPress(event))
        FInnerEdit->BaseKeyPress(event);
}

// Returns true when the event is finished here, accepted or left to the form, and false when the
// inner editor should handle the original event.
bool TVorqCustomTextEdit::ProcessKeyPress(QKeyEvent* event)
{
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    FireKeyDown(key, shift);
    // KeyDown runs only when OnKeyDown left a key.
    if (key != 0)
        KeyDown(key, shift);
    // A key zeroed by OnKeyDown or KeyDown is accepted and never reaches the inner editor.
    if (key == 0) {
        event->accept();
        return true;
    }
    const bool binding = MayBeBinding(event);
    if (binding && HandleStandardBinding(event)) {
        event->accept();
        return true;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Left to the form (cancel button, focus change).
        event->ignore();
        return true;
    }
    QString text = event->text();
    // A backspace with empty text gets "\b", so it passes through the KeyPress filters like a
    // typed character; KeyPress lets it through only when CanModify.
    if (text.isEmpty() && key == Qt::Key_Backspace)
        text = QStringLiteral("\b");
    // Navigation and copy bindings, and keys that type nothing, go straight to the base.
    if ((binding && IsNavigationBinding(event)) || text.isEmpty())
        return false;
    if (!IsTypedCharacter(text[0])) {
        // Without routed changes the inner editor handles other control characters itself.
        if (!RoutesTextChanges())
            return false;
        // Under routed changes the inner editor gets no other control keys.
        event->ignore();
        return true;
    }
    // For example, Ctrl+Q typing "q" is ignored here so that the form's shortcut can take it.
    if (text[0].isPrint() && IsShortcutModifier(shift)) {
        // A shortcut of the form, not a character.
        event->ignore();
        return true;
    }
    QString passOn;
    // Each character passes OnKeyPress, which may change it or set it to 0, and then KeyPress,
    // which may reject it. For example, "ab" with 'b' rejected leaves "a".
    for (QChar c : std::as_const(text)) {
        FireKeyPress(c);
        if (c != QChar(0) && KeyPress(c))
            passOn.append(c);
    }
    if (passOn.isEmpty()) {
        event->accept();
        return true;
    }
    // Unchanged characters let the base take the original event.
    if (passOn == text)
        return false;
    // A rebuilt event carries the accepted characters. It has no key code when the result is a
    // single letter, and otherwise keeps the original one. The original event takes on the rebuilt
    // event's acceptance.
    QKeyEvent changed(event->type(), passOn.size() == 1 && passOn[0].isLetter() ? 0 : event->key(), event->modifiers(),
                      passOn, event->isAutoRepeat());
    FInnerEdit->BaseKeyPress(&changed);
    event->setAccepted(changed.isAccepted());
    return true;
}

void TVorqCustomTextEdit::HandleKeyRelease(QKeyEvent* event)
{
    int key = event->key();
    // OnKeyUp may zero the key, and then KeyUp is skipped.
    if (!IsMyMessage() && OnKeyUp)
        OnKeyUp(this, key, event->modifiers());
    if (key != 0)
        KeyUp(key, event->modifiers());
}

void TVorqCustomTextEdit::KeyUp(int&, Qt::KeyboardModifiers) {}

bool TVorqCustomTextEdit::KeyPress(QChar& key)
{
    // Enter always passes, even when read-only. It beeps when FBeepOnEnter is set and the window
    // has no visible, enabled default button.
    if (key == u'\r') {
        if (FBeepOnEnter && !HasDefaultButton(this))
            VorqBeep();
        return true;
    }
    // When the text cannot change, every other character is rejected.
    if (!CanModify())
        return false;
    key = InCharCase(key, Properties()->CharCase());
    return true;
}

bool TVorqCustomTextEdit::HandleClipboardBinding(QKeyEvent* event)
{
    // Cut and paste run through the editor's own methods, which check CanModify and clean pasted
    // text. Copy is not caught here and reaches the base as a navigation binding.
    if (event->matches(QKeySequence::Cut)) {
        CutToClipboard();
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return true;
    }
    return false;
}

bool TVorqCustomTextEdit::IsTextChangingBinding(QKeyEvent* event)
{
    return event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
}

bool TVorqCustomTextEdit::HandleStandardBinding(QKeyEvent* event)
{
    if (HandleClipboardBinding(event))
        return true;
    // The inner editor carries these out itself, when a change is allowed.
    return IsTextChangingBinding(event) && !CanModify();
}

void TVorqCustomTextEdit::HandleInputMethodCommit(const QString& commit)
{
    const UserAction action(*this);
    QString passOn;
    for (QChar c : commit) {
        // Non-printable committed characters are skipped. The ones passed are inserted together in
        // one insert.
        if (!c.isPrint())
            continue;
        FireKeyPress(c);
        if (c != QChar(0) && KeyPress(c))
            passOn.append(c);
    }
    if (!passOn.isEmpty())
        FInnerEdit->insert(passOn);
}

void TVorqCustomTextEdit::HandleDrop(const QString& text, int position)
{
    if (!CanModify())
        return;
    // The caret moves to the drop point before inserting, so the drop never replaces a selection.
    SetSelection(ClickedCaret(position), 0);
    InsertUserText(text);
}

void TVorqCustomTextEdit::HandleMiddleClickPaste(int position)
{
    if (!CanModify())
        return;
    // An installed source takes precedence over the desktop selection; nothing, or an empty text,
    // pastes nothing.
    const std::optional<QString> selection = SelectionSource() ? SelectionSource()() : DesktopSelection();
    if (!selection || selection->isEmpty())
        return;
    const QString text = *selection;
    SetSelection(ClickedCaret(position), 0);
    InsertUserText(text);
}

void TVorqCustomTextEdit::HandleFocusIn()
{
    // Already entered, as after a window switch, nothing runs again, not even AutoSelect.
    if (IsEntered())
        return;
    EnterEditor();
    if (Properties()->AutoSelect())
        SelectAll();
    ApplyTextProperties();
}

void TVorqCustomTextEdit::FocusLeft(int selStart, int selLength)
{
    // HideSelection off keeps the selection shown while the focus is elsewhere.
    if (!Properties()->HideSelection() && selLength > 0)
        SetSelection(selStart, selLength);
}

bool TVorqCustomTextEdit::HandleFocusOut()
{
    // When ExitEditor refuses, the properties are not reapplied and false tells the inner editor
    // to take the focus back.
    const bool stays = !ExitEditor();
    if (!stays)
        ApplyTextProperties();
    return !stays;
}

void TVorqCustomTextEdit::PropertiesChanged()
{
    // The inner editor is brought up to date before the base handling runs.
    ApplyTextProperties();
    TVorqCustomEdit::PropertiesChanged();
}

void TVorqCustomTextEdit::ApplyTextProperties()
{
    const TVorqCustomTextEditProperties& p = *Properties();
    FInnerEdit->setReadOnly(p.ReadOnly());
    // A MaxLength of 0 or below means UnlimitedLength. The limit is set only when it differs,
    // under FWritingInner, so a truncation by setMaxLength is not taken for an outside change.
    const int maxLength = p.MaxLength() > 0 ? p.MaxLength() : UnlimitedLength;
    if (FInnerEdit->maxLength() != maxLength) {
        ++FWritingInner;
        FInnerEdit->setMaxLength(maxLength);
        --FWritingInner;
    }
    // Any PasswordChar turns on password echo, but the character itself is not applied.
    const bool password = p.EchoMode() == TVorqEditEchoMode::eemPassword || !p.PasswordChar().isNull();
    FInnerEdit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    Qt::Alignment horz = Qt::AlignLeft;
    // While focused with UseLeftAlignmentOnEditing, the text is left-aligned whatever the set
    // alignment.
    if (!(Focused() && p.UseLeftAlignmentOnEditing())) {
        if (p.Alignment().Horz == TVorqAlignmentHorz::taRightJustify)
            horz = Qt::AlignRight;
        else if (p.Alignment().Horz == TVorqAlignmentHorz::taCenter)
            horz = Qt::AlignHCenter;
    }
    FInnerEdit->setAlignment(horz | Qt::AlignVCenter);
    ApplyHideSelection(p.HideSelection());
    // Incremental search: the lookup items complete the text inline.
    QStringList items;
    if (p.UseLookupData() && p.IncrementalSearch()) {
        items = p.LookupItems();
        if (p.LookupItemsSorted())
            items.sort(Qt::CaseInsensitive);
    }
    // The completer is rebuilt only when the item list changed, or when its presence no longer
    // matches, for example an empty list with a completer still set.
    if (items != FCompleterItems || (items.isEmpty() != (FInnerEdit->completer() == nullptr))) {
        FCompleterItems = items;
        if (items.isEmpty()) {
            if (QCompleter* old = FInnerEdit->completer())
                old->deleteLater();
            FInnerEdit->setCompleter(nullptr);
        } else {
            auto* completer = new QCompleter(items, FInnerEdit);
            completer->setCompletionMode(QCompleter::InlineCompletion);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            if (p.LookupItemsSorted())
                completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
            if (QCompleter* old = FInnerEdit->completer())
                old->deleteLater();
            FInnerEdit->setCompleter(completer);
        }
    }
}

void TVorqCustomTextEdit::ApplyHideSelection(bool hide)
{
    // The focus moving to another window leaves the selection in place, drawn
    // in the inactive colours: hidden, the highlight is drawn as the base.
    if (hide == FSelectionHidden)
        return;
    FSelectionHidden = hide;
    // The palette is reset first, so turning hiding off restores the normal colours, and hiding
    // takes the base and text colours from the default palette.
    FInnerEdit->setPalette(QPalette());
    if (!hide)
        return;
    QPalette pal;
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 FInnerEdit->palette().color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 FInnerEdit->palette().color(QPalette::Inactive, QPalette::Text));
    FInnerEdit->setPalette(pal);
}

void TVorqCustomTextEdit::SynchronizeDisplayValue()
{
    Variant display;
    // The properties derive the shown text from the edit value and the focus state; a null or
    // empty result shows an empty string.
    Properties()->PrepareDisplayValue(EditValue(), display, Focused());
    SetInnerText(display.IsNullOrEmpty() ? QString() : display.AsText());
}

void TVorqCustomTextEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    // A null or empty display value becomes an empty string.
    editValue = Variant(displayValue.IsNullOrEmpty() ? QString() : displayValue.AsText());
}

void TVorqCustomTextEdit::SetInnerText(const QString& text)
{
    // The counter marks the coming change as the editor's own. The guarded text is set before
    // setText, so a restore targets the new text.
    ++FWritingInner;
    FGuardedText = text;
    if (FInnerEdit->text() != text)
        FInnerEdit->setText(text);
    --FWritingInner;
}

void TVorqCustomTextEdit::InnerTextChangedSlot()
{
    // Under routed changes, a change not made through SetInnerText is counted, logged and
    // reverted, with the caret put back at the former SelStart, clamped to the text.
    if (FWritingInner == 0 && RoutesTextChanges()) {
        ++FTextRestoredCount;
        qCWarning(lcVorqEdit) << "text changed behind the editor; its own text restored";
        const int start = SelStart();
        SetInnerText(GuardedText());
        SetSelection(start, 0);
        return;
    }
    // Without routing, an outside change becomes the new guarded text. Own and unrouted outside
    // changes both go on to InnerTextChanged.
    if (FWritingInner == 0)
        FGuardedText = FInnerEdit->text();
    InnerTextChanged();
}

void TVorqCustomTextEdit::InnerTextChanged()
{
    // UserEdited follows only changes made inside a UserAction and outside synchronizing;
    // ContentChanged follows every change that reaches here.
    if (FUserActions > 0 && !IsSynchronizing())
        UserEdited();
    ContentChanged();
}

} // namespace vorq
