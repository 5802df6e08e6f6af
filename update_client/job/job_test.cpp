/*
 * Runs the update client's job end to end against fixture HTTP servers, a service process and the
 * real client executable, all under one temporary root. Each test starts from version one of a
 * demo program, writes the application's config.ini, serves either bare Last-Modified dates or a
 * packed version-two archive, and runs TAutoUpdater through RunJob with a TRecordingUi that
 * records questions, errors, download windows and started programs instead of showing them.
 * initTestCase points every path variable at the root and starts the service; tests that install
 * skip when FService is null, while tests that expect no install use a TAcceptingService in its
 * place. Most checks are about when an update is offered again: the stored "Last-update" text, its
 * "Last-update-UTC" moment and the "Last-release" time, read under other locales and time zones.
 */
#include "auto_updater.h"
#include "download_prompts.h"
#include "download_thread.h"
#include "frm_download_update.h"
#include "http_fixture_server.h"
#include "ini_file.h"
#include "local_servers.h"
#include "modal_watchdog.h"
#include "regional_settings.h"
#include "state_lock.h"
#include "test_environment.h"
#include "update_fixtures.h"
#include "update_job_ui.h"
#include "update_unpacker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace vorq;
using namespace vorq::test;

namespace {

// The application every test runs for: it picks the folder of config.ini under docs/VORQ and is
// the argument given to the real client executable.
const QString kApp = QStringLiteral("DemoApp");
// MakeSevenZip packs each version-two archive with this password.
const QString kPassword = QStringLiteral("Tiva1987Melnor");

// Both interfaces are implemented by one object, and DownloadPrompts returns it, so the job's
// boxes and the download window's boxes land in the same lists.
class TRecordingUi : public TUpdateJobUi, public TDownloadPrompts {
public:
    // Stored as "caption|text" so a test compares the whole question as one string; Answer decides
    // every offer, true by default.
    bool AskYesNo(const QString& caption, const QString& text) override
    {
        Questions << caption + QLatin1Char('|') + text;
        return Answer;
    }
    // Job-level errors only; the download window's errors go to WindowErrors through the other
    // overload.
    void ShowError(const QString& text) override { Errors << text; }
    // Counts the window and keeps a pointer to it for the error overload, then arms a cancel
    // click: at once when CancelAtOnce is set, otherwise after 60 s, so a hung download cannot
    // block the test.
    int ShowDownloadWindow(TFrmDownloadUpdate& window) override
    {
        ++Windows;
        Window = &window;
        // Because the timer's context is the window, Qt drops the call if the window object is
        // destroyed first; CancelAnswer is set before the click so that ConfirmCancel lets the
        // cancel through.
        QTimer::singleShot(CancelAtOnce ? 0 : 60000, &window, [&window, this] {
            CancelAnswer = true;
            window.Button1->click();
        });
        const vorq::test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); }, 120000);
        // exec runs a nested event loop; the download, the timers above and any cancel click all
        // happen inside it, and its result is handed back to the job.
        const int result = window.exec();
        // Cleared before AfterWindow runs, so a hook runs with no window recorded.
        Window = nullptr;
        // Runs after the window has closed but before control returns to the job, which is where
        // the "unwritable" row breaks the settings file.
        if (AfterWindow)
            AfterWindow();
        return result;
    }
    // Returning this object means download prompts are recorded in the same place as the job's
    // boxes.
    TDownloadPrompts* DownloadPrompts() override { return this; }
    // Recorded rather than launched, so Started lists the main program once for each run that
    // reached it.
    void StartProgram(const QString& program) override { Started << program; }

    // The download window's boxes: an error is answered by cancelling.
    void ShowError(QWidget*, const QString& text) override
    {
        // Recorded, then answered with a cancel from the event loop; deferring the click lets the
        // box call return before the window starts closing.
        WindowErrors << text;
        QTimer::singleShot(0, Window, [this] {
            CancelAnswer = true;
            Window->Button1->click();
        });
    }
    // Stays false until a cancel was scripted by a timer, so any other cancel request from the
    // window is refused.
    bool ConfirmCancel(QWidget*) override { return CancelAnswer; }

    // Returned to every offer; tests set it false to decline so the date is not stamped and the
    // offer can be counted again.
    bool Answer = true;
    bool CancelAnswer = false;
    // Set by the "cancel" row so the cancel timer fires at 0 ms while the slow download is still
    // running.
    bool CancelAtOnce = false;
    std::function<void()> AfterWindow;
    // Number of download windows shown; 0 proves nothing was downloaded.
    int Windows = 0;
    // Non-null only while exec runs.
    TFrmDownloadUpdate* Window = nullptr;
    QStringList Questions;
    QStringList Errors;
    QStringList WindowErrors;
    QStringList Started;
};

// Waits long enough for a loaded machine where the answer is expected in time.
constexpr TUpdateJobTimeouts kAnswerExpected{20000, 10000};

// The main routine's sequence: the job, its failure in the error box, the main program.
QString RunJob(TRecordingUi& ui, const QString& app = kApp, const TUpdateJobTimeouts& timeouts = kAnswerExpected)
{
    // A fresh updater for every run, with the given timeouts for the date check and for the
    // service socket.
    TAutoUpdater updater(app, &ui);
    updater.SetTimeouts(timeouts);
    QString error;
    try {
        // A failure reaches the caller as an EVorqError; its message is the value returned, and an
        // empty string means the job raised nothing.
        updater.TheJob();
    } catch (const EVorqError& e) {
        error = e.Message();
    }
    // Called whether or not the job failed, the way the main routine does, so Started is filled
    // even on errors.
    updater.RunMainApp();
    return error;
}

// Points the client at other service paths for its scope, then back at the ones before.
class TServicePaths {
public:
    // Both variables are set for the object's lifetime; the ScopedEnv members put back the earlier
    // values when it ends.
    TServicePaths(const QString& lock, const QString& socket)
        : FLock("VORQ_SERVICE_LOCK", lock.toUtf8()), FSocket("VORQ_SERVICE_SOCKET", socket.toUtf8())
    {}

private:
    vorq::test::ScopedEnv FLock;
    vorq::test::ScopedEnv FSocket;
};

// Stands for a running service that only accepts connections: its state
// lock held here and a socket that listens, for the object's scope.
class TAcceptingService {
public:
    // The lock and FPaths use the same held.lock path, so the client sees a held lock where the
    // service's variables point.
    explicit TAcceptingService(const QString& run)
        : FLock(run + QStringLiteral("/held.lock")),
          FPaths(run + QStringLiteral("/held.lock"), run + QStringLiteral("/held.sock"))
    {
        // A socket file left by an earlier test would make QLocalServer::listen fail on Unix, so
        // it is removed first.
        QFile::remove(run + QStringLiteral("/held.sock"));
        Listening = FSocket.listen(run + QStringLiteral("/held.sock"));
    }
    bool Listening = false;

private:
    // Members are destroyed in reverse order: FPaths restores the variables first, then the socket
    // stops listening, then the lock is released.
    TStateLock FLock;
    QLocalServer FSocket;
    TServicePaths FPaths;
};

