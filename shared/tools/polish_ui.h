#pragma once
// Polish texts of the standard controls, whatever the machine's locale: the
// Qt translations for the standard dialogs and context menus, and the
// suite's own captions on the standard buttons of message boxes, which hold
// even where the translations are not installed.

#include <QMessageBox>
#include <QString>

class QCoreApplication;

namespace vorq {

// Installs Qt's own Polish translations on the application; false (with a
// warning) when they are not found.
bool InstallPolishQtTranslations(QCoreApplication& application);

// "Tak", "Nie", "OK", "Anuluj", ...; empty for a button without a Polish caption here.
QString PolishButtonCaption(QMessageBox::StandardButton button);

// Gives the box's standard buttons their Polish captions.
void SetPolishButtonCaptions(QMessageBox& box);

// A modal message box with Polish standard buttons; returns the button pressed.
QMessageBox::StandardButton ShowPolishMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                 const QString& text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace vorq
