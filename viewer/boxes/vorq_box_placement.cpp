#include "vorq_box_placement.h"

#include "vorq_dial.h"
#include "vorq_system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QWidget>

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
    QCoreApplication::processEvents();
    QWidget* over = mainFormCenter ? MainForm() : QApplication::activeWindow();
    CenterOver(box, over == box ? nullptr : over);
}

void CenterOver(QWidget* dialog, QWidget* parent)
{
    CenterFormOver(dialog, parent);
}

void ApplyLookFeel(QWidget* box)
{
    if (VorqEnvironment)
        VorqEnvironment->UstawLookFeel(box);
}

} // namespace vorq
