/*
 * Shared helpers that give the viewer's dialogs their background colour, fixed size and centred
 * placement.
 */
#include "dialog_look.h"

#include "vorq_box_placement.h"

#include <QPalette>
#include <QWidget>

namespace vorq {

void SetBackground(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    // Without auto-fill, the palette's Window colour would not be painted behind the widget.
    widget->setAutoFillBackground(true);
}

void MakeFixedDialog(QWidget* dialog, int width, int height)
{
    // Replaces all flags with a dialog frame that has a title, system menu and close button, no
    // minimise or maximise, and a fixed size on Windows.
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(width, height);
}

void CenterOverMainForm(QWidget* dialog)
{
    QWidget* main = MainForm();
    // When the dialog is itself the main form, it is centred on the screen rather than over
    // itself.
    CenterOver(dialog, main == dialog ? nullptr : main);
}

void CenterOnScreen(QWidget* dialog)
{
    CenterOver(dialog, nullptr);
}

} // namespace vorq
