/*
 * Builds the viewer's main window: a toolbar that holds every command, a status bar with a text
 * panel and a progress bar, and a web view whose page belongs to the given profile. The page's
 * loading signals are folded into one loading state, which drives the back and forward buttons and
 * the bar. Downloads from this page go through a save dialog, show their progress in the same bar
 * and end in a box. A timer quits the program in a remote session. A close is put off while any
 * engine or download box is open: CloseOnSignal dismisses the modal box, CloseWhenBoxesReturn
 * retries from the event loop until none is left, and closeEvent then frees the browser.
 */
#include "frm_main.h"

#include "app_config.h"
#include "auto_login.h"
#include "desktop_open.h"
#include "download_name.h"
#include "error_box.h"
#include "frm_about.h"
#include "frm_authorizer.h"
#include "frm_configuration.h"
#include "frm_show_code.h"
#include "loading_progress_bar.h"
#include "viewer_page.h"
#include "viewer_tools.h"
#include "vorq_error.h"
#include "vorq_mbox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace vorq {

namespace {
// The bar's highlight at rest and while a page loads; a download's progress uses the palette's
// link colour instead.
const QColor kSkyBlue(166, 202, 240);
// MainTimerTimer checks for a remote session every 30 s, so a remote session is refused within
// half a minute.
constexpr int kRemoteCheckMs = 30000;

QString LoadingPageText()
{
    return QStringLiteral("Ładowanie strony...");
}
QString ReadyText()
{
    return QStringLiteral("Gotowe.");
}

Q_LOGGING_CATEGORY(lcMain, "vorq.viewer.main")
} // namespace

QString PageEndedText()
{
    return QStringLiteral("Strona przestała działać (zabrakło jej pamięci albo wystąpił błąd). "
                          "Naciśnij „Odśwież”, aby otworzyć ją ponownie.");
}

namespace {

// Why a download failed, in the user's words.
QString DownloadFailureCause(QWebEngineDownloadRequest::DownloadInterruptReason reason)
{
    using R = QWebEngineDownloadRequest;
    // Reasons that call for the same advice share one text. UserCanceled never reaches this
    // function, because ChromiumDownloadUpdated returns before calling it, so that reason and
    // every unlisted one fall to the general text.
    switch (reason) {
    case R::FileAccessDenied: return QStringLiteral("brak prawa zapisu w folderze docelowym");
    case R::FileNoSpace: return QStringLiteral("brak miejsca na dysku");
    case R::FileNameTooLong: return QStringLiteral("nazwa pliku jest zbyt długa");
    case R::FileTooLarge: return QStringLiteral("plik jest zbyt duży dla tego dysku");
    case R::FileVirusInfected:
    case R::FileBlocked:
    case R::FileSecurityCheckFailed: return QStringLiteral("zapis pliku został zablokowany");
    case R::FileTransientError:
    case R::FileFailed:
    case R::FileTooShort:
    case R::FileHashMismatch: return QStringLiteral("nie można zapisać pliku");
    case R::NetworkTimeout: return QStringLiteral("serwer nie odpowiedział w wymaganym czasie");
    case R::NetworkDisconnected:
    case R::NetworkFailed: return QStringLiteral("połączenie z serwerem zostało przerwane");
    case R::NetworkServerDown: return QStringLiteral("serwer jest niedostępny");
    case R::ServerUnauthorized:
    case R::ServerForbidden: return QStringLiteral("serwer odmówił dostępu do pliku");
    case R::ServerBadContent: return QStringLiteral("serwer nie udostępnia tego pliku");
    case R::ServerCertProblem: return QStringLiteral("certyfikat serwera nie został przyjęty");
    default: return QStringLiteral("pobieranie zostało przerwane");
    }
}

// The download folder, or the home folder when it does not exist.
QString DownloadStartFolder(const QString& downloadPath)
{
    const QFileInfo folder(downloadPath);
    // A download path that is missing, or that names a plain file, gives the home folder.
    return folder.isDir() ? folder.absoluteFilePath() : QDir::homePath();
}

} // namespace

