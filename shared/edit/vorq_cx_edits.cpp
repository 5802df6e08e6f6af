/*
 * Implements the button edit, a masked edit whose buttons can each be bound to an action. The
 * properties start with one default ellipsis button and carry HideCursor, which reaches the editor
 * through Changed and then PropertiesChanged. The edit owns a list of bindings, and each binding
 * holds a link that copies one action's Enabled and Visible onto one button. AiSetButtonAction
 * replaces a button's binding and appends the new one at the end of the list. ButtonRemoving drops
 * the binding of a button that is being removed, and DoButtonClick runs a bound TVorqAction before
 * the base click handling.
 */
#include "vorq_cx_edits.h"

#include "vorq_action_list.h"

namespace vorq {

// ---- TVorqCxButtonEditProperties

TVorqCxButtonEditProperties::TVorqCxButtonEditProperties(QObject* parent) : TVorqCxMaskEditProperties(parent)
{
    TVorqEditButton* button = Buttons()->Add();
    button->SetKind(TVorqEditButtonKind::bkEllipsis);
    button->SetDefault(true);
}

std::unique_ptr<TVorqCustomEditProperties> TVorqCxButtonEditProperties::CreateInstance() const
{
    return std::make_unique<TVorqCxButtonEditProperties>();
}

TVorqCustomEdit* TVorqCxButtonEditProperties::CreateEditor(QWidget* parent) const
{
    auto* edit = new TVorqCxButtonEdit(parent);
    edit->Properties()->Assign(*this);
    return edit;
}

void TVorqCxButtonEditProperties::Assign(const TVorqCustomEditProperties& source)
{
    const TVorqEditPropertiesUpdate update(*this);
    TVorqCxMaskEditProperties::Assign(source);
    // Only a button edit source carries HideCursor; any other source leaves the current value as
    // it is.
    if (const auto* buttons = qobject_cast<const TVorqCxButtonEditProperties*>(&source))
        SetHideCursor(buttons->FHideCursor);
}

void TVorqCxButtonEditProperties::SetHideCursor(bool value)
{
    // Changed fires only on a real change, so setting the same value again causes no repaint or
    // editor update.
    if (FHideCursor != value) {
        FHideCursor = value;
        Changed();
    }
}

// ---- TVorqCxEditButtonActionLink

TVorqCxEditButtonActionLink::TVorqCxEditButtonActionLink(TVorqEditButton* client) : FClient(client) {}

void TVorqCxEditButtonActionLink::SetAction(QAction* action)
{
    // disconnect(this) removes every connection from the old action to this link, so its changed
    // signal stops reaching this button.
    if (FAction)
        FAction->disconnect(this);
    FAction = action;
    if (!action)
        return;
    connect(action, &QAction::changed, this, &TVorqCxEditButtonActionLink::ActionChanged);
    // The button starts in the action's state.
    FEnabled = !action->isEnabled();
    FVisible = !action->isVisible();
    ActionChanged();
}

void TVorqCxEditButtonActionLink::ActionChanged()
{
    // FAction is a QPointer, so an action that has been destroyed reads as null here and the link
    // does nothing.
    if (!FAction)
        return;
    // The comparison is against the cached state, so a changed signal caused by anything else,
    // such as the text, leaves the button untouched.
    if (FAction->isEnabled() != FEnabled)
        EnabledChanged(FAction->isEnabled());
    if (FAction->isVisible() != FVisible)
        VisibleChanged(FAction->isVisible());
}

void TVorqCxEditButtonActionLink::EnabledChanged(bool value)
{
    FEnabled = value;
    // FClient is a QPointer, so a button that has been destroyed is skipped.
    if (IsEnabledLinked() && FClient)
        FClient->SetEnabled(value);
}

void TVorqCxEditButtonActionLink::VisibleChanged(bool value)
{
    FVisible = value;
    if (IsVisibleLinked() && FClient)
        FClient->SetVisible(value);
}

// ---- TVorqCxEditButtonAction

void TVorqCxEditButtonAction::BindAction(TVorqEditButton* client, QAction* action)
{
    // The old link is destroyed before the new one connects, which ends its connection to the
    // previous action.
    FActionLink.reset();
    FActionLink = std::make_unique<TVorqCxEditButtonActionLink>(client);
    FActionLink->SetAction(action);
    const auto* custom = qobject_cast<const TVorqAction*>(action);
    // A glyph is taken only when all of these hold: UseGlyph is set, the button is of glyph kind,
    // the action is a TVorqAction, and its image index is not negative.
    if (!FUseGlyph || !client || client->Kind() != TVorqEditButtonKind::bkGlyph || !custom || custom->ImageIndex() < 0)
        return;
    const TVorqActionList* list = custom->ActionList();
    // The index must lie inside the list's images. With two images, index 2 leaves the glyph
    // unchanged.
    if (!list || list->Images().isEmpty() || custom->ImageIndex() >= list->Images().size())
        return;
    client->SetGlyph(list->Images().at(custom->ImageIndex()));
}

// ---- TVorqCxButtonEdit

TVorqCxButtonEdit::TVorqCxButtonEdit(QWidget* parent)
    : TVorqCxMaskEdit(std::make_unique<TVorqCxButtonEditProperties>(), parent)
{
    // Keeps the binding list in step with the button collection, so no binding outlives its
    // button.
    connect(Properties()->Buttons(), &TVorqEditButtons::ButtonRemoving, this, &TVorqCxButtonEdit::ButtonRemoving);
}

TVorqCxButtonEdit::~TVorqCxButtonEdit()
{
    // The disconnect comes before the reset, so no ButtonRemoving call can arrive while the
    // binding list is being destroyed.
    Properties()->Buttons()->disconnect(this);
    FEditButtonActions.reset();
}

void TVorqCxButtonEdit::PropertiesChanged()
{
    TVorqCxMaskEdit::PropertiesChanged();
    // Runs after the base class on every properties change, so HideCursor always matches the
    // current properties.
    SetCaretHidden(Properties()->HideCursor());
}

TVorqCxButtonEditProperties* TVorqCxButtonEdit::Properties() const
{
    // The static_cast relies on the constructor having handed TVorqCxButtonEditProperties to the
    // base class.
    return static_cast<TVorqCxButtonEditProperties*>(TVorqCxMaskEdit::Properties());
}

int TVorqCxButtonEdit::IndexOfButtonAction(const TVorqEditButton* button) const
{
    if (!FEditButtonActions || !button)
        return -1;
    // Linear search by button pointer; the list order is the order in which bindings were made.
    for (size_t i = 0; i < FEditButtonActions->size(); ++i) {
        const TVorqCxEditButtonActionLink* link = (*FEditButtonActions)[i]->ActionLink();
        if (link && link->Client() == button)
            return int(i);
    }
    return -1;
}

void TVorqCxButtonEdit::AiSetButtonAction(QAction* action, int buttonIndex, bool useGlyph)
{
    if (FEditButtonActions) {
        // Any earlier binding of this button is erased first, so a button never holds two
        // bindings. An index outside the buttons makes this call throw EVorqError.
        const int index = IndexOfButtonAction(Properties()->Buttons()->Items(buttonIndex));
        if (index >= 0)
            FEditButtonActions->erase(FEditButtonActions->begin() + index);
    } else {
        // The list is created on the first call even when action is null, so HasButtonActionList
        // turns true without any binding.
        FEditButtonActions = std::make_unique<std::vector<std::unique_ptr<TVorqCxEditButtonAction>>>();
    }
    if (!action)
        return;
    auto binding = std::make_unique<TVorqCxEditButtonAction>();
    binding->SetUseGlyph(useGlyph);
    // A rebinding is appended, which moves that button's binding to the end of the list.
    binding->BindAction(Properties()->Buttons()->Items(buttonIndex), action);
    FEditButtonActions->push_back(std::move(binding));
}

void TVorqCxButtonEdit::ButtonRemoving(TVorqEditButton* button)
{
    // A removed button takes its binding with it.
    if (const int index = IndexOfButtonAction(button); index >= 0)
        FEditButtonActions->erase(FEditButtonActions->begin() + index);
}

void TVorqCxButtonEdit::DoButtonClick(int visibleIndex)
{
    // A negative result means there is no button to look up, but the base click handling still
    // runs.
    const int buttonIndex = ButtonIndexOfVisible(visibleIndex);
    if (buttonIndex >= 0) {
        const int index = IndexOfButtonAction(Properties()->Buttons()->Items(buttonIndex));
        if (index >= 0) {
            const TVorqCxEditButtonActionLink* link = (*FEditButtonActions)[index]->ActionLink();
            auto* action = link ? qobject_cast<TVorqAction*>(link->Action()) : nullptr;
            // qobject_cast yields null for a plain QAction, so only a TVorqAction with a handler
            // that is enabled and visible runs. The base click handling follows in every case.
            if (action && action->OnExecute && action->isEnabled() && action->isVisible())
                action->Execute();
        }
    }
    TVorqCxMaskEdit::DoButtonClick(visibleIndex);
}

} // namespace vorq
