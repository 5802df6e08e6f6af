// VorqUpdateClient: started with an application's name, runs its update job
// and then starts its main program. "-config NAME" stands for the settings
// dialog, which this build does not have.

#include "auto_updater.h"
#include "polish_ui.h"
#include "update_job_ui.h"
#include "vorq_error.h"

#include <QApplication>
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
        try {
            TAutoUpdater::ConfigOnly(arguments.value(2));
        } catch (const EVorqError& error) {
            ui.ShowError(error.Message());
        }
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
