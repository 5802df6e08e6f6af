#include "download_prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace vorq {

void TMessageBoxDownloadPrompts::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool TMessageBoxDownloadPrompts::ConfirmCancel(QWidget* parent)
{
    return QMessageBox::question(parent, QStringLiteral("Potwierdzenie"), QStringLiteral("Przerwać pobieranie aktualizacji?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace vorq
