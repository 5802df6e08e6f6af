#pragma once
// The single-line text editor: a frameless QLineEdit inside the editor's
// container. Every key runs through three stages (key down, key press, key
// up), each of which may swallow it; the standard key bindings, the context
// menu, drops, the middle-click paste and input-method commits are routed
// through the editor's own operations, so that a derived editor (the masked
// edit) sees every change of the text. Qt's input masks and validators are
// not used; the incremental search over the lookup items is a completer.

#include "vorq_custom_edit.h"
#include "vorq_text_edit_properties.h"

#include <QLineEdit>
#include <QMenu>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorq {

class TVorqCustomTextEdit;

// The text of the primary selection that a middle click pastes, or none. By
// default the desktop's selection clipboard; tests put a source in place.
using TVorqSelectionSource = std::function<std::optional<QString>()>;
// Returns the source that was in place; an empty one restores the default.
TVorqSelectionSource SetVorqSelectionSource(TVorqSelectionSource source);

// The inner editor; hands its events to its owner first.
class TVorqInnerTextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TVorqInnerTextEdit(TVorqCustomTextEdit* owner);

    // The stock handling, for keys that the owner passes on.
    void BaseKeyPress(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TVorqCustomTextEdit* FOwner;
};

class TVorqCustomTextEdit : public TVorqCustomEdit {
    Q_OBJECT
public:
    explicit TVorqCustomTextEdit(QWidget* parent = nullptr);
    ~TVorqCustomTextEdit() override;

    TVorqCustomTextEditProperties* Properties() const;
    TVorqCustomTextEditProperties* ActiveProperties() const { return Properties(); }
    TVorqInnerTextEdit* InnerEdit() const { return FInnerEdit; }

    // The placeholder shown while the text is empty.
    QString TextHint() const;
    void SetTextHint(const QString& value);
    // Enter that no one takes (no default button in the window) beeps.
    bool BeepOnEnter() const { return FBeepOnEnter; }
    void SetBeepOnEnter(bool value) { FBeepOnEnter = value; }
    // No text caret is drawn.
    void SetCaretHidden(bool value);
    bool CaretHidden() const { return FCaretHidden; }

    // Mouse events; positions are the editor's.
    TVorqNotifyEvent OnClick;
    TVorqNotifyEvent OnDblClick;
    TVorqNotifyEvent OnMouseEnter;
    TVorqNotifyEvent OnMouseLeave;
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseDown;
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)> OnMouseUp;
    std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)> OnMouseMove;
    // Before the context menu; handled = true shows none.
    std::function<void(QObject* sender, QPoint mousePos, bool& handled)> OnContextPopup;

    // The text shown.
    virtual QString Text() const;
    virtual void SetText(const QString& value);
    Variant DisplayValue() const override;

    // Selection: SelStart is the start of the selection, SelLength its length,
    // CursorPos the end where the caret is. Setting SelStart collapses the
    // selection there; setting SelLength selects from SelStart on.
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    int CursorPos() const;
    QString SelText() const;
    virtual void SetSelText(const QString& value);
    void SelectAll();

    virtual void CutToClipboard();
    virtual void CopyToClipboard();
    virtual void PasteFromClipboard();
    // The Delete item of the context menu.
    virtual void ClearSelection();

    // Painting lock; counted.
    void LockInnerEditRepainting();
    void UnlockInnerEditRepainting();

    // A text that came into the inner editor behind the editor's back was
    // replaced by the editor's own; counts such repairs (0 is expected).
    int TextRestoredCount() const { return FTextRestoredCount; }

    // The context menu that a right click shows (the caller owns it).
    QMenu* CreateContextMenu();
    // A menu of the caller's to show instead of the built-in one.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

    // What the inner editor reports.
    void HandleKeyPress(QKeyEvent* event);
    virtual void HandleKeyRelease(QKeyEvent* event);
    virtual void HandleInputMethodCommit(const QString& commit);
    virtual void HandleDrop(const QString& text, int position);
    virtual void HandleMiddleClickPaste(int position);
    virtual void HandleLeftButtonDown() {}
    // The inner editor has placed the caret where a left click put it.
    virtual void HandleLeftButtonPlaced() {}
    // The caret a click or a drop at position gives.
    virtual int ClickedCaret(int position) const { return position; }
    virtual void HandleLeftButtonDrag() {}
    virtual void HandleDoubleClick() {}
    // The mouse events for the published events (positions of the inner editor).
    void FireMouse(QMouseEvent* event);
    // Answers true when OnContextPopup handled the menu request.
    bool ContextPopupHandled(QPoint innerPos);
    void HandleFocusIn();
    // Answers false when focus is to return to the editor.
    bool HandleFocusOut();
    // The focus has left (the selection it had before the inner editor dropped it).
    virtual void FocusLeft(int selStart, int selLength);

    // A pasted or dropped text as a single-line editor takes it: up to the
    // first line break, without control characters.
    static QString SingleLineText(const QString& text);