TFrmMain::TFrmMain(QWebEngineProfile* profile, QWidget* parent) : QMainWindow(parent), FProfile(profile)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(1136, 738);
    // Centred on the primary screen, e.g. 1136x738 on a 1920x1080 screen at (0,0) moves to
    // (392,171); with no screen the window keeps its default place.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    BuildToolBar();
    BuildStatusBar();

    // The page first, so that the view never makes a page of its own.
    FChromium = new QWebEngineView(this);
    FChromium->setObjectName(QStringLiteral("Chromium"));
    FPage = new TViewerPage(FProfile, FChromium);
    FChromium->setPage(FPage);
    setCentralWidget(FChromium);

    // Only abnormal ends are handled, in RenderProcessEnded.
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this, &TFrmMain::RenderProcessEnded);
    // Queued, so CloseWhenBoxesReturn runs from the event loop after the emitter has returned and
    // checks EngineBoxOpen afresh.
    connect(FPage, &TViewerPage::BoxesClosed, this, &TFrmMain::CloseWhenBoxesReturn, Qt::QueuedConnection);
    // The load signals only set FLoading; UpdateLoadingState decides whether anything visible
    // changes.
    connect(FPage, &QWebEnginePage::loadStarted, this, [this] {
        FLoading = true;
        UpdateLoadingState();
    });
    connect(FPage, &QWebEnginePage::loadFinished, this, [this] {
        FLoading = false;
        UpdateLoadingState();
    });
    // The back and forward availability can change without a load signal, so URL and history
    // action changes also recompute the state.
    connect(FPage, &QWebEnginePage::urlChanged, this, &TFrmMain::UpdateLoadingState);
    connect(FPage->action(QWebEnginePage::Back), &QAction::changed, this, &TFrmMain::UpdateLoadingState);
    connect(FPage->action(QWebEnginePage::Forward), &QAction::changed, this, &TFrmMain::UpdateLoadingState);
    // The profile can serve other pages; only downloads from this window's page are handled here,
    // and others are left to whoever else listens.
    connect(FProfile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
        if (download->page() == FPage)
            ChromiumBeforeDownload(download);
    });

    // This first load starts the page's loading signals, which end the marquee that BuildStatusBar
    // set.
    FChromium->setUrl(QUrl(HomePageAddress()));

    // Runs for the window's whole life until FreeBrowser stops it.
    MainTimer = new QTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    MainTimer->setInterval(kRemoteCheckMs);
    connect(MainTimer, &QTimer::timeout, this, &TFrmMain::MainTimerTimer);
    MainTimer->start();

    // The user's own input to the page lifts a refusal of its downloads.
    qApp->installEventFilter(this);

    // Called last, so that the toolbar button it may hide already exists.
    FormCreate();
}

// Installed on the whole application, so it sees every object's events; it never consumes one and
// always passes on to the base filter.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only a mouse press or key press on a widget inside the view counts as the user's answer to
    // the page; input to the toolbar or to a dialog leaves the refusal in place.
    if (FDownloadsRefused && FChromium && watched->isWidgetType() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) &&
        FChromium->isAncestorOf(static_cast<QWidget*>(watched)))
        FDownloadsRefused = false;
    return QMainWindow::eventFilter(watched, event);
}

TFrmMain::~TFrmMain()
{
    // The view, with the page it parents, goes before the window's other children; after
    // FreeBrowser the pointer is null and this delete does nothing.
    delete FChromium;
}

