#pragma once
// The editor base of the library: a framed container that owns its properties
// object, holds the edit value, shows the properties' buttons at its right
// edge, and runs validation (on Enter and on leaving) and the Esc reset.

#include "vorq_edit_properties.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace vorq {

// The default system beep. Tests put a counting hook in place.
using TVorqBeepHook = std::function<void()>;
void VorqBeep();
// Returns the hook that was in place; an empty hook restores the system beep.
TVorqBeepHook SetVorqBeepHook(TVorqBeepHook hook);

// Shows a validation error of an editor. By default a message box; tests put a
// recording hook in place.
using TVorqEditErrorHook = std::function<void(QWidget* edit, const QString& message)>;
TVorqEditErrorHook SetVorqEditErrorHook(TVorqEditErrorHook hook);

using TVorqEditingEvent = std::function<void(QObject* sender, bool& canEdit)>;

class TVorqCustomEdit : public QFrame {
    Q_OBJECT
public:
    ~TVorqCustomEdit() override;

    TVorqCustomEditProperties* Properties() const { return FProperties.get(); }
    // Copies the given settings (Assign).
    void SetProperties(const TVorqCustomEditProperties& value);
    TVorqCustomEditProperties* ActiveProperties() const { return FProperties.get(); }

    const Variant& EditValue() const { return FEditValue; }
    void SetEditValue(const Variant& value);
    // The value that is being typed: the edit value unless overridden.
    virtual Variant EditingValue() const;
    bool ModifiedAfterEnter() const { return FModifiedAfterEnter; }
    void SetModifiedAfterEnter(bool value) { FModifiedAfterEnter = value; }
    // Input typed since the last validation or value assignment.
    bool EditModified() const { return FEditModified; }
    bool IsDestroying() const { return FDestroying; }
    bool Focused() const;

    // Checks the shown value: the properties' check, then OnValidate. A failed
    // check reports its message (the error hook) and answers false; a passed
    // check makes the shown value the edit value.
    bool ValidateEdit();
    // Esc: back to the value the editor had when it was entered.
    void Reset();
    // Whether a user edit may change the value (ReadOnly, OnEditing).
    bool CanModify();

    // The display value of the editor (the inner text for text editors).
    virtual Variant DisplayValue() const = 0;

    // Events.
    TVorqEditingEvent OnEditing;
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyUp;
    // Keys the editor does not use itself (Up, Down, Left at the start...),
    // for a grid that holds it as its in-place editor.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnAfterKeyDown;
    TVorqNotifyEvent OnEnter;
    TVorqNotifyEvent OnExit;

    // The buttons' widgets (visible buttons only, in collection order).
    int VisibleButtonCount() const { return int(FButtonWidgets.size()); }
    QToolButton* ButtonWidget(int visibleIndex) const;
    // The collection index of the visible button with the given index, or -1.
    int ButtonIndexOfVisible(int visibleIndex) const;
    // What a click on a visible button does; raises OnButtonClick.
    virtual void DoButtonClick(int visibleIndex);

signals:
    void EditValueChanged();

protected:
    TVorqCustomEdit(std::unique_ptr<TVorqCustomEditProperties> properties, QWidget* parent);

    // Draws the panel of a line edit of the same style, with its focus frame.
    void paintEvent(QPaintEvent* event) override;

    // The widget that takes the focus and the keys, placed left of the buttons.
    void SetInnerWidget(QWidget* inner);
    QWidget* InnerWidget() const { return FInner; }

    // Runs after every change notice of the properties.
    virtual void PropertiesChanged();
    // Shows the edit value.
    virtual void SynchronizeDisplayValue() = 0;
    // Turns a display value into an edit value.
    virtual void PrepareEditValue(const Variant& displayValue, Variant& editValue, bool editFocused);
    // Stores the edit value without validation (user edits).
    void InternalSetEditValue(const Variant& value);
    // Shows the edit value (SynchronizeDisplayValue), marked as not typed.
    void ShowEditValue();
    // Stores the edit value without showing it or raising events.
    void StoreEditValue(const Variant& value) { FEditValue = value; }
    void DoAfterKeyDown(int& key, Qt::KeyboardModifiers shift);
    // A user edit changed the shown text.
    void UserEdited();
    void SetEditModified(bool value) { FEditModified = value; }
    // The content changed (user or code): raises OnChange.
    void ContentChanged();

    // Key stages shared by all editors: Enter validates (ValidateOnEnter),
    // Esc resets, ClickKey clicks the default button. Set key to 0 to swallow.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    // The first focus-in enters; the editor stays entered until it is left.
    void EnterEditor();
    // Answers false when validation failed and focus is to stay.
    bool ExitEditor();
    bool IsEntered() const { return FEntered; }
    bool IsMyMessage() const { return FMyMessage; }
    void SetMyMessage(bool value) { FMyMessage = value; }
    bool IsValidating() const { return FValidating; }
    // True while the edit value is being shown.
    bool IsSynchronizing() const { return FSynchronizing > 0; }

private:
    void RebuildButtons();
    void ButtonClicked();

    std::unique_ptr<TVorqCustomEditProperties> FProperties;
    Variant FEditValue;
    Variant FEntryEditValue;
    bool FModifiedAfterEnter = false;
    bool FEditModified = false;
    bool FDestroying = false;
    bool FValidating = false;
    bool FEntered = false;
    bool FMyMessage = false;
    int FSynchronizing = 0;
    QWidget* FInner = nullptr;
    QHBoxLayout* FLayout;
    QList<QToolButton*> FButtonWidgets;
    QList<QPointer<TVorqEditButton>> FButtonSources;
};

} // namespace vorq
