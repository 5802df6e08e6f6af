/*
 * Implements the menu service. Each entry in one vector owns its menu item and records a name and
 * the object it stands for. The base class finds entries by object, numbers the captions of
 * entries that share a name, and renames and enables entries, leaving creation and removal of menu
 * items to subclasses. TVorqMenuServis creates a QAction per entry in its owning QMenu and keeps a
 * separator entry in front of the first real one. The file also holds the weak main-form pointer
 * and sends the form notification synchronously.
 */
#include "vorq_menu_servis.h"

#include "vorq_error.h"

#include <QAction>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

namespace vorq {

Q_LOGGING_CATEGORY(lcMenuServis, "vorq.menuservis")

namespace {

// Function-local static, created on first use. Being a QPointer, it reads as null once the form is
// destroyed.
QPointer<QWidget>& MainFormHolder()
{
    static QPointer<QWidget> form;
    return form;
}

// "-" is both the separator entry's name and its caption; renumbering skips it.
const QString SeparatorName = QStringLiteral("-");

} // namespace

void SetApplicationMainForm(QWidget* form)
{
    MainFormHolder() = form;
}

QWidget* ApplicationMainForm()
{
    return MainFormHolder().data();
}

// ---- entries ----

TVorqCustomMenuServisItem::TVorqCustomMenuServisItem(QObject* AMenuItem) : FMenuItem(AMenuItem) {}

// Through the QPointer this is null when the menu item was already destroyed, for example together
// with its menu, and the delete then does nothing.
TVorqCustomMenuServisItem::~TVorqCustomMenuServisItem()
{
    delete FMenuItem.data();
}

TVorqMenuServisItem::TVorqMenuServisItem(QAction* AMenuItem) : TVorqCustomMenuServisItem(AMenuItem) {}

// Null when the item is gone or is not a QAction, so both setters then do nothing.
QAction* TVorqMenuServisItem::Action() const
{
    return qobject_cast<QAction*>(FMenuItem.data());
}

void TVorqMenuServisItem::SetCaption(const QString& caption)
{
    if (QAction* action = Action())
        action->setText(caption);
}

void TVorqMenuServisItem::SetEnabled(bool enabled)
{
    if (QAction* action = Action())
        action->setEnabled(enabled);
}

// ---- TVorqCustomMenuServis ----

TVorqCustomMenuServis::TVorqCustomMenuServis(QObject* AOwner) : QObject(AOwner) {}

TVorqCustomMenuServis::~TVorqCustomMenuServis() = default;

void TVorqCustomMenuServis::AppendEntry(std::unique_ptr<TVorqCustomMenuServisItem> entry)
{
    FItemsList.push_back(std::move(entry));
}

// Returns the first entry whose object matches by identity. A null object matches the first entry
// with no object, which is the separator when it leads. Example: with entries sep, A, N(null), a
// lookup of null finds index 0.
int TVorqCustomMenuServis::IndexOfObject(const QObject* obiekt) const
{
    for (size_t i = 0; i < FItemsList.size(); ++i)
        if (FItemsList[i]->ObjectData == obiekt)
            return int(i);
    return -1;
}

// Scans in list order with a case-sensitive match: the first entry with the name gets it plain,
// the n-th gets "name (n)". Example: three "Faktura" entries become Faktura, Faktura (2), Faktura
// (3); after the first is deleted, the remaining two read Faktura, Faktura (2).
void TVorqCustomMenuServis::RenumberCaptions(const QString& Nazwa)
{
    if (Nazwa == SeparatorName)
        return;
    int n = 0;
    for (const auto& entry : FItemsList) {
        if (entry->Nazwa != Nazwa)
            continue;
        ++n;
        entry->SetCaption(n == 1 ? Nazwa : QStringLiteral("%1 (%2)").arg(Nazwa).arg(n));
    }
}

// Inserting first means the new entry is counted in the renumbering and takes the next number.
void TVorqCustomMenuServis::AddMenuItem(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu)
{
    InsertMenuEntry(Nazwa, obiekt, OnClickMenu);
    RenumberCaptions(Nazwa);
}

void TVorqCustomMenuServis::DelMenuItem(QObject* obiekt)
{
    const int index = IndexOfObject(obiekt);
    if (index < 0)
        return;
    // Copied because erasing destroys the entry and its name with it.
    const QString name = FItemsList[size_t(index)]->Nazwa;
    // If removal from the menu throws, the entry is still erased before the exception goes on.
    try {
        RemoveMenuEntry(*FItemsList[size_t(index)]);
    } catch (...) {
        FItemsList.erase(FItemsList.begin() + index);
        throw;
    }
    // Erasing destroys the entry, which deletes its menu item.
    FItemsList.erase(FItemsList.begin() + index);
    RenumberCaptions(name);
}

void TVorqCustomMenuServis::ChangeMenuItem(const QString& Nazwa, QObject* obiekt)
{
    const int index = IndexOfObject(obiekt);
    if (index < 0)
        return;
    TVorqCustomMenuServisItem& entry = *FItemsList[size_t(index)];
    // Only the new name is renumbered, so entries that keep the old name keep their numbers, for
    // example Zlecenie|Faktura (2)|Faktura (3).
    entry.Nazwa = Nazwa;
    entry.SetCaption(Nazwa);
    RenumberCaptions(Nazwa);
}

void TVorqCustomMenuServis::EnableMenuItem(bool stan, QObject* obiekt)
{
    const int index = IndexOfObject(obiekt);
    if (index >= 0)
        FItemsList[size_t(index)]->SetEnabled(stan);
}

// Matches the stored menu item by identity and returns the first match's object, or null.
QObject* TVorqCustomMenuServis::GetObjectByMenuItem(QObject* Item) const
{
    for (const auto& entry : FItemsList)
        if (entry->FMenuItem == Item)
            return entry->ObjectData;
    return nullptr;
}

// Sender is the clicked menu item. Only an object that is a QWidget is shown, raised and
// activated.
void TVorqCustomMenuServis::DefaultOnClickMenuItem(QObject* Sender)
{
    QWidget* form = qobject_cast<QWidget*>(GetObjectByMenuItem(Sender));
    if (!form)
        return;
    form->show();
    form->raise();
    form->activateWindow();
}

// sendEvent delivers before returning. Any exception thrown by the receiver is logged and
// swallowed, so callers never see a failure.
void TVorqCustomMenuServis::MenuServisProc(QObject* Sender, int param, QWidget* DestFrm)
{
    QWidget* target = DestFrm ? DestFrm : ApplicationMainForm();
    if (!target)
        return;
    try {
        TVorqMenuServisEvent event(Sender, param);
        QCoreApplication::sendEvent(target, &event);
    } catch (const std::exception& e) {
        qCWarning(lcMenuServis) << "form notification" << param << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcMenuServis) << "form notification" << param << "failed";
    }
}