void TFrmMain::BuildToolBar()
{
    // The window has a menu bar with no menus, hidden: the toolbar holds every command.
    menuBar()->setObjectName(QStringLiteral("BarManagerBar1"));
    menuBar()->hide();
    auto* bar = new QToolBar(QStringLiteral("ToolBar"), this);
    bar->setObjectName(QStringLiteral("BarManagerBar2"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->toggleViewAction()->setVisible(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, bar);
    setContextMenuPolicy(Qt::PreventContextMenu);

    // Each action is added to the window as well as the bar, so that its shortcut (F5, F1) works
    // anywhere in the window.
    auto make = [this, bar](const char* name, const QString& caption, const QString& hint,
                            QStyle::StandardPixmap pixmap) {
        auto* action = new QAction(style()->standardIcon(pixmap), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        // The hint is a tooltip only: the status bar keeps its panels.
        action->setToolTip(hint.isEmpty() ? caption : hint);
        bar->addAction(action);
        addAction(action);
        return action;
    };

    BarBtnPrev =
        make("BarBtnPrev", QStringLiteral("Wstecz"), QStringLiteral("Pokaż poprzednią stronę"), QStyle::SP_ArrowBack);
    BarBtnPrev->setEnabled(false);
    connect(BarBtnPrev, &QAction::triggered, this, &TFrmMain::BarBtnPrevClick);
    BarBtnNext =
        make("BarBtnNext", QStringLiteral("Dalej"), QStringLiteral("Pokaż następną stronę"), QStyle::SP_ArrowForward);
    BarBtnNext->setEnabled(false);
    connect(BarBtnNext, &QAction::triggered, this, &TFrmMain::BarBtnNextClick);

    bar->addSeparator();
    ActRefresh = make("ActRefresh", QStringLiteral("Odśwież"), QStringLiteral("Odświeżenie zawartości okna"),
                      QStyle::SP_BrowserReload);
    ActRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // BarBtnRefresh and ActRefresh name one action.
    BarBtnRefresh = ActRefresh;
    connect(ActRefresh, &QAction::triggered, this, &TFrmMain::ActRefreshExecute);

    bar->addSeparator();
    BarBtnLogin =
        make("BarBtnLogin", QStringLiteral("Logowanie"), QStringLiteral("Logowanie"), QStyle::SP_DialogYesButton);
    connect(BarBtnLogin, &QAction::triggered, this, &TFrmMain::BarBtnLoginClick);

    bar->addSeparator();
    BarBtnConfig = make("BarBtnConfig", QStringLiteral("Konfiguracja"), QStringLiteral("Konfiguracja"),
                        QStyle::SP_FileDialogDetailedView);
    connect(BarBtnConfig, &QAction::triggered, this, &TFrmMain::BarBtnConfigClick);
    BarBtnShowCode = make("BarBtnShowCode", QStringLiteral("Pokaż kod"),
                          QStringLiteral("Pokazuje okno z kodem autoryzacyjnym przypisanym do "
                                         "tego komputera"),
                          QStyle::SP_FileDialogInfoView);
    connect(BarBtnShowCode, &QAction::triggered, this, &TFrmMain::BarBtnShowCodeClick);

    // The expanding spacer pushes the About button to the toolbar's far end.
    auto* spring = new QWidget(bar);
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spring);
    ActAbout = make("ActAbout", QStringLiteral("Informacje"), QString(), QStyle::SP_MessageBoxInformation);
    ActAbout->setShortcut(QKeySequence(Qt::Key_F1));
    BarBtnInfo = ActAbout;
    connect(ActAbout, &QAction::triggered, this, &TFrmMain::ActAboutExecute);
}

void TFrmMain::BuildStatusBar()
{
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setFixedHeight(23);
    status->setSizeGripEnabled(false);
    QPalette pal = status->palette();
    pal.setColor(QPalette::Window, QColor(215, 235, 255));
    status->setPalette(pal);
    status->setAutoFillBackground(true);

    StatusText = new QLabel(QStringLiteral("Ordana Viewer - sklep internetowy Ordana"), status);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setFixedWidth(500);
    StatusText->setAlignment(Qt::AlignCenter);
    status->addWidget(StatusText);

    loadingProgressBar = new TLoadingProgressBar(status);
    loadingProgressBar->setObjectName(QStringLiteral("loadingProgressBar"));
    loadingProgressBar->setFixedWidth(202);
    loadingProgressBar->setTextVisible(true);
    status->addWidget(loadingProgressBar);
    setStatusBar(status);

    // Starts busy with the loading text, because the constructor begins loading the home page
    // right after.
    SetBar(true, kSkyBlue, 0, LoadingPageText());
}

// The position is applied only when the bar is not busy. The text is set as the bar's format, so
// that it is shown as given, and the colour fills the bar's highlight.
void TFrmMain::SetBar(bool marquee, const QColor& color, int position, const QString& text)
{
    static_cast<TLoadingProgressBar*>(loadingProgressBar)->SetBusy(marquee);
    if (!marquee)
        loadingProgressBar->setValue(position);
    loadingProgressBar->setFormat(text);
    QPalette pal = loadingProgressBar->palette();
    pal.setColor(QPalette::Highlight, color);
    loadingProgressBar->setPalette(pal);
}

QString TFrmMain::LoadingText() const
{
    // The bar's shown text, i.e. the format last given to SetBar.
    return loadingProgressBar->text();
}

bool TFrmMain::event(QEvent* event)
{
    // No hint of any control replaces the status bar's panels.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

bool TFrmMain::LoadingMarquee() const
{
    // A busy bar is read from its range: a maximum of 0 is QProgressBar's busy indicator.
    return loadingProgressBar->maximum() == 0;
}

void TFrmMain::FormCreate()
{
    if (AppConfig && AppConfig->KreshMode)
        BarBtnShowCode->setVisible(false);
}

void TFrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // showEvent comes on every show of the window; FShown makes FormShow run on the first one
    // only.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFrmMain::FormShow()
{
    if (!AppConfig)
        return;
    const QString address = GetAutoLoginURL();
    // Only an address that begins with "http" (so also "https") is loaded; an empty or other
    // result leaves the home page.
    if (address.startsWith(QLatin1String("http"), Qt::CaseSensitive))
        LoadAddress(address);
}

void TFrmMain::LoadAddress(const QString& address)
{
    if (FChromium)
        FChromium->load(QUrl(address));
}

void TFrmMain::BarBtnPrevClick()
{
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Back);
}

void TFrmMain::BarBtnNextClick()
{
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Forward);
}

void TFrmMain::ActRefreshExecute()
{
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Reload);
}

