// VorqUpdateClient: started with an application's name, runs its update job
// and then starts its main program. "-config NAME" shows only the settings
// dialog of that application's updates.

#include "auto_updater.h"
#include "polish_ui.h"
#include "update_job_ui.h"
#include "vorq_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

using namespace vorq;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The title captions the error boxes; as the application name it is not
    // appended to every window caption, as a display name would be.
    QApplication::setApplicationName(QStringLiteral("Aktualizacja oprogramowania VORQ"));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPolishQtTranslations(application);
    const QStringList arguments = QApplication::arguments();

    TScreenUpdateJobUi ui;
    if (arguments.value(1) == QLatin1String("-config")) {
        // Nothing catches a failure on this road but the library's default:
        // the error is shown under the program's title and the process ends.
        try {
            TAutoUpdater::ConfigOnly(arguments.value(2));
        } catch (const EVorqError& error) {
            QMessageBox::critical(nullptr, QApplication::applicationName(), error.Message(), QMessageBox::Ok);
            return 1;
        }
        return 0;
    } else {
        TAutoUpdater updater(arguments.value(1), &ui);
        try {
            updater.TheJob();
        } catch (const EVorqError& error) {
            ui.ShowError(error.Message());
        } catch (const std::exception& error) {
            ui.ShowError(QString::fromLocal8Bit(error.what()));
        }
        updater.RunMainApp();
    }
    return 0;
}
