#include "viewer_startup.h"

#include "browser_engine.h"
#include "error_box.h"
#include "frm_main.h"
#include "stop_signals.h"
#include "vorq_error.h"
#include "app_config.h"
#include "frm_authorizer.h"
#include "frm_show_code.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWebEngineProfile>

#include <memory>

namespace vorq {

namespace {
// Frees the global settings object on every way out of the sequence.
struct TAppConfigLifetime {
    TAppConfigLifetime() { AppConfig = std::make_unique<TAppConfig>(); }
    ~TAppConfigLifetime() { AppConfig.reset(); }
};

constexpr int kCookieFlushMs = 300;

// SIGTERM and SIGINT during a start-up dialog end the sequence as a cancel
// would: the dialog's loop ends, and every later one before the main loop
// returns at once.
void EndEveryLoop()
{
    QCoreApplication::exit(0);
}
} // namespace

int RunViewerStartup(IViewerStartupUi& ui)
{
    TAppConfigLifetime lifetime;
    try {
        AppConfig->ReadConfig();
        if (!AppConfig->KreshMode && AppConfig->User.isEmpty() && AppConfig->Pass.isEmpty())
            ui.ShowCodeWindow();
        if (IsRemoteSession()) {
            ui.ShowRemoteRefusal();
            return 0;
        }
        QString user = AppConfig->User;
        QString pass = AppConfig->Pass;
        if (!ui.RunLoginDialog(user, pass))
            return 0;
        AppConfig->User = user;
        AppConfig->Pass = pass;
        AppConfig->WriteConfig();
    } catch (const EVorqError& e) {
        ui.ShowError(e.Message());
        return 1;
    }
    return ui.RunMainWindow();
}

void TViewerStartupUi::ShowCodeWindow()
{
    TQuitOnSignals quitOnSignals(EndEveryLoop);
    TFrmShowCode window;
    window.exec();
}

void TViewerStartupUi::ShowRemoteRefusal()
{
    vorq::ShowRemoteRefusal();
}

bool TViewerStartupUi::RunLoginDialog(QString& user, QString& pass)
{
    TQuitOnSignals quitOnSignals(EndEveryLoop);
    TFrmAuthorizer dialog;
    dialog.EditLogin->setText(user);
    dialog.EditPass->setText(pass);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    user = dialog.EditLogin->text();
    pass = dialog.EditPass->text();
    return true;
}

int TViewerStartupUi::RunMainWindow()
{
    return RunMainWindowLoop();
}

void TViewerStartupUi::ShowError(const QString& message)
{
    ShowErrorBox(message);
}

int RunMainWindowLoop(const std::function<void(TFrmMain&)>& onShown)
{
    TQuitOnSignals quitOnSignals;
    std::unique_ptr<QWebEngineProfile> profile(CreateViewerProfile());
    int code = 0;
    {
        TFrmMain window(profile.get());
        window.show();
        if (onShown)
            onShown(window);
        code = QApplication::exec();
    }
    profile.reset();
    QEventLoop flush;
    QTimer::singleShot(kCookieFlushMs, &flush, &QEventLoop::quit);
    flush.exec();
    return code;
}

} // namespace vorq
