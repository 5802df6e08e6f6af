#include "browser_engine.h"
#include "error_box.h"
#include "viewer_startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    vorq::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrdanaViewer"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(vorq::ApplicationTitle));
    vorq::TViewerStartupUi ui;
    return vorq::RunViewerStartup(ui);
}