// setFileTime needs an open file, hence the ReadWrite open; either step failing gives false, which
// the callers verify.
bool SetModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// The headers of every request of the client, as the archive download sends them.
void ExpectClientHeaders(const FixtureRequest& request)
{
    // A header that is absent gives an empty value and fails the comparison, so all three must be
    // sent on every request.
    QCOMPARE(request.Headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(request.Headers.value("accept"), QByteArray("text/html, */*"));
    QCOMPARE(request.Headers.value("content-type"), QByteArray("text/html"));
}

// Formats in the C locale so day and month names are English whatever the current locale; the
// pattern has no milliseconds. Example: 2026-03-14 05:06:07 UTC gives "Sat, 14 Mar 2026 05:06:07
// GMT".
QString HttpDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

// The text the client is expected to store as "Last-update": the moment in local time, formatted
// by the given regional settings, which default to the Polish ones set in initTestCase.
QString LocaleText(const QDateTime& time, const RegionalSettings& rs = RegionalSettings::Current())
{
    return DateTimeToStr(DateTimeFromQDateTime(time.toLocalTime()), rs);
}

// The process's time zone for its scope, then the one before.
class TScopedTimeZone {
public:
    // tzset makes the C library reread TZ now, not at some later call; FReset repeats it once TZ
    // is restored.
    explicit TScopedTimeZone(const QString& zone) : FTz("TZ", zone.toUtf8()) { ::tzset(); }

private:
    struct TResetAfter {
        ~TResetAfter() { ::tzset(); }
    } FReset; // destroyed after FTz has put TZ back
    vorq::test::ScopedEnv FTz;
};

// An update server whose Last-Modified is set between runs; it serves the files of site.
class TDatedSite {
public:
    explicit TDatedSite(const QString& site)
        : FServer([this, site](const FixtureRequest& request) {
              FixtureReply reply;
              reply.Header("Last-Modified", HttpDate(QDateTime::fromMSecsSinceEpoch(FDate, Qt::UTC)).toUtf8());
              // The request path without its leading slash is looked up under site; e.g. "/app.7z"
              // maps to site + "/app.7z".
              const QString file = site + QLatin1Char('/') + QString::fromUtf8(request.Path.mid(1));
              if (!QFile::exists(file)) {
                  reply.Status = 404;
                  reply.Reason = "Not Found";
                  return reply;
              }
              reply.Body = ReadFileBytes(file);
              return reply;
          })
    {}
    // Stored as milliseconds since the epoch in an atomic, so the handler can read it while a test
    // changes it between runs.
    void SetDate(const QDateTime& date) { FDate = date.toMSecsSinceEpoch(); }
    // Always the archive's address; the date is changed through SetDate without restarting the
    // server.
    QString Url() const { return FServer.Url("/app.7z"); }

private:
    // Declared before FServer so it is initialised before the server can answer its first request.
    std::atomic<qint64> FDate{0};
    HttpFixtureServer FServer;
};

} // namespace

// Each slot is one scenario; init reinstalls version one before every test, while the root, the
// key folder and the service live for the whole run.
class JobTest : public QObject {
    Q_OBJECT

private:
    // Every variable the tests set comes back as it was; without root the
    // service trusts the files of the user running the tests.
    const vorq::test::ScopedEnv FEnv[7] = {vorq::test::ScopedEnv("TMPDIR"),
                                           vorq::test::ScopedEnv("VORQ_COMMON_DOCUMENTS"),
                                           vorq::test::ScopedEnv("VORQ_REGISTRY_DIR"),
                                           vorq::test::ScopedEnv("VORQ_SERVICE_STATE"),
                                           vorq::test::ScopedEnv("VORQ_UPDATE_KEYS"),
                                           vorq::test::ScopedEnv("VORQ_SERVICE_LOCK"),
                                           vorq::test::ScopedEnv("VORQ_SERVICE_SOCKET")};
    const vorq::test::ScopedTrustedOwner FTrusted;
    // Everything the tests write lives under this folder, which is removed with the object at the
    // end.
    QTemporaryDir FRoot;
    // The root's path, empty until initTestCase sets it; every path helper below builds on it.
    QString R;
    // Signs releases with the keys it writes in initTestCase; PublishVersionTwo uses it for each
    // signed archive.
    TPublisher FPublisher;
    // Null only if the service was not started; tests that install skip in that case.
    std::unique_ptr<TServiceProcess> FService;
    std::unique_ptr<ScopedRegionalSettings> FRegional;
    // Counts publishes so that each release time is 10 s later than the one before.
    int FReleases = 0;
    QDateTime FLastReleased; // of the update published last

    // Ends in a slash, so tests append file names like "data/new.txt" directly.
    QString Program() const { return R + QStringLiteral("/program/"); }
    QString MainExe() const { return Program() + QStringLiteral("demo-app"); }
    QString Config(const QString& app = kApp) const
    {
        return R + QStringLiteral("/docs/VORQ/") + app + QStringLiteral("/config.ini");
    }
    // The per-user temporary folder under the root's tmp; tests compare its entries before and
    // after a run to find leftovers.
    QString PrivateTemp() const { return R + QStringLiteral("/tmp/vorq-") + QString::number(::getuid()); }
    QString ServiceLock() const { return R + QStringLiteral("/run/service.lock"); }
    QString ServiceSocket() const { return R + QStringLiteral("/run/service.sock"); }

    // The old file is removed so keys from an earlier test do not carry over; a null argument
    // leaves its key out, while an empty non-null string is written as an empty value.
    void WriteConfig(const QString& url, const QString& mainExe, const QString& lastUpdate = QString())
    {
        QFile::remove(Config());
        QDir().mkpath(QFileInfo(Config()).path());
        IniFile ini(Config());
        ini.WriteString("OPTIONS", "Keep", "1");
        if (!url.isNull())
            ini.WriteString("UPDATE", "URL", url);
        if (!mainExe.isNull())
            ini.WriteString("UPDATE", "MainEXE", mainExe);
        if (!lastUpdate.isNull())
            ini.WriteString("UPDATE", "Last-update", lastUpdate);
    }
    QString LastUpdate() const { return IniFile(Config()).ReadString("UPDATE", "Last-update", "<none>"); }

    // The installed program: version 1, its file dated long ago.
    void InstallVersionOne()
    {
        // Removed first so version-two files from an earlier test, such as data/new.txt, are gone
        // before the next test checks for them.
        QDir(Program()).removeRecursively();
        QDir().mkpath(Program());
        // The script writes "v1" to a "started" file one folder above the program folder, that is
        // R + "/started", so a test can tell which version ran.
        WriteTree(Program(),
                  {{"demo-app", "#!/bin/sh\necho v1 > \"$(dirname \"$0\")/../started\"\n"}, {"data/old.txt", "old"}});
        // Without the execute bits the main program could not be started by the real client.
        QFile::setPermissions(MainExe(),
                              QFile::permissions(MainExe()) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        // Dated in 2020, so every server date in the tests is newer than the file except the 2019
        // date of the "olderfile" row.
        QVERIFY(SetModified(MainExe(), QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC)));
    }

