#include "viewer_startup.h"

#include "app_config.h"
#include "browser_engine.h"
#include "cookie_file.h"
#include "error_box.h"
#include "exit_deadline.h"
#include "frm_authorizer.h"
#include "frm_main.h"
#include "frm_show_code.h"
#include "stop_signals.h"
#include "vorq_error.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEngineProfile>

#include <cerrno>
#include <memory>

namespace vorq {

namespace {
// Frees the global settings object on every way out of the sequence.
struct TAppConfigLifetime {
    TAppConfigLifetime() { AppConfig = std::make_unique<TAppConfig>(); }
    ~TAppConfigLifetime() { AppConfig.reset(); }
};

constexpr int kCookieFlushMs = 300;
// How long the engine may take to end after the main window closed.
constexpr int kShutdownMs = 4000;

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
    TQuitOnSignals quitOnSignals(EndEveryLoop);
    vorq::ShowRemoteRefusal();
}

bool TViewerStartupUi::RunLoginDialog(QString& user, QString& pass)
{
    TQuitOnSignals quitOnSignals(EndEveryLoop);
    TFrmAuthorizer dialog;
    dialog.EditLogin->setText(user);
    dialog.EditPass->setText(pass);
    // The start-up benchmark's hook: the dialog is confirmed as soon as it shows.
    if (qEnvironmentVariableIsSet(kConfirmLoginVariable))
        QTimer::singleShot(0, &dialog, &QDialog::accept);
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
    TQuitOnSignals quitOnSignals(EndEveryLoop);
    ShowErrorBox(message);
}

namespace {
Q_LOGGING_CATEGORY(lcStartup, "vorq.viewer.startup")
} // namespace

static void EndProcessAfter(int ms, int code)
{
    if (!ExitProcessAfter(ms, code, "ordaview: the browser engine did not end in time\n"))
        qCWarning(lcStartup) << "no deadline set for the browser engine's end:" << qt_error_string(errno);
}

int RunMainWindowLoop(const std::function<void(TFrmMain&)>& onShown)
{
    // While the window lives a signal closes it as the close box does.
    TFrmMain* open = nullptr;
    TQuitOnSignals quitOnSignals([&open] {
        if (open)
            open->CloseOnSignal();
        else
            QCoreApplication::exit(0);
    });
    std::unique_ptr<QWebEngineProfile> profile(CreateViewerProfile());
    int code = 0;
    {
        TFrmMain window(profile.get());
        open = &window;
        const auto forget = qScopeGuard([&open] { open = nullptr; });
        // Once the window closes or the loop ends, everything the run keeps
        // goes to disk, and the process ends a little later whatever the
        // engine does: a page that keeps it busy (a script that never
        // returns) cannot hold the process.
        bool ending = false;
        auto endSoon = [&ending, &profile](int exitCode) {
            if (ending)
                return;
            ending = true;
            if (TCookieFile* cookies = ViewerCookies(profile.get()))
                cookies->Save();
            EndProcessAfter(kShutdownMs, exitCode);
        };
        QObject::connect(&window, &TFrmMain::Closing, &window, [&endSoon] { endSoon(0); });
        window.show();
        if (onShown)
            onShown(window);
        code = QApplication::exec();
        endSoon(code);
    }
    profile.reset();
    QEventLoop flush;
    QTimer::singleShot(kCookieFlushMs, &flush, &QEventLoop::quit);
    flush.exec();
    return code;
}

} // namespace vorq
