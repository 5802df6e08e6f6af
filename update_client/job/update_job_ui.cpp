#include "update_job_ui.h"

#include "desktop_open.h"
#include "frm_download_update.h"

#include <QMessageBox>

namespace vorq {

bool TScreenUpdateJobUi::AskYesNo(const QString& caption, const QString& text)
{
    return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void TScreenUpdateJobUi::ShowError(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Błąd"), text, QMessageBox::Ok);
}

int TScreenUpdateJobUi::ShowDownloadWindow(TFrmDownloadUpdate& window)
{
    return window.exec();
}

void TScreenUpdateJobUi::StartProgram(const QString& program)
{
    StartProgramDetached(program, {});
}

} // namespace vorq
