/*
 * Shows the two download prompts as message boxes: an error box with only OK, and a Yes/No cancel
 * question whose default is No, so only an explicit Yes returns true.
 */
#include "download_prompts.h"

#include "polish_ui.h"

#include <QApplication>

namespace vorq {

void TMessageBoxDownloadPrompts::ShowError(QWidget* parent, const QString& text)
{
    ShowPolishMessageBox(parent, QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool TMessageBoxDownloadPrompts::ConfirmCancel(QWidget* parent)
{
    return ShowPolishMessageBox(parent, QMessageBox::Question, QStringLiteral("Potwierdzenie"),
                                QStringLiteral("Przerwać pobieranie aktualizacji?"), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

} // namespace vorq
