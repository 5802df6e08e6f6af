#pragma once
// Common look of the viewer's dialogs.

#include <QColor>

class QWidget;

namespace vorq {

inline QColor DialogBackground()
{
    return QColor(215, 235, 255);
}

void SetBackground(QWidget* widget, const QColor& color);
// Fixed client size, dialog border with the system menu only.
void MakeFixedDialog(QWidget* dialog, int width, int height);
// Centres the dialog over the application's main window, or the screen.
void CenterOverMainForm(QWidget* dialog);
void CenterOnScreen(QWidget* dialog);

} // namespace vorq