void TFrmMain::BarBtnLoginClick()
{
    TFrmAuthorizer dialog;
    dialog.EditLogin->setText(AppConfig->User);
    dialog.EditPass->setText(AppConfig->Pass);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AppConfig->User = dialog.EditLogin->text();
    AppConfig->Pass = dialog.EditPass->text();
    StoreConfigAndReload();
}

void TFrmMain::BarBtnConfigClick()
{
    TFrmConfiguration dialog;
    dialog.EditOrdana->setText(AppConfig->OrdanaAddr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AppConfig->OrdanaAddr = dialog.EditOrdana->text();
    StoreConfigAndReload();
}

void TFrmMain::StoreConfigAndReload()
{
    // A settings file that cannot be written keeps the new values for the run
    // and the page as it is.
    try {
        // A thrown EVorqError shows its message in a box, and the page is not reloaded.
        AppConfig->WriteConfig();
    } catch (const EVorqError& e) {
        ShowErrorBox(e.Message());
        return;
    }
    // The page is reloaded from the address built from the newly stored values.
    LoadAddress(GetAutoLoginURL());
}

void TFrmMain::BarBtnShowCodeClick()
{
    TFrmShowCode dialog;
    dialog.exec();
}

void TFrmMain::ActAboutExecute()
{
    TFrmAbout dialog;
    dialog.exec();
}

void TFrmMain::UpdateLoadingState()
{
    // FPage is null once FreeBrowser has run, so late signals change nothing.
    if (!FPage)
        return;
    // The engine's several signals make one loading-state event, raised when
    // the state changes, so that a download's progress stays in the bar.
    const TLoadingState state{FLoading, FPage->history()->canGoBack(), FPage->history()->canGoForward()};
    // Repeated signals with no real change stop here, e.g. urlChanged right after loadFinished
    // with the same history, so a running download's percentage is not overwritten with the ready
    // text.
    if (state == FLoadingState)
        return;
    FLoadingState = state;
    ChromiumLoadingStateChange(state.IsLoading, state.CanGoBack, state.CanGoForward);
}

void TFrmMain::ChromiumLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward)
{
    BarBtnPrev->setEnabled(canGoBack);
    BarBtnNext->setEnabled(canGoForward);
    // Busy with the loading text while loading, otherwise at rest at 0 with the ready text.
    SetBar(isLoading, kSkyBlue, 0, isLoading ? LoadingPageText() : ReadyText());
}

