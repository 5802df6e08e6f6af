/*
 * Keeps each TVorqAction in at most one action list, with the action's back pointer and the list's
 * entries kept in step from either side. SetActionList and AddAction both point the action at its
 * new list before telling the old one. The old list's RemoveAction then sees the pointer no longer
 * names it and leaves it alone. Destructors undo the link both ways.
 */
#include "vorq_action_list.h"

#include "vorq_forms.h"

#include <QWidget>

namespace vorq {

TVorqAction::TVorqAction(QObject* AOwner) : QAction(AOwner)
{
    if (auto* widget = qobject_cast<QWidget*>(AOwner))
        widget->addAction(this);
    connect(this, &QAction::triggered, this, [this] {
        if (isEnabled())
            Execute();
    });
}

TVorqAction::~TVorqAction()
{
    SetActionList(nullptr);
}

void TVorqAction::SetShortCut(TShortCut shortCut)
{
    FShortCut = shortCut;
    const QKeyCombination key = ShortCutToQt(shortCut);
    // A shortcut value with no Qt key maps to an empty sequence, which clears the action's
    // shortcut.
    setShortcut(key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key));
}

void TVorqAction::SetActionList(TVorqActionList* list)
{
    TVorqActionList* old = FActionList;
    if (old == list)
        return;
    // Set before the old list is told, so its RemoveAction sees another list named and does not
    // clear the pointer.
    FActionList = list;
    if (old)
        old->RemoveAction(this);
    if (list)
        list->AddAction(this);
}

bool TVorqAction::Execute()
{
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

TVorqActionList::TVorqActionList(QObject* AOwner) : QObject(AOwner)
{
    // Registered here: a child announced to its parent is not constructed yet.
    if (auto* form = qobject_cast<TVorqForm*>(AOwner))
        form->InsertActionList(this);
}

TVorqActionList::~TVorqActionList()
{
    if (FNotifyForm)
        FNotifyForm->RemoveActionList(this);
    const QList<QAction*> actions = std::exchange(FActions, {});
    for (QAction* action : actions) {
        // Drops the destroyed handlers, which capture this list and would otherwise run after it
        // is gone.
        disconnect(action, nullptr, this, nullptr);
        if (auto* own = qobject_cast<TVorqAction*>(action); own && own->FActionList == this)
            own->FActionList = nullptr;
    }
}

QAction* TVorqActionList::FindAction(const QString& name) const
{
    // Linear scan; with duplicate names the earliest added action wins.
    for (QAction* action : FActions)
        if (action->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}

void TVorqActionList::AddAction(QAction* action)
{
    if (!action || FActions.contains(action))
        return;
    FActions.append(action);
    // The list does not own the action, so this drops the pointer when the action is freed
    // elsewhere.
    connect(action, &QObject::destroyed, this, [this, action] { FActions.removeAll(action); });
    if (auto* own = qobject_cast<TVorqAction*>(action); own && own->FActionList != this) {
        TVorqActionList* old = own->FActionList;
        own->FActionList = this;
        if (old)
            old->RemoveAction(own);
    }
}

void TVorqActionList::RemoveAction(QAction* action)
{
    // Nothing removed means the action was not here, so there is nothing to disconnect or clear.
    if (!FActions.removeAll(action))
        return;
    disconnect(action, nullptr, this, nullptr);
    if (auto* own = qobject_cast<TVorqAction*>(action); own && own->FActionList == this)
        own->FActionList = nullptr;
}

} // namespace vorq
