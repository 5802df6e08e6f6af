// The main window on the real engine, offscreen, against a shop on 127.0.0.1.
#include "app_config.h"
#include "auto_login.h"
#include "browser_engine.h"
#include "cookie_file.h"
#include "frm_authorizer.h"
#include "frm_configuration.h"
#include "frm_main.h"
#include "loading_progress_bar.h"
#include "modal_driver_test_support.h"
#include "modal_watchdog.h"
#include "other_user.h"
#include "seal_key.h"
#include "test_environment.h"
#include "test_shop.h"
#include "viewer_page.h"
#include "viewer_startup.h"
#include "vorq_mbox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace vorq;
using vorq::test::ButtonNamed;
using vorq::test::TModalDriver;
using vorq::test::TShopCustomer;
using vorq::test::TShopResponse;
using vorq::test::TTestShop;

// Stands in for the desktop's opener of addresses: records what it is given.
class TOpenRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed to Open, in the order it came; the scheme test requires it to stay
    // empty after all its clicks.
    QList<QUrl> Opened;
public slots:
    // QDesktopServices::setUrlHandler names this slot by the string "Open", so its name and its
    // single const QUrl& parameter must stay as they are for the desktop services to reach it.
    void Open(const QUrl& url) { Opened << url; }
};

namespace {
// The upper bound, in milliseconds, of every wait for a page, a script's answer or a child
// process; some waits take a multiple of it, such as three times for a failing download.
constexpr int kLoadMs = 20000;
// When this environment variable is set, main runs RunChild instead of the test cases, and its
// value picks the child's sequence: "close", "sigterm", "busy", "box:…", "error", "remote",
// "login" or "oom".
const char kChildMode[] = "VORQ_VIEWER_TEST_CHILD";
// The shop address the child loads. StartChild sets it to the shop's base with "/shop/" appended,
// while the out-of-memory case passes the bare base so that "/oom.html" and "/page1.html" resolve
// to pages it added.
const char kChildShop[] = "VORQ_VIEWER_TEST_SHOP";
// The customer the shared shop knows; the password holds a blank and a non-ASCII letter, and
// auto-login has to carry both through.
const char kUser[] = "jan";
const char kPass[] = "tajne ż";

// Joins the text of every non-empty label of a dialog with "|", in findChildren order; a label
// that only holds an icon adds nothing. Cases compare "title|text" strings built with it.
QString BoxText(QWidget* box)
{
    QStringList texts;
    for (auto* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join("|");
}

// A shop response with only the body set; content type, headers and announced length keep
// TShopResponse's defaults.
TShopResponse Html(const QByteArray& body)
{
    TShopResponse r;
    r.Body = body;
    return r;
}

// The same 300000 bytes on every call, so a saved file can be compared with a fresh call. Byte i
// is (7*i + i/251) & 0xFF: i=1 gives 7, i=251 gives (1757 + 1) & 0xFF = 222; the i/251 term keeps
// the bytes from repeating every 256 positions.
QByteArray FilePayload()
{
    QByteArray data;
    for (int i = 0; i < 300000; ++i)
        data.append(char((i * 7 + i / 251) & 0xFF));
    return data;
}

// Replaces the global AppConfig with a fresh object that holds only the address and the customer's
// login; every other setting keeps TAppConfig's defaults. cleanup and RunChild reset it
// afterwards.
void SetUpConfig(const QString& address, const TShopCustomer& customer)
{
    AppConfig = std::make_unique<TAppConfig>();
    AppConfig->OrdanaAddr = address;
    AppConfig->User = customer.User;
    AppConfig->Pass = customer.Pass;
    AppConfig->AuthSerial = customer.AuthSerial;
}

// The child process: the main window's sequence against the parent's shop; it
// ends by closing the window ("close") or waits for the parent's SIGTERM.
int RunChild()
{
    // Has to come before QApplication is built: the engine's flags and environment variables are
    // read when the engine starts.
    PrepareBrowserEngine();
    // QApplication keeps references to argc and argv for its whole life, so both live on this
    // stack frame until RunChild returns; the child gets a fixed name and none of the parent's
    // arguments.
    int argc = 1;
    char name[] = "child";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The remote-session probe starts as "not remote" in every mode; only "remote" replaces it,
    // below.
    SetRemoteSessionProbe([] { return false; });
    const QString mode = qEnvironmentVariable(kChildMode);
    if (mode == "remote")
        SetRemoteSessionProbe([] { return true; });
    // Both modes run the program's full start-up. The poll prints "BOX" once, when a TVorqMBox is
    // the active modal widget, and stops, so the parent reads a single line and knows it may send
    // its signal.
    if (mode == "error" || mode == "remote") {
        // The program's whole sequence; the parent's signal comes while the
        // start-up error box or the remote-session refusal is open.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
            if (qobject_cast<TVorqMBox*>(QApplication::activeModalWidget())) {
                poll.stop();
                QTextStream(stdout) << "BOX" << Qt::endl;
            }
        });
        // The timer keeps firing inside the box's own event loop, which is how it sees the box
        // while RunViewerStartup is still blocked in it.
        poll.start(20);
        TViewerStartupUi ui;
        // Whatever RunViewerStartup returns becomes the child's exit code; the parent expects 1
        // after the error box and 0 after the remote refusal.
        return RunViewerStartup(ui);
    }
    if (mode == "oom") {
        // A page that runs out of memory in its own process; the viewer says
        // so, and goes on to load another page.
        SetUpConfig(QString(), {kUser, kPass, GetAuthSerial(), 0});
        const QString shop = qEnvironmentVariable(kChildShop);
        return RunMainWindowLoop([shop](TFrmMain& window) {
            // Parented to the window, so the timer goes away with it.
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [poll, &window, shop] {
                // Only the viewer's own box counts here; any other modal widget is left alone.
                auto* box = qobject_cast<TVorqMBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                // Line breaks become blanks so the whole box text arrives on one "BOX:" line,
                // which the parent compares with PageEndedText().
                QTextStream(stdout) << "BOX:" << box->TextLabel()->text().replace('\n', ' ') << Qt::endl;
                box->reject();
                poll->stop();
                // Loading another page after the box is what proves the viewer still works after
                // the page's process ended.
                window.Chromium()->load(QUrl(shop + "/page1.html"));
            });
            poll->start(20);
            QObject::connect(window.Page(), &QWebEnginePage::titleChanged, &window, [&window](const QString& title) {
                QTextStream(stdout) << "TITLE:" << title << Qt::endl;
                // The title "jeden" of page1 closes the window, which ends RunMainWindowLoop and
                // the child with code 0.
                if (title == "jeden")
                    window.close();
            });
            // Starts the page that exhausts its memory; the box above only appears once its
            // process has ended.
            window.Chromium()->load(QUrl(shop + "/oom.html"));
        });
    }
    // Same as the box modes above, but waits for the login dialog (TFrmAuthorizer) and prints
    // "LOGIN".
    if (mode == "login") {
        // The program's whole sequence; the parent's SIGTERM comes while the
        // start-up login dialog is open.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
            if (qobject_cast<TFrmAuthorizer*>(QApplication::activeModalWidget())) {
                poll.stop();
                QTextStream(stdout) << "LOGIN" << Qt::endl;
            }
        });
        poll.start(20);
        TViewerStartupUi ui;
        return RunViewerStartup(ui);
    }
    // The remaining modes ("close", "sigterm", "busy", "box:…") log into the parent's shop; each
    // reacts to "zalogowany", the title the tests wait for after a successful login.
    SetUpConfig(qEnvironmentVariable(kChildShop), {kUser, kPass, GetAuthSerial(), 0});
    const int code = RunMainWindowLoop([mode](TFrmMain& window) {
        QObject::connect(window.Page(), &QWebEnginePage::titleChanged, &window, [&window, mode](const QString& title) {
            // The script sets the title to "zajęty" and then loops forever inside the page; the
            // title change reaches the viewer before the loop starts, so the close happens under a
            // page that never returns.
            if (title == "zalogowany" && mode == "busy") {
                // A script that never returns, then the close box.
                window.Page()->runJavaScript("setTimeout(function() { document.title = 'zajęty'; for (;;) {} }, 0)");
                return;
            }
            if (title == "zajęty") {
                // The parent waits for "BUSY" and then expects the process gone within its 15
                // second bound.
                QTextStream(stdout) << "BUSY" << Qt::endl;
                window.close();
                return;
            }
            // Any other title, such as an intermediate one during the load, is ignored.
            if (title != "zalogowany")
                return;
            if (mode.startsWith("box:")) {
                // A box of the page, and the parent's signal while it is open.
                if (window.property("watched").toBool())
                    return;
                window.setProperty("watched", true);
                // The parent requires "CLOSING" in the output: the signal must close the window
                // the same way as the close box.
                QObject::connect(&window, &TFrmMain::Closing, [] { QTextStream(stdout) << "CLOSING" << Qt::endl; });
                auto* poll = new QTimer(&window);
                QObject::connect(poll, &QTimer::timeout, &window, [poll] {
                    // Any modal widget counts here, since page boxes come as message boxes or
                    // input dialogs.
                    if (QApplication::activeModalWidget()) {
                        poll->stop();
                        QTextStream(stdout) << "BOX" << Qt::endl;
                    }
                });
                poll->start(20);
                // The engine only lets a leave handler ask after a user's gesture, so each round
                // installs the handler, clicks the view's centre and then reloads 100 ms later;
                // the trailing "1" gives the script a plain result.
                if (mode == "box:leave") {
                    // A leave handler, the user's click that lets it ask, and a reload; a
                    // click the engine dropped means a plain reload, and another round.
                    auto round = [&window] {
                        window.Page()->runJavaScript(
                            "window.onbeforeunload = function(e) { e.preventDefault(); e.returnValue = ''; }; 1",
                            [&window](const QVariant&) {
                                QWidget* view = window.Chromium()->focusProxy();
                                QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
                                QTimer::singleShot(100, &window, [&window] { window.ActRefresh->trigger(); });
                            });
                    };
                    // Every finished load starts another round, so a click the engine dropped
                    // costs one plain reload and the question comes on a later round.
                    QObject::connect(window.Page(), &QWebEnginePage::loadFinished, &window, round);
                    round();
                    return;
                }
                // The rest of the mode names the page function: "box:confirm" gives
                // "setTimeout(function() { confirm('Uwaga'); document.title = 'po'; }, 0)". The
                // title only changes after the box closes.
                window.Page()->runJavaScript(
                    QString("setTimeout(function() { %1('Uwaga'); document.title = 'po'; }, 0)").arg(mode.mid(4)));
                return;
            }
            if (mode == "close")
                window.close();
            else
                QTextStream(stdout) << "LOADED" << Qt::endl;
        });
    });
    // The global configuration is dropped after the loop ends and before the child's exit code is
    // returned.
    AppConfig.reset();
    return code;
}
} // namespace

