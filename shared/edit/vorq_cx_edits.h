#pragma once
// The button edit: the masked edit with its buttons at the right edge, each
// of which may be bound to an action. A bound action runs before the click
// event; its Enabled and Visible switch the button's, and a glyph button may
// take the action's image.

#include "vorq_cx_mask_edit.h"

#include <QAction>
#include <QPointer>

#include <memory>
#include <vector>

namespace vorq {

// Properties with one ellipsis button (the default button).
class TVorqCxButtonEditProperties : public TVorqCxMaskEditProperties {
    Q_OBJECT
public:
    explicit TVorqCxButtonEditProperties(QObject* parent = nullptr);

    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    TVorqCustomEdit* CreateEditor(QWidget* parent) const override;
    void Assign(const TVorqCustomEditProperties& source) override;

    // Never stored with a form.
    bool HideCursor() const { return FHideCursor; }
    void SetHideCursor(bool value);

private:
    bool FHideCursor = false;
};

// Drives one button from one action. Neither is owned; a button or action
// that goes away ends the link's effect.
class TVorqCxEditButtonActionLink : public QObject {
    Q_OBJECT
public:
    explicit TVorqCxEditButtonActionLink(TVorqEditButton* client);

    TVorqEditButton* Client() const { return FClient; }
    QAction* Action() const { return FAction; }
    void SetAction(QAction* action);
    // The action's Enabled and Visible reach the button.
    bool IsEnabledLinked() const { return true; }
    bool IsVisibleLinked() const { return true; }

private:
    void ActionChanged();
    void EnabledChanged(bool value);
    void VisibleChanged(bool value);

    QPointer<TVorqEditButton> FClient;
    QPointer<QAction> FAction;
    bool FEnabled = true;
    bool FVisible = true;
};

// One binding: an action link and the glyph choice.
class TVorqCxEditButtonAction {
public:
    TVorqCxEditButtonAction() = default;
    TVorqCxEditButtonAction(const TVorqCxEditButtonAction&) = delete;
    TVorqCxEditButtonAction& operator=(const TVorqCxEditButtonAction&) = delete;

    bool UseGlyph() const { return FUseGlyph; }
    void SetUseGlyph(bool value) { FUseGlyph = value; }
    TVorqCxEditButtonActionLink* ActionLink() const { return FActionLink.get(); }
    void BindAction(TVorqEditButton* client, QAction* action);

private:
    bool FUseGlyph = false;
    std::unique_ptr<TVorqCxEditButtonActionLink> FActionLink;
};

class TVorqCxButtonEdit : public TVorqCxMaskEdit {
    Q_OBJECT
public:
    explicit TVorqCxButtonEdit(QWidget* parent = nullptr);
    ~TVorqCxButtonEdit() override;

    TVorqCxButtonEditProperties* Properties() const;

    // Binds the button with the index (in Properties()->Buttons()) to the
    // action; no action removes the button's binding.
    void AiSetButtonAction(QAction* action, int buttonIndex, bool useGlyph);
    // The index of the button's binding, or -1.
    int IndexOfButtonAction(const TVorqEditButton* button) const;
    // The bindings in the order they were made (null before the first).
    int ButtonActionCount() const { return FEditButtonActions ? int(FEditButtonActions->size()) : 0; }
    bool HasButtonActionList() const { return FEditButtonActions != nullptr; }
    TVorqCxEditButtonAction* ButtonAction(int index) const { return FEditButtonActions->at(index).get(); }

    // The bound action runs first (an enabled, visible action with a handler),
    // then the click event.
    void DoButtonClick(int visibleIndex) override;

protected:
    // HideCursor reaches the inner editor.
    void PropertiesChanged() override;

private:
    void ButtonRemoving(TVorqEditButton* button);

    std::unique_ptr<std::vector<std::unique_ptr<TVorqCxEditButtonAction>>> FEditButtonActions;
};

} // namespace vorq