void TFrmMain::ChromiumBeforeDownload(QWebEngineDownloadRequest* download)
{
    // The engine asks again for a download that it resumes after a cut
    // connection: it goes on to the file the user picked, without a dialog.
    const auto resumed = FDownloads.constFind(download->id());
    // A resumed request has the id of a download already started here; it goes to the stored
    // target without a dialog.
    if (resumed != FDownloads.constEnd()) {
        StartDownload(download, resumed->Target);
        return;
    }
    // One download box at a time (the save dialog or the end of a download),
    // and after the user refused a download none until the user's next click
    // or key in the page: a page cannot keep a box up.
    if (FDownloadBoxOpen || FDownloadsRefused) {
        // A refused download is cancelled and logged with its cause, and no box is shown.
        qCInfo(lcMain) << "download refused:" << (FDownloadBoxOpen ? "a download box is open" : "the user refused one");
        download->cancel();
        return;
    }
    // The dialog starts in the download folder (home when there is none,
    // never the working folder) with the bare name: the page picks neither
    // the folder nor characters that hide the name's end.
    const QString suggested =
        QDir(DownloadStartFolder(FProfile->downloadPath())).filePath(SafeDownloadName(download->downloadFileName()));
    // Set before the modal dialog's nested loop, so that downloads arriving meanwhile are refused
    // and a close waits (EngineBoxOpen).
    FDownloadBoxOpen = true;
    // The request can be destroyed while the dialog runs; the guard tells whether it is still
    // there afterwards.
    const QPointer<QWebEngineDownloadRequest> guard(download);
    const QString target =
        FPickSavePath ? FPickSavePath(suggested) : QFileDialog::getSaveFileName(this, QString(), suggested);
    FDownloadBoxOpen = false;
    // A close asked for during the dialog waited on FDownloadBoxOpen; it is retried now that the
    // flag is clear.
    if (FClosePending)
        QMetaObject::invokeMethod(this, &TFrmMain::CloseWhenBoxesReturn, Qt::QueuedConnection);
    if (!guard)
        return;
    // An empty target means the dialog was cancelled: this download and later ones are refused
    // until the user's next input in the page.
    if (target.isEmpty()) {
        FDownloadsRefused = true;
        download->cancel();
        return;
    }
    StartDownload(download, target);
}

void TFrmMain::StartDownload(QWebEngineDownloadRequest* download, const QString& target)
{
    // Kept by id so that a resumed request reaches the same file; insert replaces an older entry
    // with the same id.
    FDownloads.insert(download->id(), {target, download});
    const QFileInfo info(target);
    download->setDownloadDirectory(info.absolutePath());
    download->setDownloadFileName(info.fileName());
    // All three signals call one handler, which reads the request's current state each time.
    auto update = [this, download] { ChromiumDownloadUpdated(download); };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, update);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, update);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, update);
    // Accepted only after connecting, so that no early update is missed.
    download->accept();
}

void TFrmMain::ForgetDownload(QWebEngineDownloadRequest* download)
{
    // Erased only when the entry still holds this request, so an older request with the same id
    // does not drop a newer entry.
    const auto entry = FDownloads.constFind(download->id());
    if (entry != FDownloads.constEnd() && entry->Request == download)
        FDownloads.erase(entry);
}