// QTest::qExec runs the private slots as cases in their declared order; each "_data" slot supplies
// the rows of the case of the same name.
class BrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void toolbarAndStartState();
    void hintsLeaveTheStatusBarPanels();
    void autoLoginOpensTheShopSignedIn();
    void loginArrivesAsTyped_data();
    void loginArrivesAsTyped();
    void addressWithoutSchemeIsNotLoadedOnShow();
    void loginDialogLoadsAFreshAddress();
    void shopAddressDialogLoadsTheNewAddress();
    void loginThatCannotBeStoredKeepsThePage();
    void pageDialogsAnswerThePage();
    void downloadIsSavedWhereTheUserPicks();
    void backAndForwardFollowTheHistory();
    void shortcutsWorkOverThePage();
    void remoteSessionEndsTheLoop();
    void sigtermInTheLoginDialogEndsCleanly();
    void cookiesStayAfterClose_data();
    void cookiesStayAfterClose();
    void idleWindowRests();
    void idleProcessUsesNoProcessor();
    void signalInAStartupBoxEndsCleanly_data();
    void signalInAStartupBoxEndsCleanly();
    void signalWithAPageBoxOpenClosesTheWindow_data();
    void signalWithAPageBoxOpenClosesTheWindow();
    void schemesOtherThanWebAreRefused();
    void builtInResourcesAreRefusedToPages();
    void cookieLinkOfAnotherMemberIsReplaced();
    void failedDownloadSaysSo_data();
    void failedDownloadSaysSo();
    void boxesFitTheScreen();
    void pageWindowsOpenInTheViewer();
    void downloadIsOfferedInTheDownloadFolder_data();
    void downloadIsOfferedInTheDownloadFolder();
    void saveDialogStartsInAFolderTheUserCanWrite();
    void refusedDownloadIsNotOfferedAgainUntilTheUserActs();
    void downloadedFileOpensByItsType_data();
    void downloadedFileOpensByItsType();
    void pageTextInABoxIsPlainText();
    void repeatedPageBoxesCanBeBlocked();
    void closedWindowEndsTheProcessUnderABusyPage();
    void refusedCertificateShowsTheHostAlone();
    void pageOutOfMemoryLeavesTheViewerUsable();

private:
    // Shows a new main window on the shared profile; the unique pointer destroys it at the end of
    // the case, before the profile goes.
    std::unique_ptr<TFrmMain> ShowWindow();
    // Starts this same program as a child in the given mode, with its settings and cookies in docs
    // and, when home is given, its user folders there too.
    void StartChild(QProcess& child, const QString& mode, const QString& docs, const QString& home = QString());
    // True once the page has the title and the load that brought it reached "Gotowe."; false after
    // kLoadMs.
    bool WaitTitle(TFrmMain& window, const QString& title);

    // Holds the VORQ_COMMON_DOCUMENTS variable for the test object's life; declared first, it is
    // built before FDocs and torn down after it.
    const vorq::test::ScopedEnv FDocsEnv{"VORQ_COMMON_DOCUMENTS"};
    // The temporary folder initTestCase points VORQ_COMMON_DOCUMENTS at; the settings and the
    // cookie file of the parent's run go there.
    QTemporaryDir FDocs;
    // The one profile of the parent process, made in initTestCase and deleted in cleanupTestCase;
    // every window of every case uses it.
    QWebEngineProfile* FProfile = nullptr;
    // Shared by all cases; pages added by one case stay served in the cases after it.
    std::unique_ptr<TTestShop> FShop;
    TShopCustomer FCustomer;
};