// ---- TVorqMenuServis ----

namespace {

// Runs inside the base-class initializer, before any QObject is constructed, so a null or non-menu
// owner raises without leaving a service parented to it.
QObject* MenuOwner(QObject* AOwner, const QString& className)
{
    if (!qobject_cast<QMenu*>(AOwner))
        throw EVorqError(QStringLiteral("Nieprawidłowy Owner<>TMenuItem:") + className);
    return AOwner;
}

} // namespace

TVorqMenuServis::TVorqMenuServis(QObject* AOwner) : TVorqMenuServis(AOwner, QStringLiteral("TVorqMenuServis")) {}

TVorqMenuServis::TVorqMenuServis(QObject* AOwner, const QString& className)
    : TVorqCustomMenuServis(MenuOwner(AOwner, className)), FOwnerMenuItem(qobject_cast<QMenu*>(AOwner))
{}

TVorqMenuServis::~TVorqMenuServis() = default;

// The separator is inserted directly, without renumbering, and only while the list is empty, so it
// always comes before the first real entry.
void TVorqMenuServis::AddMenuItem(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu)
{
    if (LineSeparator && EntryCount() == 0)
        InsertMenuEntry(SeparatorName, nullptr, TNotifyEvent());
    TVorqCustomMenuServis::AddMenuItem(Nazwa, obiekt, OnClickMenu);
}

void TVorqMenuServis::DelMenuItem(QObject* obiekt)
{
    TVorqCustomMenuServis::DelMenuItem(obiekt);
    // Removes the first entry with no object, the separator while it still leads. The recursive
    // call stops because the count is then 0.
    if (LineSeparator && EntryCount() == 1)
        DelMenuItem(nullptr);
}

void TVorqMenuServis::InsertMenuEntry(const QString& Nazwa, QObject* obiekt, const TNotifyEvent& OnClickMenu)
{
    // Created without a parent and deleted by its entry; the QMenu only lists it.
    auto* action = new QAction(); // owned by its entry
    auto entry = std::make_unique<TVorqMenuServisItem>(action);
    entry->Nazwa = Nazwa;
    entry->ObjectData = obiekt;
    action->setText(Nazwa);
    if (Nazwa == SeparatorName)
        action->setSeparator(true);
    // The action is the connection's context, so the connection ends with the action. The handler
    // receives the action as its sender. An empty handler gets no connection.
    if (OnClickMenu)
        connect(action, &QAction::triggered, action, [OnClickMenu, action] { OnClickMenu(action); });
    AppendEntry(std::move(entry));
    // The action is appended after the QMenu's existing actions, in the same order as the entry
    // list.
    if (FOwnerMenuItem)
        FOwnerMenuItem->addAction(action);
}

// Only takes the action out of the menu, and only while it still exists. Erasing the entry
// afterwards deletes it.
void TVorqMenuServis::RemoveMenuEntry(TVorqCustomMenuServisItem& entry)
{
    if (FOwnerMenuItem && entry.FMenuItem)
        if (QAction* action = qobject_cast<QAction*>(entry.FMenuItem.data()))
            FOwnerMenuItem->removeAction(action);
}

} // namespace vorq
