#pragma once
// The main window: the shop in the embedded browser, with back, forward,
// refresh, the login, shop-address, code and about dialogs, downloads with
// progress in the status bar and the repeated remote-session test.

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QWebEnginePage>

#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace vorq {

class TViewerPage;

// The message shown when the page's process ends unexpectedly.
QString PageEndedText();

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // The profile must outlive the window.
    explicit TFrmMain(QWebEngineProfile* profile, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Picks the target of a download, starting from the suggested path; an
    // empty answer cancels the download.
    using TSavePathPicker = std::function<QString(const QString& suggestedPath)>;
    void SetSavePathPicker(TSavePathPicker picker) { FPickSavePath = std::move(picker); }
    // Opens a downloaded file; the desktop's handler for its type unless set.
    using TFileOpener = std::function<void(const QString& path)>;
    void SetFileOpener(TFileOpener opener) { FOpenFile = std::move(opener); }

    QAction* BarBtnPrev;
    QAction* BarBtnNext;
    QAction* BarBtnRefresh;
    QAction* ActRefresh;
    QAction* BarBtnLogin;
    QAction* BarBtnConfig;
    QAction* BarBtnShowCode;
    QAction* BarBtnInfo;
    QAction* ActAbout;
    QLabel* StatusText;
    QProgressBar* loadingProgressBar;
    QTimer* MainTimer;

    QWebEngineView* Chromium() const { return FChromium; }
    TViewerPage* Page() const { return FPage; }
    // The progress bar's shown text ("Ładowanie strony...", "Gotowe.", ...).
    QString LoadingText() const;
    bool LoadingMarquee() const;

    void BarBtnPrevClick();
    void BarBtnNextClick();
    void ActRefreshExecute();
    void BarBtnLoginClick();
    void BarBtnConfigClick();
    void BarBtnShowCodeClick();
    void ActAboutExecute();
    void MainTimerTimer();
    // Ends the window as the close box does (SIGTERM, SIGINT): an open box
    // closes first as if cancelled, and the window closes once the box has
    // returned.
    void CloseOnSignal();

signals:
    void DownloadFinished(const QString& path);
    // A download that failed (not one the user cancelled), once its box closed.
    void DownloadFailed(const QString& path);
    // The window is closing; the browser goes next.
    void Closing();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildToolBar();
    void BuildStatusBar();
    void FormCreate();
    void FormShow();
    void FreeBrowser();
    void LoadAddress(const QString& address);
    void StoreConfigAndReload();
    void ChromiumLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward);
    void UpdateLoadingState();
    void ChromiumBeforeDownload(QWebEngineDownloadRequest* download);
    void ChromiumDownloadUpdated(QWebEngineDownloadRequest* download);
    void StartDownload(QWebEngineDownloadRequest* download, const QString& target);
    void ForgetDownload(QWebEngineDownloadRequest* download);
    void ShowDownloadDone(const QString& path);
    void ShowDownloadFailed(const QString& path, const QString& cause);
    void OpenDownloadedFile(const QString& path);
    void RenderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void SetBar(bool marquee, const QColor& color, int position, const QString& text);
    // Whether a box is open from within one of the engine's calls.
    bool EngineBoxOpen() const;
    void CloseWhenBoxesReturn();

    QWebEngineProfile* FProfile;
    TViewerPage* FPage = nullptr;
    QWebEngineView* FChromium = nullptr;
    struct TLoadingState {
        bool IsLoading = true;
        bool CanGoBack = false;
        bool CanGoForward = false;
        bool operator==(const TLoadingState&) const = default;
    };

    bool FShown = false;
    // The browser loads its default address from its creation on.
    bool FLoading = true;
    TLoadingState FLoadingState; // the state the window shows
    TSavePathPicker FPickSavePath;
    TFileOpener FOpenFile;
    bool FDownloadBoxOpen = false;
    bool FDownloadsRefused = false; // refused since the user's last input to the page
    // The downloads under way by the engine's id: the target the user
    // picked and the engine's latest request for it.
    struct TDownload {
        QString Target;
        QPointer<QWebEngineDownloadRequest> Request;
    };
    QHash<quint32, TDownload> FDownloads;
    bool FClosePending = false; // a close waits for the engine's box to return
};

} // namespace vorq