// Builds what all cases share: the documents folder, the profile, the shop and its fixed pages.
void BrowserTest::initTestCase()
{
    QVERIFY(FDocs.isValid());
    // Has to be set before CreateViewerProfile: the cookie file's path is taken from the settings
    // file's folder when the profile is made, as the comparison below checks.
    qputenv("VORQ_COMMON_DOCUMENTS", FDocs.path().toUtf8());
    QVERIFY(QDir().mkpath(FDocs.path() + "/VORQ/OrdanaViewer"));
    // Without this, the window's main timer would find a remote session and refuse to run.
    SetRemoteSessionProbe([] { return false; });
    FProfile = CreateViewerProfile(this);
    // A profile made without a storage name is off the record, so the cache, icons and history
    // stay in memory.
    QVERIFY(FProfile->isOffTheRecord());
    QCOMPARE(ViewerCookies(FProfile)->Path(), FDocs.path() + "/VORQ/OrdanaViewer/cookies.txt");
    FCustomer = {kUser, kPass, GetAuthSerial(), 0};
    // The shop gets the viewer's seal key, which lets it open the sealed login of each auto-login
    // request and record what did not match in LoginFaults.
    FShop = std::make_unique<TTestShop>(ViewerSealKey(), FCustomer);
    QVERIFY(FShop->isListening());
    FShop->AddPage("/page1.html", Html("<html><head><title>jeden</title></head></html>"));
    FShop->AddPage("/page2.html", Html("<html><head><title>dwa</title></head></html>"));
    // On load, one alert, two confirms and two prompts run in turn, and the title records the
    // answers: OK, Cancel, "Zośka" typed, and the last prompt declined give
    // "done:true:false:Zośka:bez".
    FShop->AddPage("/dialogs.html", Html(R"page(<html><head><title>czeka</title><script>
function run() {
  alert('Uwaga, ważne');
  var c1 = confirm('Na pewno?');
  var c2 = confirm('Drugi raz?');
  var p1 = prompt('Imię?', 'domyślne');
  var p2 = prompt('Nazwisko?', 'bez');
  document.title = 'done:' + c1 + ':' + c2 + ':' + p1 + ':' + p2;
}
</script></head><body onload="setTimeout(run, 0)">dialogs</body></html>)page"));
    // Served as an attachment, so the engine treats it as a download; the cases on downloads use
    // it.
    TShopResponse file;
    file.ContentType = "application/octet-stream";
    file.Headers << "Content-Disposition: attachment; filename=\"dane.bin\"";
    file.Body = FilePayload();
    FShop->AddPage("/dane.bin", file);
}

// Runs before every case.
void BrowserTest::init()
{
    // Each case reads the shop's requests of its own run.
    FShop->ForgetRequests();
    // An empty address: a window shown without one loads the home page and asks the shop nothing,
    // unless the case sets an address.
    SetUpConfig(QString(), FCustomer);
}

// Runs after every case, failed ones included.
void BrowserTest::cleanup()
{
    AppConfig.reset();
    // remoteSessionEndsTheLoop turns the probe to "remote"; later cases need it back.
    SetRemoteSessionProbe([] { return false; });
}

void BrowserTest::cleanupTestCase()
{
    // Deleted while the QApplication still exists and after every case's window is gone; main's
    // _exit would never run the parent object's destructor.
    delete FProfile;
    FProfile = nullptr;
}

std::unique_ptr<TFrmMain> BrowserTest::ShowWindow()
{
    auto window = std::make_unique<TFrmMain>(FProfile);
    window->show();
    return window;
}

// Polls every 20 ms rather than waiting for a signal, since either the title or the end of the
// load can come first.
bool BrowserTest::WaitTitle(TFrmMain& window, const QString& title)
{
    QElapsedTimer clock;
    clock.start();
    // The title, and the load that brought it finished.
    auto arrived = [&] { return window.Page()->title() == title && window.LoadingText() == "Gotowe."; };
    while (!arrived() && clock.elapsed() < kLoadMs)
        QTest::qWait(20);
    // Checked once more after the loop, so a match that came in the last poll still counts.
    return arrived();
}

void BrowserTest::StartChild(QProcess& child, const QString& mode, const QString& docs, const QString& home)
{
    // The child starts from the parent's environment, with the child's mode and shop added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildMode, mode);
    // Ends in a slash, so the window loads the shop's login address without adding one.
    env.insert(kChildShop, FShop->BaseUrl() + "/shop/");
    env.insert("VORQ_COMMON_DOCUMENTS", docs);
    // With a home folder given, HOME and the three XDG folders move into it, so whatever Qt or the
    // engine writes in the user's folders lands where the case can search it.
    if (!home.isEmpty()) {
        env.insert("HOME", home);
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
    }
    // The child runs with the default rules PrepareBrowserEngine sets; the parent's own rules
    // could turn on lines the cases require to be absent.
    env.remove("QT_LOGGING_RULES");
    child.setProcessEnvironment(env);
    // The modifier runs in the child before exec: if the parent dies, the kernel sends SIGKILL to
    // the child, so no viewer outlives the run.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The child is this same binary; main sees the mode variable and runs RunChild.
    child.start(QCoreApplication::applicationFilePath(), {});
}

namespace {
// The centre of the page's element, in the view's coordinates.
QPoint ElementCentre(TFrmMain& window, const QString& id)
{
    QVariant result;
    // The engine answers a script later, through the callback; the loop below spins the event loop
    // until then.
    bool done = false;
    window.Page()->runJavaScript(QString("(function() { var r = document.getElementById('%1').getBoundingClientRect();"
                                         " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                     .arg(id),
                                 [&](const QVariant& v) {
                                     result = v;
                                     done = true;
                                 });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < kLoadMs)
        QTest::qWait(10);
    const QVariantList xy = result.toList();
    // An element missing from the page makes the script fail, so the result is not a two-item list
    // and (-1, -1) comes back.
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

// A number the page's script gives, -1 when it gives none in time.
int PageNumber(TFrmMain& window, const QString& script)
{
    QVariant result;
    bool done = false;
    window.Page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < kLoadMs)
        QTest::qWait(10);
    bool ok = false;
    const int number = result.toInt(&ok);
    // An answer that is no number, or none at all, gives -1, which is below any count the page
    // keeps.
    return ok ? number : -1;
}

// A real click of the mouse on the page's element.
void ClickElement(TFrmMain& window, const QString& id)
{
    const QPoint at = ElementCentre(window, id);
    // QVERIFY2 returns from this helper only; the case is marked failed and goes on from the
    // caller.
    QVERIFY2(at.x() >= 0, qPrintable(id));
    QWidget* target = window.Chromium()->focusProxy();
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

// CPU time of a process (user and system, all threads), in seconds.
double CpuSeconds(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The process name in parentheses may hold blanks, so the split starts after the last ')', and
    // +2 skips it and the blank after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Fields after the name: state is the first; utime and stime the 12th and 13th.
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Files under a folder that hold any of the needles.
QStringList FilesHolding(const QString& folder, const QList<QByteArray>& needles)
{
    QStringList found;
    // Hidden and system files count too, in every subfolder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files that cannot be read are skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        for (const QByteArray& needle : needles)
            if (data.contains(needle))
                found << file.fileName() + ": " + needle;
    }
    return found;
}
} // namespace

// Checks the window's state right after it is built, without showing it or loading anything.
void BrowserTest::toolbarAndStartState()
{
    TFrmMain window(FProfile);
    auto* menu = window.findChild<QMenuBar*>("BarManagerBar1");
    QVERIFY(menu);
    // The first bar stays hidden and empty; all commands live on the toolbar.
    QVERIFY(menu->isHidden());
    QVERIFY(menu->actions().isEmpty());
    auto* bar = window.findChild<QToolBar*>("BarManagerBar2");
    QVERIFY(bar);
    // Items with no name (not separators) are left out of the comparison.
    QStringList items; // name=caption|hint|shortcut|enabled, "-" a separator
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            items << "-";
        else if (!a->objectName().isEmpty())
            items << a->objectName() + "=" + a->text() + "|" + a->toolTip() + "|" + a->shortcut().toString() + "|" +
                    (a->isEnabled() ? "on" : "off");
    }
    QCOMPARE(items,
             (QStringList{
                 "BarBtnPrev=Wstecz|Pokaż poprzednią stronę||off",
                 "BarBtnNext=Dalej|Pokaż następną stronę||off",
                 "-",
                 "ActRefresh=Odśwież|Odświeżenie zawartości okna|F5|on",
                 "-",
                 "BarBtnLogin=Logowanie|Logowanie||on",
                 "-",
                 "BarBtnConfig=Konfiguracja|Konfiguracja||on",
                 "BarBtnShowCode=Pokaż kod|Pokazuje okno z kodem autoryzacyjnym przypisanym "
                 "do tego komputera||on",
                 "ActAbout=Informacje|Informacje|F1|on",
             }));
    QCOMPARE(window.windowTitle(), QString("Ordana Viewer"));
    // The window's size and the bar's width are compared exactly.
    QCOMPARE(window.size(), QSize(1136, 738));
    QCOMPARE(window.LoadingText(), QString("Ładowanie strony..."));
    QVERIFY(window.LoadingMarquee());
    QCOMPARE(window.loadingProgressBar->text(), QString("Ładowanie strony..."));
    QVERIFY(window.loadingProgressBar->isTextVisible());
    QCOMPARE(window.loadingProgressBar->width(), 202);
    // The main timer is already running once the window is built, every 30 seconds.
    QVERIFY(window.MainTimer->isActive());
    QCOMPARE(window.MainTimer->interval(), 30000);
}

// Hovering a toolbar button must not put a message in the status bar: a temporary message there
// hides the bar's permanent widgets, the status text and the progress bar.
void BrowserTest::hintsLeaveTheStatusBarPanels()
{
    auto window = ShowWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* bar = window->findChild<QToolBar*>("BarManagerBar2");
    QVERIFY(bar);
    auto* status = window->statusBar();
    // Hovering each button, while a page loads and during a download.
    for (const bool downloading : {false, true}) {
        if (downloading) {
            window->loadingProgressBar->setRange(0, 100);
            window->loadingProgressBar->setValue(40);
            window->loadingProgressBar->setFormat("Pobieranie pliku... (40%)");
        }
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            if (action->isSeparator() || action->objectName().isEmpty() || !button)
                continue;
            // The buttons carry no status tips, so the hint events below would have nothing to
            // show.
            QVERIFY2(action->statusTip().isEmpty(), qPrintable(action->objectName()));
            // The enter event and the status-tip event stand in for the mouse moving over the
            // button, as a real hover would send them.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(button, &enter);
            QStatusTipEvent tip(action->toolTip());
            QCoreApplication::sendEvent(button, &tip);
            QCOMPARE(status->currentMessage(), QString());
            QVERIFY(window->StatusText->isVisible());
            QVERIFY(window->loadingProgressBar->isVisible());
        }
    }
}

void BrowserTest::autoLoginOpensTheShopSignedIn()
{
    // Without the trailing slash; the only login request must still arrive at
    // "/shop/autoconnect.aspx".
    AppConfig->OrdanaAddr = FShop->BaseUrl() + "/shop"; // the viewer adds the slash
    auto window = ShowWindow();
    // On failure the message lists what the shop found wrong in the login.
    QVERIFY2(WaitTitle(*window, "zalogowany"), qPrintable(FShop->LoginFaults().join(", ")));
    QCOMPARE(FShop->LoginFaults(), QStringList());
    QStringList loginPaths;
    // Every request to autoconnect.aspx, whatever its folder; exactly one at the expected path is
    // allowed.
    for (const QUrl& url : FShop->Requests())
        if (url.path().endsWith("autoconnect.aspx"))
            loginPaths << url.path();
    QCOMPARE(loginPaths, QStringList{"/shop/autoconnect.aspx"});
    QTRY_COMPARE_WITH_TIMEOUT(window->LoadingText(), QString("Gotowe."), kLoadMs);
    QVERIFY(!window->LoadingMarquee());
    // The first page has nothing to go forward to.
    QVERIFY(!window->BarBtnNext->isEnabled());
    QVERIFY(window->BarBtnShowCode->isVisible());
}

void BrowserTest::loginArrivesAsTyped_data()
{
    // Each row is a login holding '#' or '%', which in an address start a fragment or an escape;
    // the shop must see it as it was typed.
    QTest::addColumn<QString>("login");
    QTest::newRow("hash") << "jan#2";
    QTest::newRow("percent and two hex digits") << "50%41off";
    QTest::newRow("percent alone") << "100%";
    QTest::newRow("hash and a lone percent") << "a#b%";
    QTest::newRow("percent, blank and hash") << "rabat 50% #1";
}

void BrowserTest::loginArrivesAsTyped()
{
    QFETCH(QString, login);
    const TShopCustomer customer{login, kPass, GetAuthSerial(), 0};
    // A shop of its own that only knows this row's login.
    TTestShop shop(ViewerSealKey(), customer);
    QVERIFY(shop.isListening());
    SetUpConfig(shop.BaseUrl() + "/shop/", customer);
    auto window = ShowWindow();
    QVERIFY2(WaitTitle(*window, "zalogowany"), qPrintable(shop.LoginFaults().join(", ")));
    QCOMPARE(shop.LoginFaults(), QStringList());
}

