/*
 * Finds the application's main window and places boxes on screen: centred on the desktop, over the
 * main window or over the active window, after pending events have run. It also caps a box's width
 * to its screen and passes boxes to the environment's look-and-feel hook when one exists.
 */
#include "vorq_box_placement.h"

#include "vorq_dial.h"
#include "vorq_system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vorq {

QWidget* MainForm()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

void PlaceBox(QWidget* box, bool desktopCenter, bool mainFormCenter)
{
    if (desktopCenter) {
        CenterFormOver(box, nullptr);
        return;
    }
    // Pending events run before the window is chosen, so activation changes still queued are taken
    // into account.
    QCoreApplication::processEvents();
    QWidget* over = mainFormCenter ? MainForm() : QApplication::activeWindow();
    // A box never centres over itself. When the box is already the active window, it is centred on
    // the screen instead.
    CenterOver(box, over == box ? nullptr : over);
}

void CenterOver(QWidget* dialog, QWidget* parent)
{
    CenterFormOver(dialog, parent);
}

int BoxWidthLimit()
{
    // Room for the window's frame, which the box's own size leaves out.
    constexpr int kFrameAllowance = 16;
    QWidget* main = MainForm();
    QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    // Worked: an available width of 1920 gives 1904, and anything under 216 floors at 200. With no
    // screen at all, 1 << 20 leaves the width effectively unlimited.
    return screen ? std::max(200, screen->availableGeometry().width() - kFrameAllowance) : 1 << 20;
}

void ApplyLookFeel(QWidget* box)
{
    if (VorqEnvironment)
        VorqEnvironment->UstawLookFeel(box);
}

} // namespace vorq
