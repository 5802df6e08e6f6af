/*
 * Puts an MDI child form inside a sub-window and replaces the sub-window's system menu with a menu
 * built here: Restore, Minimize, Maximize and Close. Each item stores its system command in its
 * action's data, and triggering it passes that command to the form's PerformSysCommand. The form
 * is told when the menu is about to show and when the sub-window is destroyed, and every callback
 * checks FForm first. ApplyWindowState changes the state while FApplying is set, so changeEvent
 * ignores that change. A maximize that arrives any other way is undone and sent to the form as
 * SC_MAXIMIZE.
 */
#include "vorq_mdi_sub_window.h"

#include "vorq_form_layer.h"

#include <QEvent>
#include <QMenu>
#include <QWindowStateChangeEvent>

namespace vorq {

TVorqMDISubWindow::TVorqMDISubWindow(TForm* form) : QMdiSubWindow(nullptr), FForm(form), FMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("MDISubWindow"));
    setWidget(form);
    AddItem(QStringLiteral("&Przywróć"), SC_RESTORE);
    AddItem(QStringLiteral("Mi&nimalizuj"), SC_MINIMIZE);
    AddItem(QStringLiteral("Ma&ksymalizuj"), SC_MAXIMIZE);
    FMenu->addSeparator();
    AddItem(QStringLiteral("&Zamknij"), SC_CLOSE);
    connect(FMenu, &QMenu::aboutToShow, this, [this] {
        if (FForm)
            FForm->SubWindowMenuAboutToShow(FMenu);
    });
    setSystemMenu(FMenu);
}

TVorqMDISubWindow::~TVorqMDISubWindow()
{
    // The form, a child, goes with the sub-window: it must not reach back here.
    if (FForm)
        FForm->SubWindowDestroyed();
}

void TVorqMDISubWindow::AddItem(const QString& caption, int command)
{
    QAction* item = FMenu->addAction(caption);
    SetItemCommand(item, command);
    connect(item, &QAction::triggered, this, [this, item] {
        if (FForm)
            FForm->PerformSysCommand(ItemCommand(item));
    });
}

int TVorqMDISubWindow::ItemCommand(const QAction* item)
{
    return item ? item->data().toInt() : 0;
}

void TVorqMDISubWindow::SetItemCommand(QAction* item, int command)
{
    item->setData(command);
}

QAction* TVorqMDISubWindow::FindSystemMenuItem(int command) const
{
    QMenu* menu = systemMenu();
    if (!menu)
        return nullptr;
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && (ItemCommand(item) & 0xFFF0) == (command & 0xFFF0))
            return item;
    return nullptr;
}

void TVorqMDISubWindow::ApplyWindowState(Qt::WindowStates state)
{
    // The active flag is kept: dropping it makes a normal sub-window restore anew.
    const Qt::WindowStates wanted = (windowState() & Qt::WindowActive) | (state & ~Qt::WindowActive);
    // An unchanged state returns early, so no state-change event is raised for it.
    if (wanted == windowState())
        return;
    // The previous flag is put back instead of being cleared, so a nested call made from inside
    // setWindowState leaves the outer call still marked.
    const bool was = FApplying;
    FApplying = true;
    setWindowState(wanted);
    FApplying = was;
}

void TVorqMDISubWindow::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || FApplying || !FForm)
        return;
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if ((windowState() & Qt::WindowMaximized) && !(old & Qt::WindowMaximized)) {
        // The title bar's maximize: undone here and run as the maximize command.
        ApplyWindowState(old);
        FForm->PerformSysCommand(SC_MAXIMIZE);
    }
}

} // namespace vorq