    // A signed, password-protected update of version 2 in site.
    QString PublishVersionTwo(const QString& site, const QString& app = kApp, bool sign = true)
    {
        const QString tree = site + QStringLiteral("/tree");
        QDir(tree).removeRecursively();
        // data/old.txt is changed and data/new.txt added, so a test can see that files were both
        // added and replaced.
        WriteTree(tree,
                  {{"demo-app", "#!/bin/sh\necho v2 > \"$(dirname \"$0\")/../started\"\n"},
                   {"data/new.txt", "new"},
                   {"data/old.txt", "changed"}});
        QFile::setPermissions(tree + "/demo-app", QFile::permissions(tree + "/demo-app") | QFile::ExeOwner);
        const QString archive = site + QStringLiteral("/app.7z");
        QFile::remove(archive);
        // Any archive of an earlier call is removed first so MakeSevenZip writes a fresh one.
        MakeSevenZip(tree, archive, kPassword);
        // Release times lie about 5000 s in the past and grow by 10 s per publish: the first
        // publish is now minus 4990 s, the second now minus 4980 s, so they increase within a run
        // and stay before now.
        QDateTime released = QDateTime::currentDateTimeUtc().addSecs(-5000 + 10 * ++FReleases);
        FLastReleased = released.addMSecs(-released.time().msec()); // the signature keeps whole seconds
        // With sign false the archive is served with no signature; FLastReleased is set either
        // way.
        if (sign)
            FPublisher.Publish(app, released, archive, tree);
        return archive;
    }

    // Sorted and with hidden entries included, so two lists taken before and after a run compare
    // exactly.
    QStringList TempEntries() const
    {
        QStringList names = QDir(PrivateTemp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.sort();
        return names;
    }

    // The real program, with these variables set, only starts the main
    // program, which leaves its version in "started".
    void ExpectTheRealClientOnlyStarts(const QList<QPair<QString, QString>>& variables, const QByteArray& version)
    {
        // Removed first so the file can only come from this run's main program.
        QFile::remove(R + "/started");
        QProcess client;
        DieWithParent(client);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        client.setProcessEnvironment(environment);
        // Runs the built client executable with only the application name, under the changed
        // environment.
        client.start(QStringLiteral(VORQ_CLIENT_EXE), {kApp});
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitCode(), 0);
        // The main program may write its file after the client has exited, so the check polls for
        // up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(R + "/started"), 10000);
        QCOMPARE(ReadFileBytes(R + "/started"), version);
    }

    std::unique_ptr<TAcceptingService> AcceptingService() { return std::make_unique<TAcceptingService>(R + "/run"); }

private slots:
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        R = FRoot.path();
        // Owner rwx, group and others r-x: other users can read and enter the root but not write
        // to it.
        QFile::setPermissions(R,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char* folder : {"tmp", "docs", "registry", "run", "state", "program", "etc"})
            QVERIFY(QDir().mkpath(R + QLatin1Char('/') + QLatin1String(folder)));
        // Each variable points the client or the service at the root; FEnv puts them back when the
        // test object is destroyed.
        qputenv("TMPDIR", (R + "/tmp").toUtf8());
        qputenv("VORQ_COMMON_DOCUMENTS", (R + "/docs").toUtf8());
        qputenv("VORQ_REGISTRY_DIR", (R + "/registry").toUtf8());
        qputenv("VORQ_SERVICE_STATE", "lock");
        qputenv("VORQ_UPDATE_KEYS", (R + "/keys").toUtf8());
        // The key folder is written before the service starts, since the service is given the same
        // keys folder.
        FPublisher.WriteKeyFolder(R + "/keys");
        // From here on the current regional settings are the Polish ones, which the default
        // LocaleText texts follow.
        FRegional = std::make_unique<ScopedRegionalSettings>(RegionalSettings::Polish());
        qputenv("VORQ_SERVICE_LOCK", ServiceLock().toUtf8());
        qputenv("VORQ_SERVICE_SOCKET", ServiceSocket().toUtf8());