void BrowserTest::addressWithoutSchemeIsNotLoadedOnShow()
{
    // An address with no scheme: the window must not load it as it is shown.
    AppConfig->OrdanaAddr = QString("127.0.0.1:%1/shop/").arg(FShop->serverPort());
    // In this mode the authorisation code button stays hidden, as checked below.
    AppConfig->KreshMode = true;
    const int before = FShop->Logins();
    auto window = ShowWindow();
    QVERIFY(!window->BarBtnShowCode->isVisible());
    // The home page loads, the shop is not asked.
    QSignalSpy loaded(window->Page(), &QWebEnginePage::loadFinished);
    // Accepts a load that finished while waiting or was already counted.
    QVERIFY(loaded.wait(kLoadMs) || loaded.count() > 0);
    QCOMPARE(window->Page()->url(), QUrl(HomePageAddress()));
    // The shop was never asked to log in.
    QCOMPARE(FShop->Logins(), before);
}

void BrowserTest::loginDialogLoadsAFreshAddress()
{
    FShop->AddPage("/start.html", Html("<html><head><title>start</title></head></html>"));
    AppConfig->OrdanaAddr = FShop->BaseUrl() + "/shop/";
    // A user the shop does not know: its first login fails with "user=ewa", and the dialog later
    // offers this name.
    AppConfig->User = "ewa";
    const int before = FShop->Logins();
    auto window = ShowWindow();
    // Waits until the failed login has reached the shop and the load has settled, so the count
    // taken below is final.
    QTRY_VERIFY_WITH_TIMEOUT(FShop->Logins() > before && window->LoadingText() == "Gotowe.", kLoadMs);
    QCOMPARE(FShop->LoginFaults(), QStringList{"user=ewa"});
    const int logins = FShop->Logins();

    QString offered;
    // The driver handles only the login dialog: it records the offered name, types "jan" and
    // presses OK; returning true counts the widget as handled.
    TModalDriver driver([&offered](QWidget* w) {
        auto* dialog = qobject_cast<TFrmAuthorizer*>(w);
        if (!dialog)
            return false;
        offered = dialog->EditLogin->text();
        dialog->EditLogin->setText("jan");
        dialog->BtnOK->click();
        return true;
    });
    window->BarBtnLogin->trigger();
    QCOMPARE(driver.Handled(), 1);
    QCOMPARE(offered, QString("ewa"));
    QVERIFY(WaitTitle(*window, "zalogowany"));
    // Exactly one new login, from the dialog's address.
    QCOMPARE(FShop->Logins(), logins + 1);
    QCOMPARE(AppConfig->User, QString("jan"));
    // A fresh object read from the file: the new user and the unchanged password both reached the
    // settings file.
    TAppConfig stored;
    stored.ReadConfig();
    QCOMPARE(stored.User, QString("jan"));
    QCOMPARE(stored.Pass, FCustomer.Pass);
}

void BrowserTest::shopAddressDialogLoadsTheNewAddress()
{
    auto window = ShowWindow(); // no address yet: the home page stays
    const int before = FShop->Logins();
    QString offered = "<not shown>";
    // Handles only the configuration dialog: records the address it offers, types a new one
    // without a slash and saves.
    TModalDriver driver([&](QWidget* w) {
        auto* dialog = qobject_cast<TFrmConfiguration*>(w);
        if (!dialog)
            return false;
        offered = dialog->EditOrdana->text();
        dialog->EditOrdana->setText(FShop->BaseUrl() + "/sklep");
        dialog->BtnSave->click();
        return true;
    });
    window->BarBtnConfig->trigger();
    // Empty, since init left the address empty.
    QCOMPARE(offered, QString());
    QVERIFY(WaitTitle(*window, "zalogowany"));
    QCOMPARE(FShop->Logins(), before + 1);
    // The last autoconnect path; a request for the page's icon may follow it, so only autoconnect
    // requests are looked at.
    QString lastLogin; // the page's icon may be asked for after it
    for (const QUrl& url : FShop->Requests())
        if (url.path().endsWith("autoconnect.aspx"))
            lastLogin = url.path();
    QCOMPARE(lastLogin, QString("/sklep/autoconnect.aspx"));
    QCOMPARE(AppConfig->OrdanaAddr, FShop->BaseUrl() + "/sklep/");
    TAppConfig stored;
    stored.ReadConfig();
    // Written before the address gained its slash; the next write stores it.
    QCOMPARE(stored.OrdanaAddr, FShop->BaseUrl() + "/sklep");
}

void BrowserTest::loginThatCannotBeStoredKeepsThePage()
{
    // A folder in place of the settings file: the write is refused.
    const QString configPath = TAppConfig::ConfigFileName();
    // With a folder at the settings file's path, the write fails and the error box appears.
    QFile::remove(configPath);
    QVERIFY(QDir().mkpath(configPath));
    AppConfig->OrdanaAddr = FShop->BaseUrl() + "/shop/";
    auto window = ShowWindow();
    QVERIFY(WaitTitle(*window, "zalogowany"));
    const int logins = FShop->Logins();

    QString error;
    // Two widgets are expected in turn: the login dialog, given "ewa" and OK, then the error box,
    // whose title and text are recorded before its OK is pressed.
    TModalDriver driver([&error](QWidget* w) {
        if (auto* dialog = qobject_cast<TFrmAuthorizer*>(w)) {
            dialog->EditLogin->setText("ewa");
            dialog->BtnOK->click();
        } else {
            error = w->windowTitle() + "|" + BoxText(w);
            ButtonNamed(w, "OK")->click();
        }
        return true;
    });
    // The address the page shows; a load started from the dialog would take its place at once.
    const QUrl shown = window->Page()->requestedUrl();
    window->BarBtnLogin->trigger();
    QCOMPARE(driver.Handled(), 2);
    // The folder is removed right after the driver's checks, so the settings file can be written
    // again in later cases.
    QVERIFY(QDir().rmdir(configPath));
    QVERIFY2(error.startsWith("Ordana Viewer|") && error.contains("config.ini"), qPrintable(error));
    // The new user stays for the rest of the run even though it could not be written.
    QCOMPARE(AppConfig->User, QString("ewa"));       // kept for the run
    QCOMPARE(window->Page()->requestedUrl(), shown); // the page is not reloaded
    QCOMPARE(FShop->Logins(), logins);
}

void BrowserTest::pageDialogsAnswerThePage()
{
    auto window = ShowWindow();
    QStringList seen;
    // Counts the modal widgets in the order the page opens them: alert, confirm, confirm, prompt,
    // prompt.
    int step = 0;
    TModalDriver driver([&](QWidget* w) {
        seen << w->windowTitle();
        // Step 0 is the alert, whose text is recorded; 1 answers the first confirm with OK and 2
        // the second with "Anuluj"; 3 records the prompt's default and types "Zośka".
        switch (step++) {
        case 0:
            seen << BoxText(w);
            ButtonNamed(w, "OK")->click();
            break;
        case 1: ButtonNamed(w, "OK")->click(); break;
        case 2: ButtonNamed(w, "Anuluj")->click(); break;
        case 3: {
            auto* prompt = qobject_cast<QInputDialog*>(w);
            seen << prompt->textValue();
            prompt->setTextValue("Zośka");
            prompt->accept();
            break;
        }
        // The last prompt is rejected; the title the case waits for carries "bez", that prompt's
        // default text, in its place.
        default: qobject_cast<QInputDialog*>(w)->reject();
        }
        return true;
    });
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/dialogs.html"));
    QVERIFY2(WaitTitle(*window, "done:true:false:Zośka:bez"), qPrintable(window->Page()->title()));
    QCOMPARE(seen.mid(0, 2), (QStringList{PageDialogCaption(), "Uwaga, ważne"}));
    // All five boxes have the viewer's own page-dialog caption as their title.
    QCOMPARE(seen.count(PageDialogCaption()), 5);
    QVERIFY(seen.contains("domyślne"));
}

