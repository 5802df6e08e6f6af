// The grid's context menu: the row-customisation window and the default layout.

#include "vorq_cx_vertical_grid.h"

#include "vorq_grid_customization.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace vorq {

// The form is created on the first click as a child of the grid. Each click then shows or hides
// it, and Refresh runs before each show.
void TVorqCxVerticalGrid::ListSettingsClick()
{
    if (!FCustomization)
        FCustomization = new TVorqGridCustomizationForm(this);
    FCustomization->ShowCategoryButtons = false;
    if (FCustomization->isVisible()) {
        FCustomization->hide();
    } else {
        FCustomization->Refresh();
        FCustomization->show();
    }
}

void TVorqCxVerticalGrid::RestoreDefaultClick()
{
    RestoreDefaultDisplay();
}

// With the tool popup disabled, the assigned PopupMenu (possibly null) is returned untouched.
// Otherwise the actions are rebuilt on every call in the "Opcje listy" submenu of an assigned
// menu, or in the grid's own menu.
QMenu* TVorqCxVerticalGrid::BuildContextMenu()
{
    if (AiToolOptions & vvirtgrOptDisableToolPopup)
        return PopupMenu.data();
    QMenu* parent;
    if (PopupMenu) {
        if (!FMergedMenuItem)
            FMergedMenuItem = std::make_unique<QMenu>();
        FMergedMenuItem->clear();
        // The submenu is attached only once, after a separator when the menu already has actions.
        // Clearing it first stops actions from piling up.
        if (!PopupMenu->actions().contains(FMergedMenuItem->menuAction())) {
            FMergedMenuItem->setTitle(QStringLiteral("Opcje listy"));
            if (!PopupMenu->actions().isEmpty())
                PopupMenu->addSeparator();
            PopupMenu->addMenu(FMergedMenuItem.get());
        }
        parent = FMergedMenuItem.get();
    } else {
        if (!FPopupMenu)
            FPopupMenu = std::make_unique<QMenu>();
        FPopupMenu->clear();
        parent = FPopupMenu.get();
    }
    parent->addAction(QStringLiteral("Ustawienie listy"), this, &TVorqCxVerticalGrid::ListSettingsClick);
    if (HasDefaultDisplay())
        parent->addAction(QStringLiteral("Przywróć domyślne ustawienie wierszy"), this,
                          &TVorqCxVerticalGrid::RestoreDefaultClick);
    return PopupMenu ? PopupMenu.data() : FPopupMenu.get();
}

void TVorqCxVerticalGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildContextMenu();
    // A null menu is ignored so the event goes on to the parent.
    if (!menu) {
        event->ignore();
        return;
    }
    event->accept();
    menu->popup(event->globalPos());
}

} // namespace vorq