void TFrmMain::ChromiumDownloadUpdated(QWebEngineDownloadRequest* download)
{
    const auto state = download->state();
    // vorqDone is set once a download has finished or failed, so later signals from the same
    // request show no second box.
    if (download->property("vorqDone").toBool())
        return;
    // A cancelled download leaves the bar as the last update set it; a
    // failed one says so and the bar returns to rest.
    if (state == QWebEngineDownloadRequest::DownloadCancelled) {
        // A cancel is not marked done; the download is only forgotten.
        ForgetDownload(download);
        return;
    }
    if (state == QWebEngineDownloadRequest::DownloadInterrupted) {
        download->setProperty("vorqDone", true);
        ForgetDownload(download);
        // An interruption by the user ends silently, after being marked done and forgotten.
        if (download->interruptReason() == QWebEngineDownloadRequest::UserCanceled)
            return;
        const QString target = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
        const QString cause = DownloadFailureCause(download->interruptReason());
        qCWarning(lcMain) << "download failed, reason" << int(download->interruptReason());
        SetBar(false, kSkyBlue, 0, ReadyText());
        loadingProgressBar->setToolTip(QString());
        // Shown from the event loop, not from inside the engine's notification.
        QTimer::singleShot(0, this, [this, target, cause] { ShowDownloadFailed(target, cause); });
        return;
    }
    const bool complete = state == QWebEngineDownloadRequest::DownloadCompleted;
    const qint64 total = download->totalBytes();
    const qint64 received = download->receivedBytes();
    // E.g. 50 of 200 bytes gives 25; an unknown or zero total gives 0, and completion always gives
    // 100.
    const int percent = complete ? 100 : (total > 0 ? int(received * 100 / total) : 0);
    const QString target = QDir(download->downloadDirectory()).filePath(download->downloadFileName());

    SetBar(false, loadingProgressBar->palette().color(QPalette::Link), percent,
           QStringLiteral("Pobieranie pliku... (%1%)").arg(percent));
    loadingProgressBar->setToolTip(QStringLiteral("URL: ") + download->url().toString() + QLatin1Char('\n') +
                                   QStringLiteral("Docelowy plik: ") + target);
    if (!complete)
        return;

    download->setProperty("vorqDone", true);
    ForgetDownload(download);
    SetBar(false, kSkyBlue, 0, ReadyText());
    loadingProgressBar->setToolTip(QString());
    // Shown from the event loop, not from inside the engine's notification.
    QTimer::singleShot(0, this, [this, target] { ShowDownloadDone(target); });
}

// Both download boxes set FDownloadBoxOpen around the box, so a close waits for them and new
// downloads are refused while they are up.
void TFrmMain::ShowDownloadDone(const QString& path)
{
    FDownloadBoxOpen = true;
    const int answer =
        ShowMBox(QStringLiteral("Plik ") + QFileInfo(path).fileName() + QStringLiteral(" został pobrany na dysk."),
                 {QStringLiteral("Pokaż w Explorerze"), QStringLiteral("Otwórz plik"), QStringLiteral("Zamknij")},
                 QStringLiteral("Zakończono pobieranie."), vmboxIcoInfo, 0);
    FDownloadBoxOpen = false;
    // Answer 1 shows the file in its folder and 2 opens it; any other answer only closes the box.
    if (answer == 1)
        ShowInExplorer(path);
    else if (answer == 2)
        OpenDownloadedFile(path);
    // Emitted after the box has closed, whatever the answer.
    emit DownloadFinished(path);
}

void TFrmMain::ShowDownloadFailed(const QString& path, const QString& cause)
{
    FDownloadBoxOpen = true;
    ShowMBox(QStringLiteral("Nie udało się pobrać pliku ") + QFileInfo(path).fileName() + QStringLiteral(": ") + cause +
                 QLatin1Char('.'),
             {QStringLiteral("OK")}, QStringLiteral("Błąd pobierania"), vmboxIcoError, 0);
    FDownloadBoxOpen = false;
    // Emitted after the box has closed.
    emit DownloadFailed(path);
}