void BrowserTest::downloadIsSavedWhereTheUserPicks()
{
    QTemporaryDir target;
    auto window = ShowWindow();
    QString suggested;
    // The picker is handed the engine's suggested path and returns the path to save to; the case
    // records the former and sends the file to its own folder.
    window->SetSavePathPicker([&](const QString& path) {
        suggested = path;
        return target.filePath("pobrany.bin");
    });
    QString finished;
    QStringList buttons;
    // The finished box: its title and labels are recorded, with each button as
    // "objectName=caption", and "Zamknij" closes it.
    TModalDriver driver([&](QWidget* w) {
        finished = w->windowTitle() + "|" + BoxText(w);
        for (const QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b->objectName() + "=" + b->text();
        ButtonNamed(w, "Zamknij")->click();
        return true;
    });
    // The bar during the download: its text and hint at each new position.
    QStringList progress;
    QProgressBar* bar = window->loadingProgressBar;
    // Records the bar's format and tooltip at every new value while its text speaks of the
    // download; the last item must be the 100% state.
    connect(bar, &QProgressBar::valueChanged, bar, [&progress, bar] {
        if (bar->format().startsWith("Pobieranie"))
            progress << bar->format() + "|" + bar->toolTip();
    });
    // DownloadFinished carries the saved path as its first argument.
    QSignalSpy done(window.get(), &TFrmMain::DownloadFinished);
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/dane.bin"));
    QVERIFY(done.wait(kLoadMs));
    QCOMPARE(QFileInfo(suggested).fileName(), QString("dane.bin"));
    QCOMPARE(done.first().first().toString(), target.filePath("pobrany.bin"));
    QVERIFY2(finished.startsWith("Zakończono pobieranie.|"), qPrintable(finished));
    QVERIFY(finished.endsWith("Plik pobrany.bin został pobrany na dysk."));
    QCOMPARE(buttons, (QStringList{"Button1=Pokaż w Explorerze", "Button2=Otwórz plik", "Button3=Zamknij"}));
    QFile file(target.filePath("pobrany.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // The size is compared first, so a short file fails with both sizes shown before the full
    // comparison of the bytes.
    QCOMPARE(saved.size(), FilePayload().size());
    QVERIFY(saved == FilePayload());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(),
             "Pobieranie pliku... (100%)|URL: " + FShop->BaseUrl() +
                 "/dane.bin\nDocelowy plik: " + target.filePath("pobrany.bin"));
    // After the download, the bar goes back to its finished text, no busy animation, value 0 and
    // no tooltip.
    QCOMPARE(window->LoadingText(), QString("Gotowe."));
    QVERIFY(!window->LoadingMarquee());
    QCOMPARE(window->loadingProgressBar->value(), 0);
    QVERIFY(window->loadingProgressBar->toolTip().isEmpty());
}

void BrowserTest::backAndForwardFollowTheHistory()
{
    auto window = ShowWindow();
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/page1.html"));
    QVERIFY(WaitTitle(*window, "jeden"));
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/page2.html"));
    QVERIFY(WaitTitle(*window, "dwa"));
    // The history buttons follow the engine's history asynchronously, hence the polling checks.
    QTRY_VERIFY_WITH_TIMEOUT(window->BarBtnPrev->isEnabled(), kLoadMs);
    QVERIFY(!window->BarBtnNext->isEnabled());

    window->BarBtnPrev->trigger();
    QVERIFY(WaitTitle(*window, "jeden"));
    QTRY_VERIFY_WITH_TIMEOUT(window->BarBtnNext->isEnabled(), kLoadMs);

    window->BarBtnNext->trigger();
    QVERIFY(WaitTitle(*window, "dwa"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->BarBtnNext->isEnabled(), kLoadMs);

    // A refresh reloads the same page rather than moving in the history.
    window->ActRefresh->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(window->LoadingText(), QString("Gotowe."), kLoadMs);
    QCOMPARE(window->Page()->title(), QString("dwa"));
}

void BrowserTest::shortcutsWorkOverThePage()
{
    auto window = ShowWindow();
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/page1.html"));
    QVERIFY(WaitTitle(*window, "jeden"));
    QTRY_COMPARE_WITH_TIMEOUT(window->LoadingText(), QString("Gotowe."), kLoadMs);
    // The window must be active and the page's input widget must have the focus, so the keys go to
    // the engine first.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget* page = window->Chromium()->focusProxy();
    QVERIFY(page);
    page->setFocus();
    QTRY_VERIFY(page->hasFocus());

    QSignalSpy refreshed(window->ActRefresh, &QAction::triggered);
    QSignalSpy started(window->Page(), &QWebEnginePage::loadStarted);
    // F5 pressed over the page must still trigger the refresh action and start a load.
    QTest::keyClick(page, Qt::Key_F5);
    QTRY_COMPARE(refreshed.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, kLoadMs);

    QString about;
    // F1 opens the about dialog; the driver records its title and accepts it.
    TModalDriver driver([&about](QWidget* w) {
        about = w->windowTitle();
        qobject_cast<QDialog*>(w)->accept();
        return true;
    });
    QTest::keyClick(page, Qt::Key_F1);
    QTRY_COMPARE(about, QString("Informacje o programie"));
}

void BrowserTest::remoteSessionEndsTheLoop()
{
    auto window = ShowWindow();
    // The first refusal stays open; the timer goes on and opens another over
    // it, and confirming that one ends the loop.
    QStringList refusals;
    // Records each refusal's title, text and buttons; the first is left open, and from the second
    // on OK is pressed.
    TModalDriver driver([&](QWidget* w) {
        QStringList buttons;
        for (const QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b->text();
        refusals << w->windowTitle() + "|" + BoxText(w) + "|" + buttons.join(",");
        if (refusals.size() > 1)
            ButtonNamed(w, "OK")->click();
        return true;
    });
    SetRemoteSessionProbe([] { return true; });
    // Makes the timer fire every 20 ms, so a second refusal opens quickly over the first.
    window->MainTimer->setInterval(20);
    QTimer guard;
    guard.setSingleShot(true);
    // After kLoadMs the loop is ended with 99, so a refusal that never ends it fails the
    // comparison instead of hanging the run.
    connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
    guard.start(kLoadMs);
    // The refusal ends the application's event loop with 0.
    QCOMPARE(QApplication::exec(), 0); // ended by the refusal's quit
    QVERIFY(refusals.size() >= 2);
    for (const QString& refusal : refusals)
        QCOMPARE(refusal, QString("Informacja|Z programu nie można korzystać zdalnie.|OK"));
}

void BrowserTest::sigtermInTheLoginDialogEndsCleanly()
{
    QTemporaryDir docs;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    const QString config = docs.path() + "/VORQ/OrdanaViewer/config.ini";
    {
        const vorq::test::ScopedEnv otherDocs("VORQ_COMMON_DOCUMENTS", docs.path().toUtf8());
        TAppConfig stored;
        stored.User = kUser;
        stored.Pass = kPass;
        stored.WriteConfig();
    }
    // The settings file's bytes before the child runs; they must be the same after it.
    const QByteArray before = [&] {
        QFile f(config);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildMode, "login");
    env.insert("VORQ_COMMON_DOCUMENTS", docs.path());
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The child's error output goes straight to the parent's.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Reads the output at each poll and stops early if the child ends without printing "LOGIN".
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += child.readAllStandardOutput()).contains("LOGIN") || child.state() != QProcess::Running, kLoadMs);
    QVERIFY(out.contains("LOGIN"));
    // QProcess::terminate sends SIGTERM on this platform.
    child.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kLoadMs);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 0: the signal was handled as a cancel of the dialog, not left to
    // kill the process.
    QCOMPARE(child.exitCode(), 0);
    QFile after(config); // ended as a cancel: nothing written
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void BrowserTest::cookiesStayAfterClose_data()
{
    QTest::addColumn<QString>("mode");
    // "close" closes the window right after login; "sigterm" waits for "LOADED" and then sends
    // SIGTERM.
    QTest::newRow("window closed") << "close";
    QTest::newRow("SIGTERM") << "sigterm";
}

void BrowserTest::cookiesStayAfterClose()
{
    QFETCH(QString, mode);
    QTemporaryDir docs;
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    QProcess child;
    StartChild(child, mode, docs.path(), home.path());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QByteArray err;
    if (mode == "sigterm") {
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += child.readAllStandardOutput()).contains("LOADED") || child.state() != QProcess::Running, kLoadMs);
        child.terminate();
    }
    // The error output is read at every poll, so the child never blocks on a full pipe, and is
    // collected for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((err += child.readAllStandardError(), child.state() == QProcess::NotRunning), kLoadMs);
    err += child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QFile cookies(docs.path() + "/VORQ/OrdanaViewer/cookies.txt");
    QVERIFY(cookies.open(QIODevice::ReadOnly));
    // The shop's session cookie reached the file on either way of ending.
    QVERIFY(cookies.readAll().contains("ordana_sesja"));
    // Neither the group nor others may read the cookie file.
    QCOMPARE(cookies.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    // Nothing of the auto-login address stayed on disk (cache, icons,
    // history) or reached the output (the page's console lines are off and
    // no line holds an address's query).
    const QList<QByteArray> needles{"autoconnect", "authserial", "password="};
    QCOMPARE(FilesHolding(docs.path(), needles), QStringList());
    QCOMPARE(FilesHolding(home.path(), needles), QStringList());
    // The error output holds no auto-login query, no password parameter and no "nieznanaFunkcja".
    QVERIFY2(!err.contains("autoconnect.aspx?") && !err.contains("password=") && !err.contains("nieznanaFunkcja"),
             err.constData());
    // The engine's notes and the refused navigations stay out unless the
    // logging rules ask for them.
    for (const char* line : {"Sandboxing disabled by user.", "WebEngineContext used before", "navigation refused"})
        QVERIFY2(!err.contains(line), err.constData());
}

void BrowserTest::idleWindowRests()
{
    AppConfig->OrdanaAddr = FShop->BaseUrl() + "/shop/";
    auto window = ShowWindow();
    QVERIFY(WaitTitle(*window, "zalogowany"));
    QVERIFY(!window->LoadingMarquee());
    // The style's busy animation of the bar ended with the loading.
    auto* bar = static_cast<TLoadingProgressBar*>(window->loadingProgressBar);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->Animating(), kLoadMs);
    // Painting the bar at rest (the style starts its animation while it
    // paints) does not start it again.
    bar->repaint();
    QVERIFY(!bar->Animating());
}

void BrowserTest::idleProcessUsesNoProcessor()
{
    QTemporaryDir docs;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    QProcess child;
    // The child here gets no home folder of its own, only the documents folder.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    StartChild(child, "sigterm", docs.path());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += child.readAllStandardOutput()).contains("LOADED") || child.state() != QProcess::Running, kLoadMs);
    QVERIFY(out.contains("LOADED"));
    // One second for the work that follows the load, before the measured span begins.
    QTest::qWait(1000); // the load's last work
    const double start = CpuSeconds(child.processId());
    QElapsedTimer clock;
    clock.start();
    // Three seconds of measured rest.
    QTest::qWait(3000);
    const double used = CpuSeconds(child.processId()) - start;
    const double wall = clock.elapsed() / 1000.0;
    // -1 from CpuSeconds means the process's stat file could not be read.
    QVERIFY(start >= 0);
    // At rest (offscreen here about 0.5 % of a core; the bar's busy animation
    // left running took 8 % offscreen, more than a whole core on a display).
    QVERIFY2(used < 0.04 * wall, qPrintable(QString("%1 s of processor in %2 s").arg(used).arg(wall)));
    child.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kLoadMs);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
}

