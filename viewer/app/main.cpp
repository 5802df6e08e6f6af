#include "browser_engine.h"
#include "error_box.h"
#include "polish_ui.h"
#include "viewer_startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    vorq::PrepareBrowserEngine();
    QApplication app(argc, argv);
    // The application's title. Not set as the display name: the platform would
    // append that to every window's caption, the boxes' included.
    QApplication::setApplicationName(QString::fromUtf8(vorq::ApplicationTitle));
    vorq::InstallPolishQtTranslations(app);
    vorq::TViewerStartupUi ui;
    return vorq::RunViewerStartup(ui);
}