void TFrmMain::OpenDownloadedFile(const QString& path)
{
    // Opened by the desktop's handler for its type, never run as a program;
    // a program or launcher is opened only when the user says so.
    if (IsProgramOrLauncher(path)) {
        // Only an answer of 1 goes on to open the program or launcher.
        const int answer =
            ShowMBox(QStringLiteral("Plik ") + QFileInfo(path).fileName() +
                         QStringLiteral(" jest programem lub uruchamia program. Czy na pewno chcesz go "
                                        "otworzyć?"),
                     {QStringLiteral("Tak"), QStringLiteral("Nie")}, QStringLiteral("Otwórz plik"), vmboxIcoWorning);
        if (answer != 1)
            return;
    }
    // FOpenFile, when set, opens the file in place of the desktop's handler.
    if (FOpenFile)
        FOpenFile(path);
    else
        OpenWithAssociatedProgram(path);
}

void TFrmMain::RenderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    // A normal end of the page's process needs no box.
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    qCWarning(lcMain) << "the page's process ended, status" << int(status) << "code" << exitCode;
    // The loading flag is cleared, so the bar is not left busy for a page that no longer runs.
    FLoading = false;
    UpdateLoadingState();
    SetBar(false, kSkyBlue, 0, ReadyText());
    // Shown from the event loop, not from inside the engine's notification.
    QTimer::singleShot(0, this, [] {
        ShowMBox(PageEndedText(), {QStringLiteral("OK")}, QString::fromUtf8(ApplicationTitle), vmboxIcoError);
    });
}

void TFrmMain::MainTimerTimer()
{
    // Checked on each tick; outside a remote session nothing happens.
    if (!IsRemoteSession())
        return;
    // Shown after the timer's own event: a timer does not fire again while
    // its handler runs, and it keeps firing while the refusal is open.
    QTimer::singleShot(0, this, [] {
        ShowRemoteRefusal();
        QCoreApplication::quit();
    });
}

// A browser that does not go away cannot hold the process: the main window's
// loop ends it a few seconds after the window closed (RunMainWindowLoop).
void TFrmMain::FreeBrowser()
{
    // The timer is stopped so that no remote check runs without a browser; FPage is only nulled,
    // since the page went with the view it was parented by.
    MainTimer->stop();
    delete FChromium;
    FChromium = nullptr;
    FPage = nullptr;
}

bool TFrmMain::EngineBoxOpen() const
{
    // The save dialog is shown from the engine's download request.
    return (FPage && FPage->BoxOpen()) || FDownloadBoxOpen;
}

void TFrmMain::CloseOnSignal()
{
    FClosePending = true;
    // A dialog is rejected, so its call returns as cancelled; any other modal widget is closed.
    if (QWidget* box = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
        else
            box->close();
    }
    // From the outer loop, once the box's call has returned.
    QMetaObject::invokeMethod(this, &TFrmMain::CloseWhenBoxesReturn, Qt::QueuedConnection);
}

void TFrmMain::CloseWhenBoxesReturn()
{
    // Returns while no close is pending or an engine box is still open; the close is retried when
    // BoxesClosed arrives or when the save dialog returns.
    if (!FClosePending || EngineBoxOpen())
        return;
    // Another box opened meanwhile: it goes the same way.
    if (QApplication::activeModalWidget()) {
        // The new box is dismissed the same way, and this method is queued again.
        CloseOnSignal();
        return;
    }
    // Cleared before close(), whose closeEvent now finds no box open and frees the browser.
    FClosePending = false;
    close();
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // The browser cannot go while the engine waits in a box's call: the
    // box closes as cancelled, and the window after it.
    if (EngineBoxOpen()) {
        // The close is ignored for now and goes through CloseOnSignal, which closes the window
        // once the box's call has returned.
        event->ignore();
        CloseOnSignal();
        return;
    }
    // Emitted before FreeBrowser, so receivers still find the browser in place.
    emit Closing();
    FreeBrowser();
    QMainWindow::closeEvent(event);
}

} // namespace vorq