void BrowserTest::signalInAStartupBoxEndsCleanly_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    // The exit code each row expects: 1 after the start-up error box, 0 after the remote-session
    // refusal.
    QTest::newRow("error box, SIGTERM") << "error" << int(SIGTERM) << 1;
    QTest::newRow("error box, SIGINT") << "error" << int(SIGINT) << 1;
    QTest::newRow("remote refusal, SIGTERM") << "remote" << int(SIGTERM) << 0;
    QTest::newRow("remote refusal, SIGINT") << "remote" << int(SIGINT) << 0;
}

void BrowserTest::signalInAStartupBoxEndsCleanly()
{
    QFETCH(QString, mode);
    QFETCH(int, signal);
    QFETCH(int, code);
    QTemporaryDir docs;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    {
        QFile config(docs.path() + "/VORQ/OrdanaViewer/config.ini");
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Not hexadecimal: reading the settings fails with an error box.
        config.write(mode == "error" ? "[OPTIONS]\nWSA=ZZ\n" : "[OPTIONS]\nSM=1\n");
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    StartChild(child, mode, docs.path());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += child.readAllStandardOutput()).contains("BOX") || child.state() != QProcess::Running, kLoadMs);
    QVERIFY(out.contains("BOX"));
    ::kill(pid_t(child.processId()), signal);
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kLoadMs);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), code);
    // No lock file or temporary file stayed beside the settings.
    QCOMPARE(QDir(docs.path() + "/VORQ/OrdanaViewer").entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
}

void BrowserTest::signalWithAPageBoxOpenClosesTheWindow_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("alert") << "alert";
    QTest::newRow("confirm") << "confirm";
    QTest::newRow("prompt") << "prompt";
    QTest::newRow("leave question") << "leave";
}

void BrowserTest::signalWithAPageBoxOpenClosesTheWindow()
{
    QFETCH(QString, box);
    QTemporaryDir docs;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "box:alert", "box:confirm", "box:prompt" or "box:leave"; RunChild opens that box after login
    // and prints "BOX".
    StartChild(child, "box:" + box, docs.path());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += child.readAllStandardOutput()).contains("BOX") || child.state() != QProcess::Running, kLoadMs);
    QVERIFY(out.contains("BOX"));
    child.terminate();
    // The output is read during the wait as well, so "CLOSING" is collected even if it comes just
    // before the exit.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput(), child.state() == QProcess::NotRunning), kLoadMs);
    out += child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Closed as after the close box: the session's cookies are stored.
    QVERIFY2(out.contains("CLOSING"), out.constData());
    QFile cookies(docs.path() + "/VORQ/OrdanaViewer/cookies.txt");
    QVERIFY(cookies.open(QIODevice::ReadOnly));
    QVERIFY(cookies.readAll().contains("ordana_sesja"));
}

void BrowserTest::schemesOtherThanWebAreRefused()
{
    TOpenRecorder opener;
    const QStringList schemes{"ssh", "smb", "mailto", "vorqtest", "file"};
    // Each scheme is given to the recorder; a link the viewer handed to the desktop would land in
    // Opened.
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &opener, "Open");
    // Each link uses a scheme other than the web's, one also opens a new window, and a plain web
    // link follows; a capture-phase listener counts every click the page receives in
    // window.clicks.
    FShop->AddPage("/links.html", Html(R"page(<html><head><title>linki</title></head><body>
<p><a id="ssh" href="ssh://jan@serwer/">ssh</a></p>
<p><a id="smb" href="smb://serwer/udzial/cennik.desktop">smb</a></p>
<p><a id="mailto" href="mailto:jan@example.com">mailto</a></p>
<p><a id="made" href="vorqtest:cokolwiek">made up</a></p>
<p><a id="blank" href="vorqtest:w-nowym-oknie" target="_blank">new window</a></p>
<p><a id="web" href="/page1.html">web</a></p>
<script>document.addEventListener('click', function () { window.clicks = (window.clicks || 0) + 1; }, true);</script>
</body></html>)page"));
    auto window = ShowWindow();
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/links.html"));
    QVERIFY(WaitTitle(*window, "linki"));
    // The window takes input first; each click reaches the page before the next one.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->Chromium()->focusProxy()->setFocus();
    QTRY_VERIFY(window->Chromium()->focusProxy()->hasFocus());
    // A click that reaches the engine before the page's first frame is dropped there: such a
    // click is given again until the page has counted one more.
    const auto clickCounted = [&](const QString& id) {
        const int before = PageNumber(*window, "window.clicks || 0");
        const QDeadlineTimer deadline(kLoadMs);
        while (!deadline.hasExpired()) {
            ClickElement(*window, id);
            if (QTest::qWaitFor([&] { return PageNumber(*window, "window.clicks || 0") > before; }, 2000))
                return true;
        }
        return false;
    };
    // Each link must be clicked and counted by the page; the check of what the desktop was given
    // comes at the end.
    for (const QString id : {"ssh", "smb", "mailto", "made", "blank"})
        QVERIFY2(clickCounted(id), qPrintable(id));
    // A web link after them still works, in the same page.
    ClickElement(*window, "web");
    QVERIFY(WaitTitle(*window, "jeden"));
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // No address reached the desktop's opener.
    QCOMPARE(opener.Opened, QList<QUrl>());
}

void BrowserTest::builtInResourcesAreRefusedToPages()
{
    // A resource every widget program holds.
    const QString resource = "qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png";
    // "qrc:" dropped down to ":/…", the resource's path inside the program: the image exists, so
    // an error on the page means it was refused, not missing.
    QVERIFY(QFile::exists(resource.mid(3)));
    FShop->AddPage("/qrc.html",
                   Html(QString(R"page(<html><head><title>czeka</title></head><body>
<img id="img" src="%1" onload="document.title = 'wczytany'" onerror="document.title = 'odmowa'">
</body></html>)page")
                            .arg(resource)
                            .toUtf8()));
    auto window = ShowWindow();
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/qrc.html"));
    // The image's error handler sets "odmowa"; a load of it would set "wczytany".
    QVERIFY2(WaitTitle(*window, "odmowa"), qPrintable(window->Page()->title()));
}

void BrowserTest::cookieLinkOfAnotherMemberIsReplaced()
{
    // Two users and a shared group need root to set up.
    if (::geteuid() != 0)
        QSKIP("two users need root");
    QTemporaryDir docs;
    QTemporaryDir home;
    const QString folder = docs.path() + "/VORQ/OrdanaViewer";
    QVERIFY(QDir().mkpath(folder));
    // The settings folder is made a group folder of the shop's group.
    QVERIFY(test::MakeGroupFolder(docs.path(), folder, test::kShopGroup));
    // A file of the user who runs the viewer (root here), outside the folder.
    const QString outside = home.filePath("ważny.txt");
    // Looks like a cookie line, so a viewer that followed the link would both read it and
    // overwrite the file.
    const QByteArray precious = "planted=1; domain=127.0.0.1; path=/\n";
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(precious);
    }
    const QString cookies = folder + "/cookies.txt";
    // Another member of the group puts a link in the file's place.
    QCOMPARE(
        test::RunAsUser(test::kSecondMember, test::kShopGroup, [&] { return QFile::link(outside, cookies) ? 0 : 1; }),
        0);
    QProcess child;
    // The child logs in and closes, writing its cookies on the way out.
    StartChild(child, "close", docs.path(), home.path());
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kLoadMs);
    QCOMPARE(child.exitCode(), 0);
    QFile target(outside);
    QVERIFY(target.open(QIODevice::ReadOnly));
    // The file behind the link is unchanged, the cookie file is now a plain file and it holds no
    // planted cookie.
    QCOMPARE(target.readAll(), precious);
    QVERIFY(!QFileInfo(cookies).isSymLink());
    QFile file(cookies);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The link was not read as the cookies; the new file is the group's.
    QVERIFY(stored.contains("ordana_sesja"));
    QVERIFY2(!stored.contains("planted"), stored.constData());
    // The new file can be read and written by the group and not read by others.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther),
             QFileDevice::ReadGroup | QFileDevice::WriteGroup);
}

void BrowserTest::failedDownloadSaysSo_data()
{
    // Each row is the file's name and whether the connection is cut.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    // A folder nobody can write, root included.
    QTest::newRow("unwritable folder") << "cennik.txt" << false;
    // 10 MiB announced, 64 KiB sent, then the connection closes; the engine
    // resumes such a download by itself before it gives up.
    QTest::newRow("connection cut mid-way") << "duzy.bin" << true;
}

