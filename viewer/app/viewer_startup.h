#pragma once
// The viewer's start-up sequence: settings, the first-run code window, the
// remote-session refusal, the login dialog and the main window.

#include <QString>

#include <functional>

namespace vorq {

class TFrmMain;

// The windows the sequence shows; the program shows the real ones, tests their own.
class IViewerStartupUi {
public:
    virtual ~IViewerStartupUi() = default;
    virtual void ShowCodeWindow() = 0;
    virtual void ShowRemoteRefusal() = 0;
    // Shows the login dialog filled with user and pass; false when cancelled,
    // otherwise user and pass hold the boxes' texts.
    virtual bool RunLoginDialog(QString& user, QString& pass) = 0;
    // Runs the main window until the message loop ends; returns its exit code.
    virtual int RunMainWindow() = 0;
    virtual void ShowError(const QString& message) = 0;
};

// Creates AppConfig, runs the sequence and frees AppConfig on every way out.
// Returns the program's exit code.
int RunViewerStartup(IViewerStartupUi& ui);

// Set in the environment, the start-up login dialog is confirmed with what it
// shows as soon as it opens (the start-up benchmark of the program).
inline constexpr char kConfirmLoginVariable[] = "VORQ_TEST_CONFIRM_LOGIN";

// The real windows.
class TViewerStartupUi : public IViewerStartupUi {
public:
    void ShowCodeWindow() override;
    void ShowRemoteRefusal() override;
    bool RunLoginDialog(QString& user, QString& pass) override;
    int RunMainWindow() override;
    void ShowError(const QString& message) override;
};

// The main window's part of the sequence: the profile, the window, the message
// loop until it ends, and the orderly release (the page before the profile,
// then a short run of the loop so that the engine stores its cookies).
// SIGTERM and SIGINT end the loop the same way. onShown, when set, gets the
// window once it is shown.
int RunMainWindowLoop(const std::function<void(TFrmMain&)>& onShown = {});

} // namespace vorq