protected:
    TVorqCustomTextEdit(std::unique_ptr<TVorqCustomTextEditProperties> properties, QWidget* parent);

    // The three stages; answers false when the inner editor is to handle the
    // event itself.
    bool ProcessKeyPress(QKeyEvent* event);
    // Key press stage: answer true to pass the (possibly changed) character
    // on to the inner editor, false to swallow it.
    virtual bool KeyPress(QChar& key);
    virtual void KeyUp(int& key, Qt::KeyboardModifiers shift);
    // A standard key binding that changes the text; answer true when handled.
    virtual bool HandleStandardBinding(QKeyEvent* event);
    // Cut and paste carried out through this editor; true when the event was one of them.
    bool HandleClipboardBinding(QKeyEvent* event);
    // Undo, redo and the word and line deletions: bindings that change the text.
    static bool IsTextChangingBinding(QKeyEvent* event);
    // Whether typed characters go to the inner editor as they are.
    virtual bool RoutesTextChanges() const { return false; }
    // Inserts a pasted, dropped or middle-clicked text at the selection.
    virtual void InsertUserText(const QString& text);

    void PropertiesChanged() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void SynchronizeDisplayValue() override;
    void PrepareEditValue(const Variant& displayValue, Variant& editValue, bool editFocused) override;

    // Puts a text into the inner editor without touching the edit value.
    void SetInnerText(const QString& text);
    // The inner editor's text changed; the override calls the base.
    virtual void InnerTextChanged();
    // The text the inner editor must hold when something bypassed the editor.
    virtual QString GuardedText() const { return FGuardedText; }
    bool IsWritingInner() const { return FWritingInner > 0; }
    // Sets the selection with the caret at its end.
    void SetSelection(int start, int length);

    // Raises the key-down event, unless the editor sent the key to itself.
    void FireKeyDown(int& key, Qt::KeyboardModifiers shift);
    void FireKeyPress(QChar& key);

    // The outermost user action begins and ends (the ones inside it are part of it).
    virtual void UserActionBegan() {}
    virtual void UserActionEnded() {}
    bool InUserAction() const { return FUserActions > 0; }

    // A user action that may change the text runs inside this.
    class UserAction {
    public:
        explicit UserAction(TVorqCustomTextEdit& edit) : FEdit(edit)
        {
            if (FEdit.FUserActions++ == 0)
                FEdit.UserActionBegan();
        }
        ~UserAction()
        {
            if (--FEdit.FUserActions == 0)
                FEdit.UserActionEnded();
        }
        UserAction(const UserAction&) = delete;
        UserAction& operator=(const UserAction&) = delete;

    private:
        TVorqCustomTextEdit& FEdit;
    };

private:
    void InnerTextChangedSlot();
    void ApplyTextProperties();
    void ApplyHideSelection(bool hide);

    TVorqInnerTextEdit* FInnerEdit;
    QPointer<QMenu> FPopupMenu;
    int FWritingInner = 0;
    int FUserActions = 0;
    int FRepaintLocks = 0;
    int FTextRestoredCount = 0;
    QString FGuardedText;
    bool FBeepOnEnter = true;
    bool FSelectionHidden = false;
    bool FCaretHidden = false;
    QStringList FCompleterItems;
};

} // namespace vorq