void BrowserTest::failedDownloadSaysSo()
{
    QFETCH(QString, name);
    QFETCH(bool, cut);
    TShopResponse file;
    file.ContentType = "application/octet-stream";
    file.Headers << "Content-Disposition: attachment; filename=\"" + name.toUtf8() + "\"";
    // A cut row sends 64 KiB and announces 10 MiB; the other sends a short text.
    file.Body = cut ? QByteArray(64 * 1024, 'x') : QByteArray("cennik\n");
    if (cut)
        file.AnnouncedLength = 10 * 1024 * 1024;
    FShop->AddPage("/" + name, file);
    QTemporaryDir folder;
    // The uncut row saves under /proc, where no file can be made.
    const QString target = cut ? folder.filePath(name) : "/proc/" + name;
    auto window = ShowWindow();
    int asked = 0;
    window->SetSavePathPicker([&](const QString&) {
        ++asked;
        return target;
    });
    // The watchdog is given the case's failure state as its predicate; Fired must stay false at
    // the end.
    const test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); });
    QStringList boxes;
    TModalDriver driver([&](QWidget* w) {
        boxes << w->windowTitle() + "|" + BoxText(w);
        // OK is pressed with a real mouse click when there is one; any other dialog is rejected.
        if (QPushButton* ok = ButtonNamed(w, "OK"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            qobject_cast<QDialog*>(w)->reject();
        return true;
    });
    QSignalSpy failed(window.get(), &TFrmMain::DownloadFailed);
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/" + name));
    // Three times the usual bound, since the engine retries a cut download by itself before it
    // gives up.
    QVERIFY(failed.wait(kLoadMs * 3));
    // One save dialog, then one box that says so.
    QCOMPARE(asked, 1);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("Błąd pobierania|Nie udało się pobrać pliku " + name + ": "), qPrintable(boxes[0]));
    QVERIFY(!watchdog.Fired());
    // The bar is back at rest.
    QCOMPARE(window->LoadingText(), QStringLiteral("Gotowe."));
    QVERIFY(!window->LoadingMarquee());
    QVERIFY(window->loadingProgressBar->toolTip().isEmpty());
    // The failed save leaves no file at the target.
    if (!cut)
        QVERIFY(!QFile::exists(target));
}

void BrowserTest::boxesFitTheScreen()
{
    // The sentence is 37 characters, so 80 repeats make 2960 characters, far wider than any screen
    // on one line.
    const QByteArray text = QByteArray("Bardzo długi komunikat strony sklepu ").repeated(80);
    FShop->AddPage("/dlugie.html", Html(R"page(<html><head><meta charset="utf-8"><title>czeka</title><script>
function run() {
  var t = ')page" + text + R"page(';
  alert(t);
  var p = prompt(t, 'x');
  document.title = 'koniec:' + p;
}
</script></head><body onload="setTimeout(run, 0)"></body></html>)page"));
    auto window = ShowWindow();
    const test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); });
    QStringList boxes;
    QStringList problems;
    TModalDriver driver([&](QWidget* w) {
        // Per box: its class, frame width against the screen's width, and whether any label wraps
        // or holds a line break.
        const QRect screen = w->screen()->availableGeometry();
        bool wraps = false;
        for (QLabel* label : w->findChildren<QLabel*>())
            wraps = wraps || label->wordWrap() || label->text().contains('\n');
        boxes << QString("%1 %2<=%3 %4")
                     .arg(w->metaObject()->className())
                     .arg(w->frameGeometry().width())
                     .arg(screen.width())
                     .arg(wraps ? "wraps" : "one line");
        // A box wider or taller than the available screen, or one whose text does not wrap, is a
        // problem.
        if (w->frameGeometry().width() > screen.width() || w->frameGeometry().height() > screen.height() || !wraps)
            problems << boxes.last();
        // Every button inside the box, its caption whole.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->x() + b->width() > w->width())
                problems << boxes.last() + ": " + b->text();
        // The alert and the prompt both have an OK button; the prompt's default "x" stays, giving
        // the title "koniec:x".
        if (QPushButton* ok = ButtonNamed(w, "OK"))
            QTest::mouseClick(ok, Qt::LeftButton);
        return true;
    });
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/dlugie.html"));
    QVERIFY2(WaitTitle(*window, "koniec:x"), qPrintable(boxes.join('\n')));
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(problems, QStringList());
    QVERIFY(!watchdog.Fired());
}

void BrowserTest::pageWindowsOpenInTheViewer()
{
    // On load the page calls window.open 300 times without a user's gesture and counts each null
    // result; a thrown exception would show in the title instead.
    FShop->AddPage("/windows.html", Html(R"page(<html><head><title>okna</title><script>
function many() {
  var refused = 0;
  try {
    for (var i = 0; i < 300; ++i)
      if (!window.open('/page2.html'))
        ++refused;
    document.title = 'odmowa:' + refused;
  } catch (e) {
    document.title = 'wyjątek:' + e;
  }
}
</script></head><body onload="many()">
<button id="open" onclick="window.open('/page1.html')">open</button></body></html>)page"));
    auto window = ShowWindow();
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/windows.html"));
    // Windows the page opens by itself are refused: the page hears of no window.
    QVERIFY2(WaitTitle(*window, "odmowa:300"), qPrintable(window->Page()->title()));
    // One the user asks for opens in the viewer's own page.
    ClickElement(*window, "open");
    QVERIFY(WaitTitle(*window, "jeden"));
    int views = 0;
    for (QWidget* w : QApplication::allWidgets())
        views += qobject_cast<QWebEngineView*>(w) != nullptr;
    // Only the viewer's own view exists; no window was made for the page.
    QCOMPARE(views, 1);
}

void BrowserTest::downloadIsOfferedInTheDownloadFolder_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("nameEnd");
    // Each row is a suggested file name that tries to leave the download folder or hide its real
    // ending, and the end the offered name must keep.
    QTest::newRow("relative path") << QByteArray("attachment; filename=\"../.config/autostart/cennik.desktop\"")
                                   << "cennik.desktop";
    QTest::newRow("absolute path") << QByteArray("attachment; filename=\"/etc/cron.d/zadanie\"") << "zadanie";
    QTest::newRow("right-to-left override")
        << QByteArray("attachment; filename*=UTF-8''faktura%E2%80%AEfdp.sh") << "fdp.sh";
}

void BrowserTest::downloadIsOfferedInTheDownloadFolder()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, nameEnd);
    TShopResponse file;
    file.ContentType = "application/octet-stream";
    file.Headers << "Content-Disposition: " + disposition;
    file.Body = "dane";
    FShop->AddPage("/podejrzany.bin", file);
    auto window = ShowWindow();
    QString suggested;
    window->SetSavePathPicker([&](const QString& path) {
        suggested = path;
        // An empty path means the user cancelled the save.
        return QString(); // cancelled
    });
    QSignalSpy requested(FProfile, &QWebEngineProfile::downloadRequested);
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/podejrzany.bin"));
    QVERIFY(requested.wait(kLoadMs));
    const QFileInfo offered(suggested);
    // The download folder, or home when there is none.
    const QString folder = QFileInfo(FProfile->downloadPath()).isDir() ? FProfile->downloadPath() : QDir::homePath();
    QCOMPARE(offered.absolutePath(), QDir(folder).absolutePath());
    QVERIFY2(offered.fileName().endsWith(nameEnd), qPrintable(suggested));
    // No character of the offered name is a format or control character, so a right-to-left
    // override (a format character) is removed.
    for (const QChar c : offered.fileName())
        QVERIFY2(c.category() != QChar::Other_Format && c.category() != QChar::Other_Control, qPrintable(suggested));
}

void BrowserTest::saveDialogStartsInAFolderTheUserCanWrite()
{
    const QString before = FProfile->downloadPath();
    QTemporaryDir downloads;
    QStringList offered;
    QSignalSpy requested(FProfile, &QWebEngineProfile::downloadRequested);
    // The user's download folder when it exists; otherwise home, never the
    // working folder.
    for (const QString& folder : {downloads.path(), downloads.filePath("brak")}) {
        FProfile->setDownloadPath(folder);
        auto window = ShowWindow();
        window->SetSavePathPicker([&](const QString& path) {
            offered << QFileInfo(path).absolutePath();
            return QString(); // cancelled
        });
        // The count before this round, so each round waits for a download request of its own.
        const qsizetype count = requested.count();
        window->Chromium()->load(QUrl(FShop->BaseUrl() + "/dane.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(requested.count() > count, kLoadMs);
    }
    // The profile is shared by later cases, so its download path is put back.
    FProfile->setDownloadPath(before);
    QCOMPARE(offered, QStringList({QDir(downloads.path()).absolutePath(), QDir::homePath()}));
}

void BrowserTest::refusedDownloadIsNotOfferedAgainUntilTheUserActs()
{
    FShop->AddPage("/pobierz.html", Html(R"page(<html><head><title>pobierz</title></head><body>
<a id="file" href="/dane.bin">plik</a></body></html>)page"));
    auto window = ShowWindow();
    int offered = 0;
    window->SetSavePathPicker([&](const QString&) {
        ++offered;
        return QString(); // cancelled
    });
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/pobierz.html"));
    QVERIFY(WaitTitle(*window, "pobierz"));
    QSignalSpy requested(FProfile, &QWebEngineProfile::downloadRequested);
    // The page starts downloads by itself: the first is offered, and after
    // the user refused it the next ones are not.
    for (int i = 1; i <= 3; ++i) {
        window->Page()->runJavaScript("document.getElementById('file').click()");
        QTRY_COMPARE_WITH_TIMEOUT(requested.count(), i, kLoadMs);
    }
    // Only the first was offered; the two after the refusal were not.
    QCOMPARE(offered, 1);
    // The user's own click offers it again.
    ClickElement(*window, "file");
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 4, kLoadMs);
    QCOMPARE(offered, 2);
}

void BrowserTest::downloadedFileOpensByItsType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // "program" marks a file the viewer must ask about before opening; "answer" is the button
    // pressed on that question.
    QTest::addColumn<bool>("program");
    QTest::addColumn<QString>("answer");
    QTest::newRow("document") << "cennik.pdf" << QByteArray("%PDF-1.4\n") << false << "";
    QTest::newRow("launcher, refused") << "cennik.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n")
                                       << true << "Nie";
    QTest::newRow("script, confirmed") << "faktura.sh" << QByteArray("#!/bin/sh\necho\n") << true << "Tak";
}

