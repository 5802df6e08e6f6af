/*
 * Routes the update job's interaction to the screen: yes/no questions and errors in Polish message
 * boxes, the download window shown modally, and programs started detached.
 */
#include "update_job_ui.h"

#include "desktop_open.h"
#include "frm_download_update.h"
#include "polish_ui.h"

namespace vorq {

// Only a Yes answer gives true; Yes is also the preselected button.
bool TScreenUpdateJobUi::AskYesNo(const QString& caption, const QString& text)
{
    return ShowPolishMessageBox(nullptr, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Yes) == QMessageBox::Yes;
}

void TScreenUpdateJobUi::ShowError(const QString& text)
{
    ShowPolishMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("Błąd"), text, QMessageBox::Ok);
}

// Passes back whatever the window's exec returns.
int TScreenUpdateJobUi::ShowDownloadWindow(TFrmDownloadUpdate& window)
{
    return window.exec();
}

// Starts the program with no arguments and does not wait for it.
void TScreenUpdateJobUi::StartProgram(const QString& program)
{
    StartProgramDetached(program, {});
}

} // namespace vorq