        // The only folder listed is the program folder, so the "notlisted" row's R + "/other" is
        // outside it.
        WriteFileBytes(R + "/etc/ProgramFolders", Program().toUtf8() + "\n");
        FService = std::make_unique<TServiceProcess>(
            QStringLiteral(VORQ_SERVICE_EXE),
            TServicePathsForTest{ServiceSocket(), ServiceLock(), R + "/etc/ProgramFolders", R + "/state", R + "/keys"});
        // On failure the service's output becomes the test's message.
        QVERIFY2(FService->WaitReady(), qPrintable(FService->Output()));
    }

    void cleanupTestCase()
    {
        // The service is stopped first; then no TIndyInAThread may still be running after all
        // tests.
        FService.reset();
        QCOMPARE(TIndyInAThread::RunningCount(), 0);
    }

    // Every test begins with version one installed and its file dated 2020.
    void init() { InstallVersionOne(); }

    void notConfigured()
    {
        // Runs for the real name and for an empty one; in both, without a config file the job
        // fails and nothing is started, since no MainEXE is known.
        for (const QString& app : {kApp, QString()}) {
            QFile::remove(Config(app));
            TRecordingUi ui;
            TAutoUpdater probe(app, &ui);
            // Even the empty name must give a path ending in "/VORQ/" + name + "/config.ini", here
            // "/VORQ//config.ini".
            QVERIFY(probe.ConfigFileName().endsWith(QStringLiteral("/VORQ/") + app + QStringLiteral("/config.ini")));
            QCOMPARE(RunJob(ui, app), QStringLiteral("Usługa automatycznej aktualizacji jest nieskonfigurowana!"));
            QCOMPARE(ui.Started, QStringList()); // MainEXE missing: the client is not started again
        }
        // An empty URL with a MainEXE still starts the main program.
        WriteConfig(QString(), MainExe());
        TRecordingUi ui;
        QCOMPARE(RunJob(ui), QStringLiteral("Usługa automatycznej aktualizacji jest nieskonfigurowana!"));
        QCOMPARE(ui.Started, QStringList{MainExe()});
    }

    void serviceNotRunning()
    {
        // Both service paths point at files that do not exist, so the client finds no service.
        const TServicePaths missing(R + "/run/missing.lock", R + "/run/missing.sock");
        WriteConfig("http://127.0.0.1:1/app.7z", MainExe());
        TRecordingUi ui;
        QCOMPARE(RunJob(ui),
                 QStringLiteral("Usługa automatycznej aktualizacji oprogramowania VORQ jest niedostępna! "
                                "Należy ponownie zainstalować program DemoApp."));
        // No question is asked, so the missing service is reported before any update is offered.
        QCOMPARE(ui.Questions, QStringList());
        QCOMPARE(ui.Started, QStringList{MainExe()});
    }

    void nothingOffered_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("logged");       // the one line the date check leaves
        QTest::addColumn<QString>("writtenUnder"); // the locale of "Last-update", when not the current one
        // The prefix of the warning a failed date check leaves; the rest of the line carries the
        // error text.
        const QString failed = QStringLiteral("date check failed, no update: \"Błąd połączenia HTTP: ");
        QTest::newRow("HEAD 404") << "404"
                                  << "date check answered with HTTP status 404"
                                  << "";
        QTest::newRow("HEAD 500") << "500"
                                  << "date check answered with HTTP status 500"
                                  << "";
        QTest::newRow("no Last-Modified") << "nodate"
                                          << ""
                                          << "";
        QTest::newRow("redirect") << "redirect"
                                  << "date check answered with HTTP status 301"
                                  << "";
        QTest::newRow("https address") << "https" << failed << "";
        QTest::newRow("refused connection") << "refused" << failed << "";
        QTest::newRow("unknown host") << "dns" << failed << "";
        QTest::newRow("accepted, never answered") << "silent" << failed << "";
        QTest::newRow("same date as Last-update") << "same"
                                                  << ""
                                                  << "";
        QTest::newRow("same date, at local midnight") << "midnight"
                                                      << ""
                                                      << "";
        // Written by an earlier run under another LANG (on a day that no
        // language reads as a month: see lastUpdateKeptUnderEveryLanguage).
        QTest::newRow("same date, written under en_US") << "same"
                                                        << ""
                                                        << "en_US";
        QTest::newRow("same date, written under de_DE") << "same"
                                                        << ""
                                                        << "de_DE";
        QTest::newRow("same date, written under pl_PL") << "same"
                                                        << ""
                                                        << "pl_PL";
        QTest::newRow("midnight, written under en_US") << "midnight"
                                                       << ""
                                                       << "en_US";
        QTest::newRow("older than Last-update") << "older"
                                                << ""
                                                << "";
        QTest::newRow("older than Last-update, written under en_GB") << "older"
                                                                     << ""
                                                                     << "en_GB";
        QTest::newRow("older than the program file") << "olderfile"
                                                     << ""
                                                     << "";
    }

    void nothingOffered()
    {
        QFETCH(QString, variant);
        QFETCH(QString, logged);
        QFETCH(QString, writtenUnder);
        if (!logged.isEmpty()) {
            // Failures are expected as warnings, status answers as info messages; the regular
            // expression is anchored at the start and escaped, so only the prefix must match.
            const QtMsgType type = logged.startsWith("date check failed") ? QtWarningMsg : QtInfoMsg;
            QTest::ignoreMessage(type, QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(logged)));
        }
        const RegionalSettings writer =
            writtenUnder.isEmpty() ? RegionalSettings::Current() : RegionalSettings::FromLocale(QLocale(writtenUnder));
        const auto service = AcceptingService();
        QVERIFY(service->Listening);

        // The "midnight" row uses 00:00 local time on 14 March, converted to UTC; every other row
        // uses 05:06:07 UTC.
        const QDateTime serverDate = variant == "midnight"
            ? QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::LocalTime).toUTC()
            : QDateTime(QDate(2026, 3, 14), QTime(5, 6, 7), Qt::UTC);
        std::atomic<bool> jobEnded{false};
        // One handler answers every variant; the status and headers below are chosen by the row,
        // and each reply has a one-byte body.
        HttpFixtureServer server([&](const FixtureRequest&) {
            FixtureReply reply;
            if (variant == "silent") {
                // Answers only once the job is over (or after 20 s).
                for (int i = 0; i < 400 && !jobEnded; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (variant == "404") {
                reply.Status = 404;
                reply.Reason = "Not Found";
            }
            if (variant == "500") {
                reply.Status = 500;
                reply.Reason = "Internal Server Error";
            }
            if (variant == "redirect") {
                reply.Status = 301;
                reply.Reason = "Moved";
                reply.Header("Location", "/b");
            }
            // The "nodate" row sends no Last-Modified at all; "olderfile" sends a 2019 date, older
            // than the 2020 program file.
            if (variant != "nodate")
                reply.Header(
                    "Last-Modified",
                    HttpDate(variant == "olderfile" ? QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC) : serverDate)
                        .toUtf8());
            reply.Body = "x";
            return reply;
        });
        QString url = server.Url("/app.7z");
        // An https address aimed at the plain HTTP server.
        if (variant == "https")
            url.replace("http:", "https:");
        // A loopback port with nothing listening, so the connection is refused.
        if (variant == "refused")
            url = QStringLiteral("http://127.0.0.1:%1/app.7z").arg(FreeLoopbackPort());
        // The .invalid top-level domain is reserved and never resolves.
        if (variant == "dns")
            url = QStringLiteral("http://no-such-host.invalid/app.7z");
        QString lastUpdate;
        // "same" and "midnight" store the very moment the server sends; "older" stores one hour
        // after it, so the server's date is older.
        if (variant == "same" || variant == "midnight")
            lastUpdate = LocaleText(serverDate, writer);
        if (variant == "older")
            lastUpdate = LocaleText(serverDate.addSecs(3600), writer);
        if (!writtenUnder.isEmpty()) {
            // Checks that the current settings alone either cannot read the text or read it as
            // another moment, so the row really tests a foreign text.
            TDateTime misread = 0.0; // the current settings alone do not read it as written
            QVERIFY(!TryStrToDateTime(lastUpdate, misread) || DateTimeToStr(misread) != lastUpdate);
        }
        WriteConfig(url, MainExe(), lastUpdate);

        TRecordingUi ui;
        const QStringList tempBefore = TempEntries();
        // The silent server's date check ends by its time-out.
        const QString error = RunJob(ui, kApp, variant == "silent" ? TUpdateJobTimeouts{500, 10000} : kAnswerExpected);
        // Lets the silent handler return now that the job is over.
        jobEnded = true;
        QCOMPARE(error, QString());
        QCOMPARE(ui.Questions, QStringList());
        QCOMPARE(ui.Windows, 0);
        QCOMPARE(ui.Started, QStringList{MainExe()});
        // The stored date is left as it was in every row.
        QCOMPARE(LastUpdate(), lastUpdate.isNull() ? QStringLiteral("<none>") : lastUpdate);
        // Nothing is left in the private temporary folder.
        QCOMPARE(TempEntries(), tempBefore);
    }

    void declinedOfferComesAgain()
    {
        const auto service = AcceptingService();
        QVERIFY(service->Listening);
        // Answered to every HEAD request; no archive body is served.
        const QDateTime serverDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        HttpFixtureServer server([&](const FixtureRequest&) {
            FixtureReply reply;
            reply.Header("Last-Modified", HttpDate(serverDate).toUtf8());
            return reply;
        });
        // One second later than the stored date offers the update.
        const QString stored = LocaleText(serverDate.addSecs(-1));
        WriteConfig(server.Url("/app.7z"), MainExe(), stored);
        TRecordingUi ui;
        // Declined, so nothing is downloaded and the stored date is not stamped, which is why the
        // second run asks again.
        ui.Answer = false;
        QCOMPARE(RunJob(ui), QString());
        QCOMPARE(RunJob(ui), QString());
        const QString question = QStringLiteral("Aktualizacja|Dostępna jest aktualizacja programu DemoApp.\n"
                                                "Czy chcesz ją pobrać i zainstalować?");
        QCOMPARE(ui.Questions, QStringList({question, question}));
        QCOMPARE(ui.Windows, 0);
        const QList<FixtureRequest> requests = server.Requests();
        // Exactly two requests, both HEAD date checks: a declined offer never fetches the archive.
        QCOMPARE(requests.size(), 2);
        for (const FixtureRequest& request : requests) {
            QCOMPARE(request.Method, QByteArray("HEAD"));
            ExpectClientHeaders(request);
        }
        // Declining twice left the stored text as written.
        QCOMPARE(LastUpdate(), stored);
        QCOMPARE(ui.Started, QStringList({MainExe(), MainExe()}));
    }

    void roadAgainstServerAnswers_data()
    {
        QTest::addColumn<QString>("variant");
        // "*" means any non-empty error will do; otherwise the error must contain the text.
        QTest::addColumn<QString>("jobError");    // raised by the job (the "Błąd" box)
        QTest::addColumn<QString>("windowError"); // shown by the download window
        QTest::addColumn<bool>("installed");
        // The download window's messages that the rows expect as prefixes.
        const QString failed = QStringLiteral("Wystąpił błąd w pobieraniu aktualizacji.");
        const QString refused = QStringLiteral("Aktualizacja została odrzucona");
        QTest::newRow("GET 404") << "get404"
                                 << "" << failed << false;
        QTest::newRow("GET redirect") << "getredirect"
                                      << "" << failed << false;
        QTest::newRow("dropped connection") << "drop"
                                            << "" << failed << false;
        QTest::newRow("cancelled") << "cancel"
                                   << ""
                                   << "" << false;
        QTest::newRow("no length") << "nolength"
                                   << ""
                                   << "" << true;
        QTest::newRow("slow trickle") << "trickle"
                                      << ""
                                      << "" << true;
        // Release times compare only with release times, never with "Last-update".
        QTest::newRow("signed before the stored server date") << "signedearlier"
                                                              << ""
                                                              << "" << true;
        QTest::newRow("older than the installed release") << "olderrelease"
                                                          << "" << refused << false;
        QTest::newRow("unsigned archive") << "unsigned"
                                          << "" << refused << false;
        QTest::newRow("signed for another application") << "otherapp"
                                                        << "" << refused << false;
        QTest::newRow("folder not listed") << "notlisted"
                                           << "nie jest dozwolonym folderem"
                                           << "" << false;
        QTest::newRow("MainEXE without folder") << "nofolder"
                                                << "*"
                                                << "" << false;
        QTest::newRow("pipe not reachable") << "nopipe"
                                            << "Instalacja aktualizacji nie powiodła się"
                                            << "" << false;
        // Installed, but the date is not stamped.
        QTest::newRow("Last-update not writable") << "unwritable"
                                                  << "Unable to write to "
                                                  << "" << true;
    }

    void roadAgainstServerAnswers()
    {
        QFETCH(QString, variant);
        QFETCH(QString, jobError);
        QFETCH(QString, windowError);
        QFETCH(bool, installed);
        if (!FService)
            QSKIP("the update service runs only as root");
        QTemporaryDir site;
        // "otherapp" signs the archive for another name, "unsigned" skips signing.
        const QString archive =
            PublishVersionTwo(site.path(), variant == "otherapp" ? "OtherApp" : kApp, variant != "unsigned");
        // Read once so the "drop" row can cut the connection at half the archive's size.
        const QByteArray archiveBytes = ReadFileBytes(archive);
        // Tomorrow, with its milliseconds removed, so it is newer than anything stored and its
        // local text matches what the client stores from the whole-second HTTP date.
        const QDateTime serverDate =
            QDateTime::currentDateTimeUtc().addDays(1).addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
        HttpFixtureServer server([&](const FixtureRequest& request) {
            FixtureReply reply;
            reply.Header("Last-Modified", HttpDate(serverDate).toUtf8());
            const QString file = site.filePath(QString::fromUtf8(request.Path.mid(1)));
            if (!QFile::exists(file)) {
                reply.Status = 404;
                reply.Reason = "Not Found";
                return reply;
            }
            reply.Body = ReadFileBytes(file);
            // Only a GET of the archive is altered; HEAD date checks are answered normally in
            // every row.
            if (request.Method == "GET" && request.Path == "/app.7z") {
                if (variant == "get404") {
                    reply.Status = 404;
                    reply.Reason = "Not Found";
                }
                if (variant == "getredirect") {
                    reply.Status = 302;
                    reply.Reason = "Found";
                    reply.Header("Location", "/x");
                }
                if (variant == "drop")
                    reply.DropAfter = archiveBytes.size() / 2;
                // The body is sent with no length header.
                if (variant == "nolength")
                    reply.SendLength = false;
                // 1000 bytes every 2 ms: slow, but the download completes.
                if (variant == "trickle") {
                    reply.TrickleChunk = 1000;
                    reply.TrickleDelayMs = 2;
                }
                // 50 bytes every 20 ms keeps the download running long enough for the immediate
                // cancel to land mid-transfer.
                if (variant == "cancel") {
                    reply.TrickleChunk = 50;
                    reply.TrickleDelayMs = 20;
                }
            }
            return reply;
        });
        QString mainExe = MainExe();
        // A main program outside the folders the service allows.
        if (variant == "notlisted") {
            WriteTree(R + "/other", {{"demo-app", "other"}});
            mainExe = R + "/other/demo-app";
        }
        // A bare name with no folder.
        if (variant == "nofolder")
            mainExe = "demo-app";
        std::optional<TServicePaths> absentSocket;
        // The lock path stays the real one, so the service looks present, but the socket path
        // leads nowhere.
        if (variant == "nopipe")
            absentSocket.emplace(ServiceLock(), R + "/run/absent.sock");
        WriteConfig(server.Url("/app.7z"), mainExe,
                    variant == "signedearlier" ? LocaleText(QDateTime::currentDateTimeUtc().addSecs(-60)) : QString());
        if (variant == "olderrelease")
            IniFile(Config()).WriteString("UPDATE", "Last-release", "2099-01-01T00:00:00Z");

        TRecordingUi ui;
        if (variant == "cancel")
            ui.CancelAtOnce = true;
        if (variant == "unwritable") {
            // Once the window is done, the settings file becomes a folder that no rename replaces.
            ui.AfterWindow = [this] {
                QFile::remove(Config());
                QDir().mkpath(Config() + "/keep");
            };
        }
        const QStringList tempBefore = TempEntries();
        // Only the absent socket's wait ends by its time-out.
        const QString error = RunJob(ui, kApp, variant == "nopipe" ? TUpdateJobTimeouts{20000, 500} : kAnswerExpected);
        // The service variables are restored before the checks.
        absentSocket.reset();
        if (variant == "unwritable")
            QDir(Config()).removeRecursively();
        // Download threads may still be finishing; up to 10 s is allowed for all of them to end.
        QTRY_COMPARE_WITH_TIMEOUT(TIndyInAThread::RunningCount(), 0, 10000);

        QCOMPARE(ui.Questions.size(), 1);
        QCOMPARE(ui.Windows, 1);
        QCOMPARE(ui.Started, QStringList{mainExe});
        if (jobError.isEmpty())
            QCOMPARE(error, QString());
        else
            QVERIFY2(!error.isEmpty() && (jobError == "*" || error.contains(jobError)), qPrintable(error));
        if (windowError.isEmpty())
            QCOMPARE(ui.WindowErrors, QStringList());
        else {
            QCOMPARE(ui.WindowErrors.size(), 1);
            QVERIFY2(ui.WindowErrors.first().startsWith(windowError), qPrintable(ui.WindowErrors.first()));
        }

        // Entries created during the run, whatever their names.
        QStringList added = TempEntries();
        for (const QString& name : tempBefore)
            added.removeAll(name);
        if (installed) {
            QCOMPARE(ReadFileBytes(Program() + "data/new.txt"), QByteArray("new"));
            QCOMPARE(ReadFileBytes(Program() + "data/old.txt"), QByteArray("changed"));
        } else {
            // Any row that did not install must leave no trace of version two.
            QVERIFY(!QFile::exists(Program() + "data/new.txt"));
        }
        if (variant == "unwritable") {
            // The job's error names the settings file it could not write.
            QVERIFY2(error.endsWith(Config()), qPrintable(error));
        } else {
            // Refused as not newer: the installed program holds it, its date is dealt with.
            QCOMPARE(LastUpdate(),
                     installed || variant == "olderrelease" ? LocaleText(serverDate) : QStringLiteral("<none>"));
            // Written as an ISO date; after an install it must equal the whole-second release time
            // of the published archive.
            const QString release = IniFile(Config()).ReadString("UPDATE", "Last-release", "<none>");
            if (installed)
                QCOMPARE(QDateTime::fromString(release, Qt::ISODate), FLastReleased);
            else if (variant != "olderrelease")
                QCOMPARE(release, QStringLiteral("<none>"));
        }
        // Refused, failed, cancelled or installed: nothing of the road stays.
        QCOMPARE(added, QStringList());
        for (const QString& name : added) {
            QDir(PrivateTemp() + "/" + name).removeRecursively();
            QFile::remove(PrivateTemp() + "/" + name);
        }
    }

    void wholeRoadOnNginx()
    {
        if (!FService)
            QSKIP("the update service runs only as root");
        QTemporaryDir site;
        // Lets other users enter and read the site folder.
        QFile::setPermissions(site.path(), QFile::permissions(site.path()) | QFile::ExeOther | QFile::ReadOther);
        const QString archive = PublishVersionTwo(site.path());
        // Serves the site folder; the test below shows the served Last-Modified follows the
        // archive file's modification time.
        TNginxServer nginx(site.path());
        WriteConfig(nginx.Url("/app.7z"), MainExe());

        TRecordingUi ui;
        const QStringList tempBefore = TempEntries();
        QCOMPARE(RunJob(ui), QString());
        QCOMPARE(ui.WindowErrors, QStringList());
        QCOMPARE(ui.Questions.size(), 1);
        QCOMPARE(ReadFileBytes(Program() + "data/new.txt"), QByteArray("new"));
        QCOMPARE(ReadFileBytes(Program() + "data/old.txt"), QByteArray("changed"));
        QVERIFY(ReadFileBytes(MainExe()).contains("echo v2"));
        QVERIFY(QFileInfo(MainExe()).isExecutable());
        const QDateTime served = QFileInfo(archive).lastModified().toUTC();
        // The stored text is of the file's time trimmed to whole seconds, the precision of an HTTP
        // date.
        QCOMPARE(LastUpdate(), LocaleText(served.addMSecs(-served.time().msec())));
        QCOMPARE(TempEntries(), tempBefore);
        QCOMPARE(ui.Started, QStringList{MainExe()});

        // The same archive is not offered again; the real program then only
        // starts the (updated) main program.
        TRecordingUi again;
        // A second run against the same archive asks nothing.
        QCOMPARE(RunJob(again), QString());
        QCOMPARE(again.Questions, QStringList());

        // The real program under another locale than the one that wrote
        // "Last-update" reads the stored date and only starts the main program.
        QVERIFY(RegionalSettings::FromLocale(QLocale("en_US")).ShortDateFormat !=
                RegionalSettings::Current().ShortDateFormat);
        const QString english = QStringLiteral("en_US.UTF-8");
        // LANG, LC_ALL and LC_TIME are all set so the locale the client sees for time formats is
        // en_US whichever variable it honours first; "v2" shows the updated program ran.
        ExpectTheRealClientOnlyStarts({{"LANG", english}, {"LC_ALL", english}, {"LC_TIME", english}}, "v2\n");
    }

    void lastUpdateKeptUnderEveryLanguage_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("day");
        // Six writing languages, each on day 5 and day 20, make twelve rows.
        for (const char* writer : {"en_US", "es_ES", "pl_PL", "de_DE", "en_GB", "C"})
            for (const int day : {5, 20})
                QTest::addRow("%s, day %d", writer, day) << QString::fromLatin1(writer) << day;
    }

    // Installed under one language, the server's date is kept under every
    // other: not offered again, and a newer archive is offered.
    void lastUpdateKeptUnderEveryLanguage()
    {
        QFETCH(QString, writer);
        QFETCH(int, day);
        if (!FService)
            QSKIP("the update service runs only as root");
        QTemporaryDir site;
        QFile::setPermissions(site.path(), QFile::permissions(site.path()) | QFile::ExeOther | QFile::ReadOther);
        const QString archive = PublishVersionTwo(site.path());
        // December of last year, before the install: the 5th also reads as a
        // month ("12/5" is 12 May to some), the 20th never.
        const QDateTime served(QDate(QDate::currentDate().year() - 1, 12, day), QTime(8, 0), Qt::LocalTime);
        // The archive's file time is what the server will send as Last-Modified.
        QVERIFY(SetModified(archive, served));
        TNginxServer nginx(site.path());
        WriteConfig(nginx.Url("/app.7z"), MainExe());
        const RegionalSettings writerSettings = RegionalSettings::FromLocale(QLocale(writer));
        {
            // The install runs under the writer's settings only; they are restored when the block
            // ends.
            const ScopedRegionalSettings scoped(writerSettings);
            TRecordingUi ui;
            QCOMPARE(RunJob(ui), QString());
            QCOMPARE(ui.Questions.size(), 1);
            QCOMPARE(ReadFileBytes(Program() + "data/new.txt"), QByteArray("new"));
        }
        const QString stored = LastUpdate();
        // The stored text carries no parenthesised note and no trailing space.
        QVERIFY2(!stored.contains(u'(') && !stored.endsWith(u' '), qPrintable(stored));
        if (day > 12) // read alike everywhere: the language's own text
            QCOMPARE(stored, LocaleText(served.toUTC(), writerSettings));
        const char* const readers[] = {"en_US", "es_ES", "pl_PL", "de_DE", "en_GB", "C"};

        // A newer archive dated before the install, which renewed the program
        // file's date: offered (and declined) under every language.
        QVERIFY(SetModified(archive, served.addDays(1)));
        for (const char* reader : readers) {
            const ScopedRegionalSettings scoped(RegionalSettings::FromLocale(QLocale(QString::fromLatin1(reader))));
            TRecordingUi offered;
            // Declined, so the stored text is not rewritten between readers.
            offered.Answer = false;
            QCOMPARE(RunJob(offered), QString());
            QVERIFY2(offered.Questions.size() == 1, qPrintable(stored + QStringLiteral(" read under ") + reader));
        }

        // The same archive and a main program the update did not replace,
        // older than the server's date: not offered again under any language.
        QVERIFY(SetModified(archive, served));
        QVERIFY(SetModified(MainExe(), served.addDays(-1)));
        for (const char* reader : readers) {
            const ScopedRegionalSettings scoped(RegionalSettings::FromLocale(QLocale(QString::fromLatin1(reader))));
            TRecordingUi again;
            QCOMPARE(RunJob(again), QString());
            QVERIFY2(again.Questions.isEmpty(), qPrintable(stored + QStringLiteral(" read under ") + reader));
        }
        QCOMPARE(LastUpdate(), stored);

        // The real program under another language: only the main program starts.
        const QString language = writer == "pl_PL" ? QStringLiteral("en_US.UTF-8") : QStringLiteral("pl_PL.UTF-8");
        ExpectTheRealClientOnlyStarts({{"LANG", language}, {"LC_ALL", language}, {"LC_TIME", language}}, "v2\n");
        // After a failure the stored text is not compared again.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(LastUpdate(), stored);
    }

    void lastUpdateKeptAcrossZonesAndChangeHours_data()
    {
        QTest::addColumn<QString>("writer");      // the time zone of the install
        QTest::addColumn<QString>("reader");      // the time zone of the later starts
        QTest::addColumn<QDateTime>("installed"); // the server's date of the install
        QTest::addColumn<int>("newerBy");         // seconds: a newer update, offered
        QTest::addColumn<bool>("textAlone");      // the local text only, as an earlier client left it
        const QString warsaw = QStringLiteral("Europe/Warsaw");
        const QString utc = QStringLiteral("UTC");
        // A plain moment away from any clock change.
        const QDateTime march(QDate(2026, 3, 14), QTime(5, 6, 7), Qt::UTC);
        // 02:30 summer time, the first of the two that 25 October shows.
        const QDateTime autumn(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
        // 01:59:59, the last second before the spring change to 03:00.
        const QDateTime spring(QDate(2026, 3, 29), QTime(0, 59, 59), Qt::UTC);
        // Rows pair an install zone with a later zone, a server date and how much newer the later
        // update is, from 1 s to an hour.
        QTest::newRow("UTC, then Europe/Warsaw") << utc << warsaw << march << 1 << false;
        QTest::newRow("Europe/Warsaw, then UTC") << warsaw << utc << march << 1800 << false;
        QTest::newRow("autumn hour, 45 minutes newer") << warsaw << warsaw << autumn << 2700 << false;
        QTest::newRow("autumn hour, an hour newer") << warsaw << warsaw << autumn << 3600 << false;
        QTest::newRow("autumn hour, the second 02:30") << warsaw << warsaw << autumn.addSecs(3600) << 1 << false;
        QTest::newRow("spring change") << warsaw << warsaw << spring << 1 << false;
        // The text names both 02:30s: the first is taken, so no newer update is missed.
        QTest::newRow("autumn hour, the text alone, 45 minutes newer") << warsaw << warsaw << autumn << 2700 << true;
    }

    // Installed in one time zone, the server's date is the same moment in
    // another and in the hour the autumn change repeats: not offered again,
    // while a newer update is.
    void lastUpdateKeptAcrossZonesAndChangeHours()
    {
        QFETCH(QString, writer);
        QFETCH(QString, reader);
        QFETCH(QDateTime, installed);
        QFETCH(int, newerBy);
        QFETCH(bool, textAlone);
        if (!FService)
            QSKIP("the update service runs only as root");
        // Polish settings fix the text format, e.g. "25.10.2026 02:30:00".
        const ScopedRegionalSettings polish(RegionalSettings::FromLocale(QLocale(QStringLiteral("pl_PL"))));
        QTemporaryDir site;
        PublishVersionTwo(site.path());
        // One server for the whole test; SetDate changes the date it sends between runs.
        TDatedSite server(site.path());
        server.SetDate(installed);
        WriteConfig(server.Url(), MainExe());
        {
            // The install happens in the writer's zone only.
            const TScopedTimeZone zone(writer);
            TRecordingUi ui;
            QCOMPARE(RunJob(ui), QString());
            QCOMPARE(ui.Questions.size(), 1);
            QCOMPARE(ui.WindowErrors, QStringList());
            QCOMPARE(ReadFileBytes(Program() + "data/new.txt"), QByteArray("new"));
            // The text of the install's own zone, as every other reader knows it.
            QCOMPARE(LastUpdate(), LocaleText(installed));
            // Both autumn rows read 02:30 in Warsaw: 00:30 UTC in summer time (UTC+2) and 01:30
            // UTC in winter time (UTC+1).
            if (installed.date() == QDate(2026, 10, 25))
                QCOMPARE(LastUpdate(), QStringLiteral("25.10.2026 02:30:00"));
        }
        const QString stored = LastUpdate();
        if (textAlone)
            IniFile(Config()).DeleteKey("UPDATE", "Last-update-UTC");

        // Every later start, including the real client's, runs in the reader's zone.
        const TScopedTimeZone zone(reader);
        // Two starts, so a first start that changed the stored date would show up on the second.
        for (int start = 1; start <= 2; ++start) {
            TRecordingUi again;
            QCOMPARE(RunJob(again), QString());
            QVERIFY2(again.Questions.isEmpty(), qPrintable(QStringLiteral("start %1, \"%2\"").arg(start).arg(stored)));
            QCOMPARE(again.Windows, 0);
        }
        if (writer != reader) {
            // The real program in the reader's zone only starts the main program.
            ExpectTheRealClientOnlyStarts({{"TZ", reader}}, "v2\n");
            if (QTest::currentTestFailed())
                return;
        }

        // A newer update is offered (and declined) at every start.
        server.SetDate(installed.addSecs(newerBy));
        for (int start = 1; start <= 2; ++start) {
            TRecordingUi offered;
            offered.Answer = false;
            // Declined at each start, so the stored text stays.
            QCOMPARE(RunJob(offered), QString());
            QVERIFY2(offered.Questions.size() == 1,
                     qPrintable(QStringLiteral("start %1, \"%2\"").arg(start).arg(stored)));
        }
        QCOMPARE(LastUpdate(), stored);
    }

    void momentServesBesideItsText_data()
    {
        QTest::addColumn<QString>("text"); // "Last-update" beside the moment of the server's date
        QTest::addColumn<bool>("offered");
        const QDateTime date(QDate(2026, 3, 14), QTime(5, 6, 7), Qt::UTC);
        // The same moment as local text, with the UTC moment beside it: not offered.
        QTest::newRow("the text of the same moment") << LocaleText(date) << false;
        // 05:06:07 UTC plus 14 hours is 19:06:07 the same day: still the same moment, so not
        // offered.
        QTest::newRow("the text of the same moment in UTC+14") << "14.03.2026 19:06:07" << false;
        QTest::newRow("a text no language reads") << "abc" << false;
        // Changed by hand: the text decides, as without the moment.
        QTest::newRow("no text: the program file's date") << QString() << true;
        // A week back is older than the server's date, so the update is offered.
        QTest::newRow("a text set a week back") << LocaleText(date.addDays(-7)) << true;
    }

    void momentServesBesideItsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, offered);
        const auto service = AcceptingService();
        QVERIFY(service->Listening);
        const QDateTime date(QDate(2026, 3, 14), QTime(5, 6, 7), Qt::UTC);
        HttpFixtureServer server([&](const FixtureRequest&) {
            FixtureReply reply;
            reply.Header("Last-Modified", HttpDate(date).toUtf8());
            return reply;
        });
        // The unreadable text is expected to leave a warning.
        if (text == "abc")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a date-time"));
        WriteConfig(server.Url("/app.7z"), MainExe(), text);
        // The moment equals the server's date to the millisecond; only the text varies between
        // rows.
        IniFile(Config()).WriteString("UPDATE", "Last-update-UTC", "2026-03-14T05:06:07.000Z");
        TRecordingUi ui;
        // Declined, so only the number of questions is counted.
        ui.Answer = false;
        QCOMPARE(RunJob(ui), QString());
        QCOMPARE(ui.Questions.size(), offered ? 1 : 0);
    }

    void refusedAsNotNewerIsNotOfferedAgain_data()
    {
        QTest::addColumn<bool>("byService"); // else by the download window's check
        QTest::newRow("refused by the download window") << false;
        QTest::newRow("refused by the service") << true;
    }

    // An earlier client's local text, written in UTC and read in Warsaw, makes
    // the installed archive look newer: it is refused as not newer once, and
    // its date is then dealt with.
    void refusedAsNotNewerIsNotOfferedAgain()
    {
        QFETCH(bool, byService);
        if (!FService)
            QSKIP("the update service runs only as root");
        QTemporaryDir site;
        PublishVersionTwo(site.path());
        TDatedSite server(site.path());
        const QDateTime date(QDate(2026, 3, 14), QTime(5, 6, 7), Qt::UTC);
        // One date for the install and for the checks that follow.
        server.SetDate(date);
        WriteConfig(server.Url(), MainExe());
        {
            // The install runs in UTC, so the text stored is "14.03.2026 05:06:07".
            const TScopedTimeZone zone(QStringLiteral("UTC"));
            TRecordingUi ui;
            QCOMPARE(RunJob(ui), QString());
            QCOMPARE(ReadFileBytes(Program() + "data/new.txt"), QByteArray("new"));
        }
        // Without the moment only the text remains.
        IniFile(Config()).DeleteKey("UPDATE", "Last-update-UTC");
        if (byService)
            IniFile(Config()).DeleteKey("UPDATE", "Last-release");

        // In Warsaw (UTC+1 in March) the text reads as 04:06:07 UTC, an hour before the server's
        // date, so the installed archive looks newer and is offered.
        const TScopedTimeZone zone(QStringLiteral("Europe/Warsaw"));
        const QString notNewer = QStringLiteral("Aktualizacja nie jest nowsza od zainstalowanej wersji.");
        TRecordingUi refused;
        const QString error = RunJob(refused);
        QCOMPARE(refused.Questions.size(), 1);
        QCOMPARE(refused.Windows, 1);
        if (byService) {
            QCOMPARE(error, notNewer);
            QCOMPARE(refused.WindowErrors, QStringList());
        } else {
            QCOMPARE(error, QString());
            // The window reports the refusal itself and the job raises nothing.
            QCOMPARE(refused.WindowErrors, QStringList(QStringLiteral("Aktualizacja została odrzucona: ") + notNewer));
        }
        // After the refusal the date is stamped as Warsaw text of the server's moment, "14.03.2026
        // 06:06:07".
        QCOMPARE(LastUpdate(), LocaleText(date));
        for (int start = 1; start <= 2; ++start) {
            TRecordingUi again;
            QCOMPARE(RunJob(again), QString());
            // Neither of two later starts asks again.
            QVERIFY2(again.Questions.isEmpty(), qPrintable(QStringLiteral("start %1").arg(start)));
        }
        // A later server date is offered again.
        server.SetDate(date.addSecs(1));
        TRecordingUi later;
        later.Answer = false;
        QCOMPARE(RunJob(later), QString());
        QCOMPARE(later.Questions.size(), 1);
    }

    void switchInAnotherCaseIsAnApplicationName()
    {
        if (!FService)
            QSKIP("the update service runs only as root");
        // "-CONFIG" names an application; its update check fails quietly
        // and its main program is started.
        const QString config = Config(QStringLiteral("-CONFIG"));
        // The config folder is named after the switch, as for any application.
        QDir().mkpath(QFileInfo(config).path());
        IniFile ini(config);
        // A loopback port with nothing listening, so the date check fails.
        ini.WriteString("UPDATE", "URL", QStringLiteral("http://127.0.0.1:%1/app.7z").arg(FreeLoopbackPort()));
        ini.WriteString("UPDATE", "MainEXE", MainExe());
        QFile::remove(R + "/started");
        QProcess client;
        DieWithParent(client);
        // The switch comes first, the real name second.
        client.start(QStringLiteral(VORQ_CLIENT_EXE), {QStringLiteral("-CONFIG"), kApp});
        QVERIFY(client.waitForFinished(30000));
        QCOMPARE(client.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(R + "/started"), 10000);
        // Still version one: no update was installed.
        QCOMPARE(ReadFileBytes(R + "/started"), QByteArray("v1\n"));
    }
};

// QTEST_MAIN builds the application object and runs every private slot; the moc include is needed
// because the class with Q_OBJECT sits in this .cpp file.
QTEST_MAIN(JobTest)
#include "job_test.moc"