void BrowserTest::downloadedFileOpensByItsType()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, program);
    QFETCH(QString, answer);
    TShopResponse file;
    file.ContentType = "application/octet-stream";
    file.Headers << "Content-Disposition: attachment; filename=\"" + name.toUtf8() + "\"";
    file.Body = content;
    FShop->AddPage("/" + name, file);
    QTemporaryDir target;
    auto window = ShowWindow();
    window->SetSavePathPicker([&](const QString&) { return target.filePath(name); });
    QStringList opened;
    // Records the paths the viewer would open instead of opening them.
    window->SetFileOpener([&](const QString& path) { opened << path; });
    QStringList boxes;
    TModalDriver driver([&](QWidget* w) {
        boxes << w->windowTitle() + "|" + BoxText(w);
        // The first box is the finished box, where "Otwórz plik" is pressed; a second box is the
        // question, answered with the row's button, or rejected when no button has that caption.
        if (boxes.size() == 1)
            ButtonNamed(w, "Otwórz plik")->click();
        else if (QPushButton* b = ButtonNamed(w, answer))
            b->click();
        else
            qobject_cast<QDialog*>(w)->reject();
        return true;
    });
    QSignalSpy done(window.get(), &TFrmMain::DownloadFinished);
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/" + name));
    QVERIFY(done.wait(kLoadMs));
    if (program) {
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1],
                 "Otwórz plik|Plik " + name +
                     " jest programem lub uruchamia program. Czy na pewno chcesz go otworzyć?");
    } else {
        QCOMPARE(boxes.size(), 1);
    }
    // A document opens at once; a program only after "Tak".
    const bool opens = !program || answer == "Tak";
    QCOMPARE(opened, opens ? QStringList{target.filePath(name)} : QStringList());
}

void BrowserTest::pageTextInABoxIsPlainText()
{
    FShop->AddPage("/sesja.html", Html(R"page(<html><head><title>sesja</title><script>
function ask() {
  var p = prompt('<b>Sesja wygasła</b> – <i>podaj hasło</i>', '');
  document.title = 'odpowiedź:' + p;
}
</script></head><body onload="setTimeout(ask, 0)"></body></html>)page"));
    auto window = ShowWindow();
    QStringList labels;
    TModalDriver driver([&](QWidget* w) {
        // Records each label holding the prompt's text, with whether it is shown as plain text or
        // as rich text.
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->text().contains("Sesja"))
                labels << label->text() + "|" + (label->textFormat() == Qt::PlainText ? "plain" : "rich");
        qobject_cast<QInputDialog*>(w)->reject();
        return true;
    });
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/sesja.html"));
    // Rejecting the prompt gives the title "odpowiedź:".
    QVERIFY(WaitTitle(*window, "odpowiedź:"));
    QCOMPARE(labels, QStringList{"<b>Sesja wygasła</b> – <i>podaj hasło</i>|plain"});
}

void BrowserTest::repeatedPageBoxesCanBeBlocked()
{
    // 40 alerts in a row, then a confirm whose answer goes into the title.
    FShop->AddPage("/petla.html", Html(R"page(<html><head><title>petla</title><script>
function loop() {
  for (var i = 0; i < 40; ++i) alert('komunikat ' + i);
  var c = confirm('jeszcze?');
  document.title = 'koniec:' + c;
}
</script></head><body onload="setTimeout(loop, 0)"></body></html>)page"));
    auto window = ShowWindow();
    QList<QStringList> seen;
    TModalDriver driver([&](QWidget* w) {
        QStringList buttons;
        for (const QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b->text();
        seen << buttons;
        // The block button is pressed as soon as a box offers it; otherwise OK.
        if (QPushButton* block = ButtonNamed(w, BlockPageDialogsCaption()))
            block->click();
        else
            ButtonNamed(w, "OK")->click();
        return true;
    });
    window->Chromium()->load(QUrl(FShop->BaseUrl() + "/petla.html"));
    QVERIFY2(WaitTitle(*window, "koniec:false"), qPrintable(window->Page()->title()));
    // The first box is the plain one; the second offers the way out.
    QCOMPARE(seen, (QList<QStringList>{{"OK"}, {"OK", BlockPageDialogsCaption()}}));
    // The block holds for the shop's origin.
    QVERIFY(window->Page()->DialogsBlocked(QUrl(FShop->BaseUrl())));
}

void BrowserTest::refusedCertificateShowsTheHostAlone()
{
    // A TLS server whose certificate nobody trusts.
    QTemporaryDir keys;
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                   keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
    if (!openssl.waitForFinished(kLoadMs) || openssl.exitCode() != 0)
        QSKIP("openssl cannot make a test certificate here");
    QFile certFile(keys.filePath("cert.pem"));
    QFile keyFile(keys.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certFile));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(tls);
    // Port 0 picks any free port on the local address.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    auto window = ShowWindow();
    // An address whose query looks like a login, so the error page must not echo it.
    const QString address =
        QString("https://127.0.0.1:%1/shop/autoconnect.aspx?user=jan&password=0A1B2C").arg(server.serverPort());
    window->Chromium()->load(QUrl(address));
    // The viewer's error page for a refused certificate has this title.
    QVERIFY2(WaitTitle(*window, "Błąd certyfikatu"), qPrintable(window->Page()->title()));
    QString html;
    bool done = false;
    window->Page()->toHtml([&](const QString& text) {
        html = text;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, kLoadMs);
    QVERIFY2(html.contains("127.0.0.1"), qPrintable(html));
    // The page names the host and holds nothing of the path or the query.
    QVERIFY2(!html.contains("autoconnect") && !html.contains("password") && !html.contains("0A1B2C"), qPrintable(html));
}

void BrowserTest::pageOutOfMemoryLeavesTheViewerUsable()
{
    // A missing built-in resource too: neither it nor the page's
    // out-of-memory report reaches the output.
    FShop->AddPage("/oom.html", Html(R"page(<html><head><title>pamiec</title><script>
setTimeout(function() { var all = []; for (;;) all.push(new Array(1000000).fill(7)); }, 0);
</script></head><body><img src="qrc:/nie/ma/takiego.png"></body></html>)page"));
    QTemporaryDir docs;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    QProcess child;
    // The page runs in a process of its own, as in the program, with a small
    // heap; after the box the viewer loads another page.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child loads oom.html, shows the box, rejects it, loads page1 and closes on its title.
    env.insert(kChildMode, "oom");
    // The bare base, without "/shop/", since the pages here sit at the shop's root.
    env.insert(kChildShop, FShop->BaseUrl());
    env.insert("VORQ_COMMON_DOCUMENTS", docs.path());
    // Replaces any flags the parent has; the page's V8 heap is capped at 32 MB, so its loop
    // exhausts it quickly.
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS",
               "--disable-gpu --disable-background-networking "
               "--js-flags=--max-old-space-size=32");
    env.remove("QT_LOGGING_RULES");
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QByteArray err;
    // Up to 60 seconds, and both outputs are drained at each poll so the child never blocks on a
    // full pipe.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput(), err += child.readAllStandardError(),
                              child.state() == QProcess::NotRunning),
                             60000);
    out += child.readAllStandardOutput();
    err += child.readAllStandardError();
    // The box's text is the viewer's own for a page that ended.
    QVERIFY2(out.contains("BOX:" + PageEndedText().toUtf8()), out.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Neither V8's out-of-memory report nor the note about the missing built-in resource reached
    // the error output.
    for (const char* line : {"Last few GCs", "JS stacktrace", "QResource"})
        QVERIFY2(!err.contains(line), err.constData());
}

void BrowserTest::closedWindowEndsTheProcessUnderABusyPage()
{
    QTemporaryDir docs;
    QVERIFY(QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child opens a page that loops forever and then closes the window itself.
    StartChild(child, "busy", docs.path());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += child.readAllStandardOutput()).contains("BUSY") || child.state() != QProcess::Running, kLoadMs);
    QVERIFY(out.contains("BUSY"));
    // Closed by the child itself right after; gone within seconds.
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 15000);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QFile cookies(docs.path() + "/VORQ/OrdanaViewer/cookies.txt");
    QVERIFY(cookies.open(QIODevice::ReadOnly));
    QVERIFY(cookies.readAll().contains("ordana_sesja"));
}

int main(int argc, char** argv)
{
    // A child runs its own sequence, with its own PrepareBrowserEngine, and never reaches the test
    // cases.
    if (qEnvironmentVariableIsSet(kChildMode))
        return RunChild();
    // Before the application object is built, as in a child.
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    // Each case closes or destroys its window, which must not end the application's loop that
    // later cases and remoteSessionEndsTheLoop's exec depend on.
    app.setQuitOnLastWindowClosed(false);
    BrowserTest test;
    const int result = QTest::qExec(&test, argc, argv);
    // The engine's own teardown in a single process can wait forever under load; the
    // result is known and printed by now.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(result);
}

#include "browser_test.moc"
