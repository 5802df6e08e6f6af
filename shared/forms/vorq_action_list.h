#pragma once
// Actions and action lists: a QAction known by its objectName, with a 16-bit
// shortcut value, a hint (the status tip, which may be blank where a tooltip
// never is), an image index and an execute handler; and a list of such
// actions, not owning them, that a form registers for its shortcut service.

#include "vorq_shortcut.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QPointer>

#include <functional>

namespace vorq {

class TVorqActionList;
class TVorqForm;

class TVorqAction : public QAction {
    Q_OBJECT

public:
    // The owner frees the action (its Qt parent); a widget owner also takes it
    // among its actions, so that its shortcut works in the owner's window.
    explicit TVorqAction(QObject* AOwner = nullptr);
    ~TVorqAction() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QString Hint() const { return statusTip(); }
    void SetHint(const QString& hint) { setStatusTip(hint); }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut shortCut);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index) { FImageIndex = index; }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool on) { setVisible(on); }

    TVorqActionList* ActionList() const { return FActionList; }
    // Moves the action into the list (out of the list it was in); null takes it out.
    void SetActionList(TVorqActionList* list);

    // Runs OnExecute when it is assigned; true when it ran. Triggering the
    // action (its shortcut, a menu) runs it while it is enabled.
    bool Execute();
    std::function<void(QObject* sender)> OnExecute;

private:
    friend class TVorqActionList;

    QPointer<TVorqActionList> FActionList;
    TShortCut FShortCut = 0;
    int FImageIndex = -1;
};

class TVorqActionList : public QObject {
    Q_OBJECT

public:
    // The owner frees the list. A list owned by a library form registers
    // itself with the form here, when construction is complete.
    explicit TVorqActionList(QObject* AOwner = nullptr);
    ~TVorqActionList() override;

    int ActionCount() const { return int(FActions.size()); }
    QAction* Actions(int index) const { return FActions.value(index); }
    // The action with the name (case ignored), or null.
    QAction* FindAction(const QString& name) const;

    // Appends an action (once); the list does not own it.
    void AddAction(QAction* action);
    void RemoveAction(QAction* action);

    // The images the actions' ImageIndex refers to.
    const QList<QIcon>& Images() const { return FImages; }
    void SetImages(const QList<QIcon>& images) { FImages = images; }

private:
    friend class TVorqForm;

    QList<QAction*> FActions;
    QList<QIcon> FImages;
    TVorqForm* FNotifyForm = nullptr; // told when the list goes; cleared when the form goes first
};

} // namespace vorq
