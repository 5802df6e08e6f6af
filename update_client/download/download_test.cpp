/*
 * Tests the download thread against a scripted HTTP server, the download window with scripted or
 * real prompts, the unpacker's reuse of the download's digest, and the archive password setting.
 * Thread reports reach a TReceiver through queued connections, so each test polls with QTRY until
 * the last report is done or failed, then checks counts, tags and files. Window tests drive clicks
 * from single-shot timers inside exec and bound every wait with a timeout. initTestCase points
 * TMPDIR and the key store directory into temporary folders, and cleanupTestCase checks that no
 * download thread is still running.
 */
#include "archive_password.h"
#include "download_thread.h"
#include "fixed_layout_check.h"
#include "frm_download_update.h"
#include "http_fixture_server.h"
#include "modal_watchdog.h"
#include "polish_ui.h"
#include "registry_hive.h"
#include "sha256_digest.h"
#include "test_environment.h"
#include "update_client_routines.h"
#include "update_fixtures.h"
#include "update_unpacker.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace vorq;
using vorq::test::FixturePayload;
using vorq::test::FixtureReply;
using vorq::test::FixtureRequest;
using vorq::test::HttpFixtureServer;

namespace {

const QString kApp = QStringLiteral("DemoApp");
// This matches the built-in archive password, so archives packed with it unpack whenever no
// setting overrides it.
const QString kPassword = QStringLiteral("Tiva1987Melnor");

// TReceiver stores these as int in Messages, and the tests compare them back through int(...).
enum TReport { DownloadBegin, DownloadProgress, DownloadEnd, DownloadDone, DownloadFailed };

// Records what a download thread reports, as a window takes it: queued.
class TReceiver : public QObject {
public:
    void Listen(TIndyInAThread& thread)
    {
        // With queued connections the thread's signals are delivered on the receiver's thread, so
        // the lists change only while the test's event loop runs; this is why the tests poll
        // Finished with QTRY.
        const auto queued = Qt::QueuedConnection;
        connect(
            &thread, &TIndyInAThread::DownloadBegin, this, [this](int tag, qint64 n) { Add(DownloadBegin, tag, n); },
            queued);
        connect(
            &thread, &TIndyInAThread::DownloadProgress, this,
            [this](int tag, qint64 n) { Add(DownloadProgress, tag, n); }, queued);
        connect(
            &thread, &TIndyInAThread::DownloadEnd, this, [this](int tag) { Add(DownloadEnd, tag, 0); }, queued);
        connect(
            &thread, &TIndyInAThread::DownloadDone, this,
            [this](int tag, qint64 size, const QByteArray& sha256) {
                // This keeps the size and hash exactly as the thread sent them, for the tests to
                // compare with TSha256::Of or to hand to the unpacker.
                Digest = TFileDigest{size, sha256};
                Add(DownloadDone, tag, 0);
            },
            queued);
        connect(
            &thread, &TIndyInAThread::DownloadFailed, this,
            [this](int tag, const QString& cause) {
                Causes.append(cause);
                Add(DownloadFailed, tag, 0);
            },
            queued);
    }
    bool Finished() const
    {
        // A download's last report is either done or failed; any other last entry means the
        // download is still running or its queued reports have not all arrived.
        return !Messages.isEmpty() &&
            (Messages.last().first == DownloadDone || Messages.last().first == DownloadFailed);
    }
    int Count(int message) const
    {
        int n = 0;
        for (const auto& m : Messages)
            n += m.first == message;
        return n;
    }
    qint64 Last(int message) const
    {
        // The list is searched from the end, so the value returned is that of the latest report of
        // this kind.
        for (int i = int(Messages.size()) - 1; i >= 0; --i)
            if (Messages[i].first == message)
                return Messages[i].second;
        // -12345 means there is no such report; no count or length in these tests takes that
        // value.
        return -12345;
    }
    QList<QPair<int, qint64>> Messages;
    QList<int> Tags;
    QStringList Causes;
    std::optional<TFileDigest> Digest; // of the done report

private:
    void Add(TReport report, int tag, qint64 value)
    {
        Messages.append({report, value});
        // Tags runs parallel to Messages, index for index, so a test can check that every report
        // carried its download's tag.
        Tags.append(tag);
    }
};

// Starts a download that reports to receiver.
std::unique_ptr<TIndyInAThread> StartDownload(const QString& url, const QString& file, int tag, TReceiver& receiver)
{
    auto thread = std::make_unique<TIndyInAThread>(url, file, tag);
    // Listen comes before Start, so reports emitted as soon as the thread runs are not lost.
    receiver.Listen(*thread);
    thread->Start();
    return thread;
}

// Replaces the message boxes. It records error texts, counts cancel questions and answers them
// with CancelAnswer, and runs hooks so a test can act while a prompt would be open.
class TScriptedPrompts : public TDownloadPrompts {
public:
    void ShowError(QWidget*, const QString& text) override
    {
        Errors.append(text);
        if (OnError)
            OnError();
    }
    bool ConfirmCancel(QWidget*) override
    {
        ++CancelAsked;
        if (OnConfirm)
            OnConfirm();
        // CancelAnswer is read after OnConfirm runs, so a hook may change the answer.
        return CancelAnswer;
    }
    QStringList Errors;
    std::function<void()> OnError;
    std::function<void()> OnConfirm; // while the question is open
    bool CancelAnswer = false;
    int CancelAsked = 0;
};

QStringList Tree(const QString& folder)
{
    QStringList names;
    // Hidden entries and subfolders are included, and the result is sorted, so two snapshots
    // compare equal only when nothing was added or left behind.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// The warnings logged in its scope, from any thread, each as "category: text".
class TCapturedWarnings {
public:
    // Active is set only after the handler is installed; until then Handle sees null and drops the
    // message.
    TCapturedWarnings() : FPrevious(qInstallMessageHandler(&Handle)) { Active = this; }
    ~TCapturedWarnings()
    {
        // The previous handler is restored first and Active is cleared after it, so later warnings
        // go back to the normal output.
        qInstallMessageHandler(FPrevious);
        Active = nullptr;
    }
    TCapturedWarnings(const TCapturedWarnings&) = delete;
    TCapturedWarnings& operator=(const TCapturedWarnings&) = delete;
    QStringList All() const
    {
        const std::lock_guard lock(FMutex);
        return FLines;
    }
    // The lines of the download's category.
    QStringList Download() const
    {
        const std::lock_guard lock(FMutex);
        // Filters on the category prefix that Handle puts in front of each line.
        return FLines.filter(QRegularExpression(QStringLiteral("^vorq\\.download: ")));
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        TCapturedWarnings* const active = Active;
        // Only warnings are kept, and none is passed to the previous handler, so captured warnings
        // stay out of the test log.
        if (type != QtWarningMsg || !active)
            return;
        const std::lock_guard lock(active->FMutex);
        // The mutex guards the list because download threads log at the same time as the test
        // thread reads it.
        active->FLines << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    }
    // Active is atomic because Handle runs on whichever thread logs, download threads included.
    static inline std::atomic<TCapturedWarnings*> Active = nullptr;
    QtMessageHandler FPrevious;
    mutable std::mutex FMutex;
    QStringList FLines;
};

} // namespace

class DownloadTest : public QObject {
    Q_OBJECT

private:
    // Every variable the tests set comes back as it was.
    const vorq::test::ScopedEnv FTmpEnv{"TMPDIR"};
    const vorq::test::ScopedEnv FRegistryEnv{"VORQ_REGISTRY_DIR"};
    // TMPDIR points here, so every temporary file or folder the code under test makes lands inside
    // it.
    QTemporaryDir FTemp;
    // The key store file lives in this folder, through VORQ_REGISTRY_DIR.
    QTemporaryDir FRegistry;
    // This folder holds the download targets of the thread tests.
    QTemporaryDir FWork;

    // A per-user folder below the test TMPDIR, named after the uid; the window's unpack folders
    // are expected inside it.
    QString PrivateTemp() const { return FTemp.path() + QStringLiteral("/vorq-") + QString::number(::getuid()); }

    // The key store's file made unreadable for the scope of the guard: a
    // folder in its place, or a file above the ini cap that holds password.
    static auto UnreadableKeyStore(const QString& store, const QString& password)
    {
        const QString hive = RegistryHive::LocalMachineFile();
        // Any existing store is removed first, so that only the chosen unreadable form is present.
        QFile::remove(hive);
        if (store == "folder") {
            QDir().mkpath(hive);
        } else {
            // The store holds a valid section with the password and is then padded with lines of
            // about 100 bytes until it passes 5 MiB; the tests expect the reader to refuse it as
            // too large, so the password is never read.
            QByteArray text = "[Software\\VORQ\\VorqUpdateClient]\nArchivePassword=" + password.toUtf8() + "\n[Pad]\n";
            while (text.size() < 5 * 1024 * 1024)
                text += "Line=" + QByteArray(100, 'x') + '\n';
            vorq::test::WriteFileBytes(hive, text);
        }
        // The guard deletes the store in either form, folder or file, when it leaves scope, so
        // later tests start with no store.
        return qScopeGuard([hive] {
            QDir(hive).removeRecursively();
            QFile::remove(hive);
        });
    }

private slots:
    void initTestCase()
    {
        // These are set before any test runs, so temporary paths and the key store of the code
        // under test always point into the test's own folders.
        qputenv("TMPDIR", FTemp.path().toUtf8());
        qputenv("VORQ_REGISTRY_DIR", FRegistry.path().toUtf8());
    }

    // Every test must have joined its download threads; a nonzero count means a thread outlived
    // its test.
    void cleanupTestCase() { QCOMPARE(TIndyInAThread::RunningCount(), 0); }

    void threadAgainstServerAnswers_data()
    {
        // Columns: the fixture path, bytes already on disk before the download, whether it ends
        // done, the length the begin report must carry, and the file's size afterwards.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("existing");
        QTest::addColumn<bool>("done");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("fileSize");
        QTest::newRow("200") << "/plain" << 0 << true << qint64(200000) << 200000;
        QTest::newRow("404") << "/404" << 0 << false << qint64(0) << 0;
        QTest::newRow("500") << "/500" << 0 << false << qint64(0) << 0;
        // With no Content-Length the begin report carries -1, yet the whole body is still written.
        QTest::newRow("no length") << "/nolength" << 0 << true << qint64(-1) << 200000;
        QTest::newRow("slow trickle") << "/trickle" << 0 << true << qint64(200000) << 200000;
        // The connection closes after 5000 bytes: the download fails after announcing 200000, and
        // the partial file stays.
        QTest::newRow("dropped") << "/drop" << 0 << false << qint64(200000) << 5000;
        // A redirect is not followed; the download fails and leaves an empty file behind.
        QTest::newRow("redirect") << "/redirect" << 0 << false << qint64(0) << 0;
        // With 1000 bytes on disk the range request gets 206 and the rest of the body, so begin
        // announces 200000 - 1000 = 199000 while the file ends whole.
        QTest::newRow("resumed by 206") << "/range" << 1000 << true << qint64(199000) << 200000;
        // The server ignores the range and sends all 200000 bytes; the file still holds the body
        // only once.
        QTest::newRow("200 to a range request") << "/plain" << 1000 << true << qint64(200000) << 200000;
        // Announced beyond 32 bits, closed early: the counts arrive whole.
        QTest::newRow("over 2 GiB announced") << "/huge" << 0 << false << qint64(3221225472) << 200000;
    }

    void threadAgainstServerAnswers()
    {
        QFETCH(QString, path);
        QFETCH(int, existing);
        QFETCH(bool, done);
        QFETCH(qint64, expected);
        QFETCH(int, fileSize);
        const QByteArray body = FixturePayload(200000);
        // For /huge, SendLength is switched off and a hand-set Content-Length of 3 GiB is sent
        // with only 200000 bytes of body, so the connection ends early.
        HttpFixtureServer server([&](const FixtureRequest& request) {
            if (request.Path != "/huge")
                return vorq::test::PlannedReply(request, body);
            FixtureReply reply;
            reply.SendLength = false;
            reply.Header("Content-Length", QByteArray::number(expected));
            reply.Body = body;
            return reply;
        });
        const QString file =
            FWork.filePath(QStringLiteral("dl/%1.tmp").arg(QString(QTest::currentDataTag()).replace(' ', '_')));
        QFile::remove(file);
        if (existing > 0)
            vorq::test::WriteFileBytes(file, body.left(existing));
        TReceiver receiver;
        const auto thread = StartDownload(server.Url(path), file, 77, receiver);
        // First the last queued report, then the thread's exit, so RunningCount reads zero once
        // wait returns.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.Finished(), 20000);
        QVERIFY(thread->wait(10000));
        QCOMPARE(TIndyInAThread::RunningCount(), 0);

        QCOMPARE(receiver.Messages.last().first, int(done ? DownloadDone : DownloadFailed));
        for (const int tag : receiver.Tags)
            QCOMPARE(tag, 77);
        if (done) {
            QCOMPARE(receiver.Count(DownloadBegin), 1);
            QCOMPARE(receiver.Last(DownloadBegin), expected);
            // Progress counts only the bytes of this transfer: for /range the 1000 already on disk
            // are left out, 200000 - 1000 = 199000; for a 200 answer to a range request it counts
            // all 200000.
            QCOMPARE(receiver.Last(DownloadProgress), qint64(fileSize - (path == "/range" ? existing : 0)));
            QCOMPARE(receiver.Count(DownloadEnd), 1);
            QCOMPARE(vorq::test::ReadFileBytes(file), body);
            // Taken while the bytes arrived, the resumed start included.
            QVERIFY(receiver.Digest);
            // The digest covers the whole file, the 1000 resumed bytes included, not just what
            // arrived in this transfer.
            QCOMPARE(receiver.Digest->Size, qint64(body.size()));
            QCOMPARE(receiver.Digest->Sha256, TSha256::Of(body));
            if (path == "/trickle")
                QVERIFY(receiver.Count(DownloadProgress) >= 4);
        }
        if (path == "/huge") {
            QCOMPARE(receiver.Last(DownloadBegin), expected);
            // 3221225472 needs more than 32 bits and 200000 is the count actually received; both
            // must arrive unchanged as qint64.
            QCOMPARE(receiver.Last(DownloadProgress), qint64(fileSize));
        }
        // What was written stays after a failure.
        QVERIFY(QFile::exists(file));
        // Even after a failure the file's size is what was written: 5000 for /drop and 0 for the
        // error answers.
        QCOMPARE(QFileInfo(file).size(), qint64(fileSize));
        if (existing > 0)
            QCOMPARE(server.Requests().first().Headers.value("range"), QByteArray("bytes=1000-"));
    }

    void archiveDigestComesWithTheDownload_data()
    {
        // Rows: a matching digest is used as given, none or one whose size differs from the file
        // makes the unpacker hash again, and a wrong hash of the right size is taken as given, so
        // the signature check fails.
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the download's") << "download" << true;
        QTest::newRow("none: hashed afresh") << "none" << true;
        QTest::newRow("a wrong one is believed") << "wrong" << false;
        QTest::newRow("of another size: hashed afresh") << "othersize" << true;
    }

    void archiveDigestComesWithTheDownload()
    {
        QFETCH(QString, digest);
        QFETCH(bool, accepted);
        using namespace vorq::test;
        QTemporaryDir site;
        // One file is packed with kPassword, published as a release of kApp a minute ago, and
        // served from the site folder by request path.
        WriteTree(site.filePath("tree"), {{"prog", "version 2"}});
        const QString archive = site.filePath("app.7z");
        MakeSevenZip(site.filePath("tree"), archive, kPassword);
        TPublisher publisher;
        publisher.Publish(kApp, QDateTime::currentDateTimeUtc().addSecs(-60), archive, site.filePath("tree"));
        HttpFixtureServer server([&](const FixtureRequest& request) {
            FixtureReply reply;
            reply.Body = ReadFileBytes(site.filePath(QString::fromUtf8(request.Path.mid(1))));
            return reply;
        });
        const QString file = FWork.filePath(QStringLiteral("digest-%1.tmp").arg(digest));
        QFile::remove(file);
        TReceiver receiver;
        const auto thread = StartDownload(server.Url("/app.7z"), file, 1, receiver);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.Finished(), 20000);
        QVERIFY(receiver.Digest);
        // The thread's digest equals a hash of the source archive, so it can stand for the
        // downloaded file.
        QCOMPARE(receiver.Digest->Sha256, TSha256::Of(ReadFileBytes(archive)));

        TUpdateUnpackJob job;
        job.ArchiveFile = file;
        if (digest == "download")
            job.ArchiveDigest = receiver.Digest;
        if (digest == "wrong")
            job.ArchiveDigest = TFileDigest{receiver.Digest->Size, TSha256::Of("other")};
        // The size is one byte larger than the file, so the digest is set aside whatever hash it
        // carries.
        if (digest == "othersize")
            job.ArchiveDigest = TFileDigest{receiver.Digest->Size + 1, TSha256::Of("other")};
        job.ArchiveUrl = server.Url("/app.7z");
        job.AppName = kApp;
        job.Password = kPassword;
        QTemporaryDir folder;
        job.Folder = folder.path();
        TUpdateUnpacker unpacker(job);
        unpacker.SetTrustedKeys(publisher.Trusted());
        QString error;
        try {
            unpacker.Run();
        } catch (const EVorqError& e) {
            error = e.Message();
        }
        // An empty error means the unpacker accepted the archive.
        QCOMPARE(error.isEmpty(), accepted);
        if (!accepted)
            QVERIFY2(error.contains("nie zgadza się z podpisem"), qPrintable(error));
        // The signature file is removed by hand after the unpack.
        QFile::remove(TUpdateUnpacker::SignatureFileOf(folder.path()));
    }

    void failureOfNoKnownKindNamesACause()
    {
        // Something that is no exception class, thrown on the thread (by a
        // listener here), fails the download with a cause: only a cancel
        // reports none.
        struct TNoExceptionClass {};
        HttpFixtureServer server(
            [](const FixtureRequest& request) { return vorq::test::PlannedReply(request, FixturePayload(1000)); });
        const QString file = FWork.filePath(QStringLiteral("foreign.tmp"));
        TReceiver receiver;
        // The thread is built by hand here, so the throwing listener can be connected before
        // Start.
        auto thread = std::make_unique<TIndyInAThread>(server.Url("/plain"), file, 8);
        receiver.Listen(*thread);
        // A direct connection makes the throw happen on the download thread itself, inside its
        // emit of the begin signal.
        connect(
            thread.get(), &TIndyInAThread::DownloadBegin, thread.get(), [](int, qint64) { throw TNoExceptionClass{}; },
            Qt::DirectConnection);
        QStringList lines;
        {
            // Capture spans the start and the join, so the thread's warning is recorded before the
            // scope ends.
            const TCapturedWarnings warnings;
            thread->Start();
            QVERIFY(thread->wait(20000));
            lines = warnings.Download();
        }
        // The failure report is queued and arrives only once this loop runs, after the thread has
        // already exited.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.Finished(), 10000);
        QCOMPARE(receiver.Messages.last().first, int(DownloadFailed));
        QCOMPARE(receiver.Causes, QStringList{QStringLiteral("Nieznany błąd pobierania.")});
        // Exactly one warning line, naming the target file and the fallback cause.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("vorq.download: download to \"") + file +
                                          QStringLiteral("\" failed: \"Nieznany błąd pobierania.\"")),
                 qPrintable(lines.first()));
    }

    void threadOutlivesItsWindow()
    {
        // The body is 300000 bytes, sent 30000 every 10 ms, so the first download is still running
        // when its receiver is destroyed.
        HttpFixtureServer server([](const FixtureRequest&) {
            FixtureReply reply;
            reply.Body = QByteArray(300000, 'x');
            reply.TrickleChunk = 30000;
            reply.TrickleDelayMs = 10;
            return reply;
        });
        std::unique_ptr<TIndyInAThread> orphan;
        {
            TReceiver gone;
            // The receiver is destroyed at the closing brace while its download runs; its queued
            // connections go with it.
            orphan = StartDownload(server.Url("/a"), FWork.filePath("gone.tmp"), 0, gone);
        }
        bool completed = false;
        TReceiver later;
        const auto thread = StartDownload(server.Url("/b"), FWork.filePath("later.tmp"), 0, later);
        // QThread's finished signal comes once the thread's run returns, after its last report.
        connect(thread.get(), &QThread::finished, this, [&completed] { completed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later.Finished(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(completed, 10000);
        // The orphan was never waited on before; it must still finish and write all 300000 bytes.
        QVERIFY(orphan->wait(20000));
        QCOMPARE(TIndyInAThread::RunningCount(), 0);
        QCOMPARE(QFileInfo(FWork.filePath("gone.tmp")).size(), qint64(300000));
    }

    void cancelStopsThatDownloadAlone()
    {
        // Each download is 1000000 bytes, sent 10000 every 20 ms, slow enough to be cancelled
        // midway.
        HttpFixtureServer server([](const FixtureRequest&) {
            FixtureReply reply;
            reply.Body = QByteArray(1000000, 'x');
            reply.TrickleChunk = 10000;
            reply.TrickleDelayMs = 20;
            return reply;
        });
        TReceiver cancelledReceiver;
        TReceiver keptReceiver;
        const auto cancelled = StartDownload(server.Url("/a"), FWork.filePath("cancelled.tmp"), 5, cancelledReceiver);
        const auto kept = StartDownload(server.Url("/b"), FWork.filePath("kept.tmp"), 6, keptReceiver);
        // The cancel comes only after some bytes have arrived, so it interrupts a running
        // transfer.
        QTRY_VERIFY_WITH_TIMEOUT(cancelledReceiver.Count(DownloadProgress) > 0, 20000);
        // CancelAndWait returns only once the thread has finished.
        cancelled->CancelAndWait();
        QVERIFY(cancelled->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(cancelledReceiver.Finished(), 10000);
        QCOMPARE(cancelledReceiver.Messages.last().first, int(DownloadFailed));
        // A cancel fails with an empty cause, unlike every other failure.
        QCOMPARE(cancelledReceiver.Causes, QStringList{QString()});
        QVERIFY(QFileInfo(FWork.filePath("cancelled.tmp")).size() < 1000000);
        QCOMPARE(cancelledReceiver.Count(DownloadDone), 0);

        // The second download, on its own thread, is untouched by the cancel and completes in
        // full.
        QTRY_VERIFY_WITH_TIMEOUT(keptReceiver.Finished(), 20000);
        QCOMPARE(keptReceiver.Messages.last().first, int(DownloadDone));
        QVERIFY(kept->wait(10000));
        QCOMPARE(QFileInfo(FWork.filePath("kept.tmp")).size(), qint64(1000000));
        QCOMPARE(TIndyInAThread::RunningCount(), 0);
    }

    void windowClosedDuringTheDownloadJoinsItsThread_data()
    {
        QTest::addColumn<bool>("cancelButton");
        QTest::newRow("cancel confirmed") << true;
        QTest::newRow("window destroyed") << false;
    }

    void windowClosedDuringTheDownloadJoinsItsThread()
    {
        // The thread must be joined before the window is gone, whether it is stopped by a
        // confirmed cancel or by destroying the window.
        QFETCH(bool, cancelButton);
        HttpFixtureServer server([](const FixtureRequest&) {
            FixtureReply reply;
            reply.Body = QByteArray(2000000, 'x');
            reply.TrickleChunk = 10000;
            reply.TrickleDelayMs = 20;
            return reply;
        });
        TScriptedPrompts prompts;
        // With CancelAnswer true every cancel click is confirmed, with no box shown.
        prompts.CancelAnswer = true;
        auto window = std::make_unique<TFrmDownloadUpdate>(&prompts);
        window->CreateThread(server.Url("/app.7z"));
        const TIndyInAThread* thread = window->DownloadThread();
        QVERIFY(thread);
        QTRY_VERIFY_WITH_TIMEOUT(window->BarPosition() > 0, 20000);
        QVERIFY(thread->isRunning());
        if (cancelButton) {
            int result = -1;
            // The click is queued, so it runs once exec's event loop is up.
            QTimer::singleShot(0, window.get(), [&] { window->Button1->click(); });
            const vorq::test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); }, 10000);
            result = window->exec();
            QCOMPARE(result, int(TFrmDownloadUpdate::mrAbort));
            // Stopped and joined while the window lives; its failure report is not shown.
            QVERIFY(thread->isFinished());
            QCOMPARE(TIndyInAThread::RunningCount(), 0);
            // Whatever the joined thread reported is queued by now.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(prompts.Errors, QStringList());
        }
        const QString file = window->TempFile();
        QVERIFY(!file.isEmpty());
        // Destroying the window joins its thread and removes the partial file.
        window.reset();
        QCOMPARE(TIndyInAThread::RunningCount(), 0);
        QVERIFY(!QFile::exists(file)); // the partly written archive goes with the road
    }

    void windowShowsProgressSpeedAndTime()
    {
        TScriptedPrompts prompts;
        TFrmDownloadUpdate window(&prompts);
        QCOMPARE(window.size(), QSize(435, 162));
        QCOMPARE(window.lblTitle->text(), QStringLiteral("Trwa aktualizacja programu"));
        QCOMPARE(window.Label1->text(), QStringLiteral("Pozostały czas:"));
        QCOMPARE(window.Label2->text(), QStringLiteral("Prędkość pobierania:"));
        QCOMPARE(window.Button1->text(), QStringLiteral("Anuluj"));
        QVERIFY(window.Timer->isActive());
        QCOMPARE(window.Timer->interval(), 1000);

        // Before any data arrives the speed reads zero bytes a second and no time left is shown.
        window.TimerTimer();
        QCOMPARE(window.lblSpeed->text(), QStringLiteral("0 B/s"));
        QCOMPARE(window.lblEstimated->text(), QString());

        window.OnDownloadBegin(3 * 1048576);
        QCOMPARE(window.lblTitle->text(), QStringLiteral("Trwa pobieranie aktualizacji..."));
        QCOMPARE(window.BarMaximum(), 3 * 1048576);
        window.OnDownloadProgress(1536);
        // Progress is given as 1536 and then 1048576 bytes of a 3 MiB download.
        window.OnDownloadProgress(1048576);
        // The title lags one message behind the bar.
        QCOMPARE(window.lblTitle->text(),
                 QStringLiteral("Trwa pobieranie aktualizacji... (") + FormatByteSize(1, 1536) + QStringLiteral(" z ") +
                     FormatByteSize(1, 3 * 1048576) + QStringLiteral(")"));
        QCOMPARE(window.BarPosition(), 1048576);
        // One tick after 1048576 bytes gives 1 MB/s, and a time left counted in seconds.
        window.TimerTimer();
        QCOMPARE(window.lblSpeed->text(), QStringLiteral("1 MB/s"));
        QVERIFY(window.lblEstimated->text().contains(QStringLiteral("sekund")));
        // A tick with no new bytes shows zero again, so the speed is measured per tick, not
        // averaged.
        window.TimerTimer();
        QCOMPARE(window.lblSpeed->text(), QStringLiteral("0 B/s"));

        // Beyond 2 GiB the bar takes larger steps; the texts keep the bytes.
        constexpr qint64 GiB = qint64(1) << 30;
        // 5 GiB is beyond the int range of QProgressBar: BarMaximum and BarPosition keep the
        // qint64 values while the widget gets scaled ones, 4 of 5 giving 0.8.
        window.OnDownloadBegin(5 * GiB);
        window.OnDownloadProgress(3 * GiB);
        window.OnDownloadProgress(4 * GiB);
        QCOMPARE(window.BarMaximum(), 5 * GiB);
        QCOMPARE(window.BarPosition(), 4 * GiB);
        QVERIFY(window.ProgressBar->maximum() > 0);
        QCOMPARE(double(window.ProgressBar->value()) / window.ProgressBar->maximum(), 0.8);
        QCOMPARE(window.lblTitle->text(),
                 QStringLiteral("Trwa pobieranie aktualizacji... (") + FormatByteSize(1, 3 * GiB) +
                     QStringLiteral(" z ") + FormatByteSize(1, 5 * GiB) + QStringLiteral(")"));
        window.TimerTimer();
        // This tick's speed is 4 GiB minus the 1048576 bytes already counted at an earlier tick.
        QCOMPARE(window.lblSpeed->text(), FormatByteSize(0, 4 * GiB - 1048576) + QStringLiteral("/s"));
        QVERIFY(!window.lblEstimated->text().startsWith(u'-'));

        // Without a length from the server the bar stays empty, not busy.
        window.OnDownloadBegin(-1);
        // An unknown length stays -1 in BarMaximum, and the widget keeps a positive maximum so
        // that it does not switch to a busy bar.
        QCOMPARE(window.BarMaximum(), -1);
        QVERIFY(window.ProgressBar->maximum() > 0);
        QCOMPARE(window.ProgressBar->value(), 0);

        // A failure leaves the window open and the timer running.
        window.OnDownloadFailed();
        // The fixed download failure text, with no cause appended here.
        QCOMPARE(prompts.Errors, QStringList{QStringLiteral("Wystąpił błąd w pobieraniu aktualizacji.")});
        QVERIFY(window.Timer->isActive());
    }

    void captionsAndValuesDoNotOverlap()
    {
        TScriptedPrompts prompts;
        TFrmDownloadUpdate window(&prompts);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The widest texts the labels are expected to take; FixedLayoutProblems then lists the
        // layout problems it finds.
        window.lblTitle->setText(QStringLiteral("Trwa pobieranie aktualizacji... (1023,9 MB z 1023,9 MB)"));
        window.lblEstimated->setText(FormatDuration(3599));
        window.lblSpeed->setText(FormatTransferSpeed(1023 * 1024));
        const QStringList problems = vorq::test::FixedLayoutProblems(&window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        // The values keep the column the captions leave free.
        QCOMPARE(window.lblSpeed->x(), window.lblEstimated->x());
        // The value column starts at 136 or later, past the end of the longer caption's text.
        QVERIFY(window.lblSpeed->x() >= 136);
        QVERIFY(window.Label2->x() + window.Label2->fontMetrics().horizontalAdvance(window.Label2->text()) <
                window.lblSpeed->x());
        QCOMPARE(window.size(), QSize(435, 162));
    }

    void escapeDoesNotCancel()
    {
        TScriptedPrompts prompts;
        prompts.CancelAnswer = true;
        TFrmDownloadUpdate window(&prompts);
        int result = -1;
        // Escape on the window and on the button must neither ask nor close; only the click asks,
        // once, and ends exec with mrAbort.
        QTimer::singleShot(0, &window, [&] {
            QTest::keyClick(&window, Qt::Key_Escape);
            QTest::keyClick(window.Button1, Qt::Key_Escape);
            QCOMPARE(prompts.CancelAsked, 0);
            QVERIFY(window.isVisible());
            window.Button1->click();
        });
        const vorq::test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); }, 10000);
        result = window.exec();
        QCOMPARE(prompts.CancelAsked, 1);
        QCOMPARE(result, int(TFrmDownloadUpdate::mrAbort));
    }

    // The archive is checked and unpacked while the window answers; a cancel
    // then asks nothing (the download is over) and the window closes with OK
    // once the unpacking ends; a cancel question still open from the download
    // is withdrawn then. On the screen's own message boxes.
    void cancelWhileUnpacking_data()
    {
        QTest::addColumn<bool>("askedDuringTheDownload");
        // The server holds the signature, so the click lands after the download, while the
        // unpacker is fetching the signature.
        QTest::newRow("asked while the signature is fetched") << false;
        // The server holds the archive, so the question opens during the download and stays open
        // while the unpacking ends.
        QTest::newRow("question open when the unpacking ends") << true;
    }

    void cancelWhileUnpacking()
    {
        QFETCH(bool, askedDuringTheDownload);
        using namespace vorq::test;
        QTemporaryDir site;
        const QString tree = site.filePath("tree");
        WriteTree(tree, {{"prog", "version 2"}});
        const QString archive = site.filePath("app.7z");
        MakeSevenZip(tree, archive, kPassword);
        vorq::test::TPublisher publisher;
        publisher.Publish(kApp, QDateTime::currentDateTimeUtc().addSecs(-60), archive, tree);

        std::atomic<bool> release{false};
        std::atomic<bool> signatureAsked{false};
        HttpFixtureServer server([&](const FixtureRequest& request) {
            FixtureReply reply;
            const QString file = site.filePath(QString::fromUtf8(request.Path.mid(1)));
            // Held until the test has acted (at most 20 s): the signature
            // alone, or the archive's last bytes.
            if (file.endsWith(".sig"))
                signatureAsked = true;
            // The held request waits at most 400 × 50 ms = 20 s, or until release: the archive
            // when askedDuringTheDownload is set, the signature otherwise.
            if (file.endsWith(".sig") != askedDuringTheDownload)
                for (int i = 0; i < 400 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reply.Body = ReadFileBytes(file);
            return reply;
        });

        // No prompts are passed, so the window shows real message boxes, which the driver finds as
        // the active modal widget.
        TFrmDownloadUpdate window; // the screen's message boxes
        window.SetUpdateIdentity(kApp, QDateTime());
        const TTrustedKeys trusted = publisher.Trusted();
        window.SetUnpackerSetup([&](TUpdateUnpacker& unpacker) { unpacker.SetTrustedKeys(trusted); });
        int questions = 0;
        bool clicked = false;
        QTimer driver;
        // Every 20 ms the driver checks: an open cancel box is marked once and releases the server
        // but is left unanswered; otherwise Cancel is clicked once, in the signature-held case
        // only after the signature was requested.
        connect(&driver, &QTimer::timeout, &window, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (box->text() == QStringLiteral("Przerwać pobieranie aktualizacji?") &&
                    box->property("seen").isNull()) {
                    box->setProperty("seen", true);
                    ++questions;
                    release = true; // the download ends and unpacks under the open question
                }
                return;
            }
            if (clicked || !window.isVisible() || (!askedDuringTheDownload && !signatureAsked))
                return;
            clicked = true;
            // Outside this tick, which a question's own loop would hold up.
            QTimer::singleShot(0, &window, [&] {
                QTest::mouseClick(window.Button1, Qt::LeftButton);
                if (!askedDuringTheDownload)
                    release = true; // the click has been taken while the signature was held
            });
        });
        driver.start(20);
        window.CreateThread(server.Url("/app.7z"));
        int result = 0;
        {
            const vorq::test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); }, 30000);
            result = window.exec();
            QVERIFY(!watchdog.Fired());
        }
        driver.stop();
        // This lets any held reply go, so the server and the threads can finish after exec
        // returns.
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(TIndyInAThread::RunningCount(), 0, 10000);
        QVERIFY(clicked);
        // The question appears only in the download-time row; a click during the unpacking asks
        // nothing.
        QCOMPARE(questions, askedDuringTheDownload ? 1 : 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr); // no question left on the screen
        // Accepted despite the click: the unpacking finished and the window closed with OK.
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(ReadFileBytes(window.TempFolder() + "prog"), QByteArray("version 2"));
        QDir(window.TempFolder()).removeRecursively();
        QFile::remove(TUpdateUnpacker::SignatureFileOf(window.TempFolder()));
    }

    void timeLeft_data()
    {
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("seconds");
        // Expected seconds are (maximum - position) × elapsedMs / position in milliseconds,
        // rounded half to even: 4000, 1000 and 10000 give 3000 × 10000 / 1000 = 30000 ms, 30 s.
        QTest::newRow("a quarter in 10 s") << qint64(4000) << qint64(1000) << qint64(10000) << qint64(30);
        // 2 × 1250 / 1 = 2500 ms, exactly 2.5 s, rounds to the even 2; with 1750 ms it is 3500 ms,
        // rounding to 4.
        QTest::newRow("half rounds to even, down") << qint64(3) << qint64(1) << qint64(1250) << qint64(2);
        QTest::newRow("half rounds to even, up") << qint64(3) << qint64(1) << qint64(1750) << qint64(4);
        // 4 × 1000 / 3 is about 1333 ms, which gives 1.
        QTest::newRow("not a whole division") << qint64(7) << qint64(3) << qint64(1000) << qint64(1);
        QTest::newRow("done") << qint64(500) << qint64(500) << qint64(9000) << qint64(0);
        // 2147483646 × 1000 ms does not fit 32 bits; the result must still come out as 2147483646
        // s.
        QTest::newRow("beyond 32-bit products")
            << qint64(2147483647) << qint64(1) << qint64(1000) << qint64(2147483646);
        // (6442450944 - 2147483648) × 1000 / 2147483648 = 2000 ms, 2 s.
        QTest::newRow("over 2 GiB") << qint64(6442450944) << qint64(2147483648) << qint64(1000) << qint64(2);
        // (-1 - 1000) × 2000 / 1000 = -2002 ms, about -2 s: an unknown length yields a negative
        // time.
        QTest::newRow("no length: negative") << qint64(-1) << qint64(1000) << qint64(2000) << qint64(-2);
    }

    void timeLeft()
    {
        QFETCH(qint64, maximum);
        QFETCH(qint64, position);
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, seconds);
        QCOMPARE(qint64(TFrmDownloadUpdate::SecondsLeft(maximum, position, elapsedMs)), seconds);
    }

    void archivePasswordIsASetting()
    {
        const TCapturedWarnings warnings;
        QCOMPARE(ReadArchivePassword().Password, kPassword);
        // The value is written and deleted through the same hive the reader uses; the built-in
        // password serves before and after.
        RegistryHive::LocalMachine().WriteString(ArchivePasswordKey(), ArchivePasswordValueName(),
                                                 QStringLiteral("Inne-Hasło"));
        QCOMPARE(ReadArchivePassword().Password, QStringLiteral("Inne-Hasło"));
        RegistryHive::LocalMachine().DeleteValue(ArchivePasswordKey(), ArchivePasswordValueName());
        QCOMPARE(ReadArchivePassword().Password, kPassword);
        // No key store file, or one without the value: nothing to say.
        QCOMPARE(warnings.Download(), QStringList());
    }

    void unreadableArchivePasswordSettingIsLogged_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a folder in its place") << "folder"
                                               << "Is a directory";
        QTest::newRow("5 MiB, with an ArchivePassword") << "huge"
                                                        << "File too large";
    }

    void unreadableArchivePasswordSettingIsLogged()
    {
        // The key store's file is there but does not read: the built-in
        // password serves, and one line says why, with the reader's cause.
        QFETCH(QString, store);
        QFETCH(QString, cause);
        // The path is taken before the guard is made; the expected line and message both name it.
        const QString hive = RegistryHive::LocalMachineFile();
        const auto removeHive = UnreadableKeyStore(store, QStringLiteral("Inne-Hasło"));
        TArchivePassword password;
        QStringList lines;
        {
            const TCapturedWarnings warnings;
            password = ReadArchivePassword();
            // All lines are taken, not only the download category, so no other warning can go
            // unnoticed.
            lines = warnings.All();
        }
        QCOMPARE(password.Password, kPassword);
        QCOMPARE(lines,
                 QStringList(QStringLiteral("vorq.download: archive password setting in ") + hive +
                             QStringLiteral(" not read, the built-in password serves: ") + cause));
        // StoreUnreadable carries the reader's message, so a later unpack failure can say why the
        // stored password was not tried.
        QCOMPARE(password.StoreUnreadable,
                 QStringLiteral("Nie można odczytać rejestru ") + hive + QStringLiteral(": ") + cause);
    }

    void boxButtonsArePolish_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("cancel question") << true << QStringList({"Nie", "Tak"});
        QTest::newRow("error box") << false << QStringList({"OK"});
    }

    void boxButtonsArePolish()
    {
        QFETCH(bool, question);
        QFETCH(QStringList, captions);
        QStringList seen;
        bool watchdog = false;
        QTimer poll;
        // A 20 ms poll collects the captions of whatever box is open and rejects it; the 10 s
        // single shot closes a box the poll missed and marks the test as failed.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* button : box->buttons())
                seen << button->text();
            box->reject();
        });
        poll.start(20);
        QTimer::singleShot(10000, this, [&] {
            watchdog = true;
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        TMessageBoxDownloadPrompts prompts;
        if (question)
            QVERIFY(!prompts.ConfirmCancel(nullptr));
        else
            prompts.ShowError(nullptr, QStringLiteral("Błąd"));
        QVERIFY(!watchdog);
        // Sorted, because the order of the box's buttons is not under test.
        seen.sort();
        QCOMPARE(seen, captions);
    }

    void qtStandardTextsArePolish()
    {
        // Run under LANG=C: the Polish texts do not depend on the machine's locale.
        QVERIFY(InstallPolishQtTranslations(*QCoreApplication::instance()));
        QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                                 QDialogButtonBox::Cancel);
        QStringList captions;
        for (QAbstractButton* button : buttons.buttons())
            captions << button->text().remove(QLatin1Char('&'));
        captions.sort();
        QCOMPARE(captions, QStringList({"Anuluj", "Nie", "OK", "Tak"}));
        for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
            QVERIFY(!PolishButtonCaption(button).isEmpty());
    }

    void cancelAsksFirst()
    {
        TScriptedPrompts prompts;
        TFrmDownloadUpdate window(&prompts);
        int result = -1;
        QTimer::singleShot(0, &window, [&] {
            window.Button1->click(); // answered No: stays open
            QVERIFY(window.isVisible());
            prompts.CancelAnswer = true;
            // Now answered Yes, the second click closes the window with mrAbort.
            window.Button1->click();
        });
        result = window.exec();
        QCOMPARE(prompts.CancelAsked, 2);
        QCOMPARE(result, int(TFrmDownloadUpdate::mrAbort));

        TFrmDownloadUpdate closed(&prompts);
        // Closing the window without the button must not return Accepted.
        QTimer::singleShot(0, &closed, [&] { closed.close(); });
        QVERIFY(closed.exec() != QDialog::Accepted);
    }

    void windowRoad_data()
    {
        // Each row names a variant that changes the archive, signature, keys or key store, and a
        // text the single error must contain; an empty text means the update must go through.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed and sound") << "good"
                                          << "";
        QTest::newRow("unpacked while the cancel question is open") << "doneWhileAsked"
                                                                    << "";
        QTest::newRow("download fails") << "404"
                                        << "Wystąpił błąd w pobieraniu aktualizacji.";
        QTest::newRow("signature missing") << "nosig"
                                           << "Aktualizacja została odrzucona";
        QTest::newRow("untrusted key") << "untrusted"
                                       << "Aktualizacja została odrzucona";
        QTest::newRow("archive swapped") << "swapped"
                                         << "Aktualizacja została odrzucona";
        QTest::newRow("other application") << "otherapp"
                                           << "Aktualizacja została odrzucona";
        // The archive is packed with another password, so the error must mention the password.
        QTest::newRow("wrong password") << "password"
                                        << "hasło";
        QTest::newRow("name with dot-dot") << "dotdot"
                                           << "Aktualizacja została odrzucona";
        QTest::newRow("link entry") << "link"
                                    << "Aktualizacja została odrzucona";
        QTest::newRow("older than the installed release") << "downgrade"
                                                          << "Aktualizacja została odrzucona";
        // The built-in password serves while the key store does not read.
        QTest::newRow("key store a folder") << "folderstore"
                                            << "";
        // The archive is packed with the stored password that could not be read, so the built-in
        // one fails and the error adds the reader's message.
        QTest::newRow("key store 5 MiB, its password not read") << "hugestore"
                                                                << "Nie można odczytać rejestru ";
    }

    void windowRoad()
    {
        QFETCH(QString, variant);
        QFETCH(QString, error);
        using namespace vorq::test;
        QTemporaryDir site;
        const QString tree = site.filePath("tree");
        WriteTree(tree, {{"prog", "version 2"}, {"lib/data.txt", FixturePayload(50000)}});
        const QString archive = site.filePath("app.7z");
        vorq::test::TPublisher publisher;
        const QDateTime released = QDateTime::currentDateTimeUtc().addSecs(-60);

        const QString storedPassword = QStringLiteral("Inne-Hasło");
        // Holds the store guard for the two store rows only, until the test ends.
        std::optional<decltype(UnreadableKeyStore(variant, storedPassword))> keyStore;
        if (variant == "folderstore" || variant == "hugestore")
            keyStore.emplace(UnreadableKeyStore(variant == "folderstore" ? "folder" : "huge", storedPassword));
        if (variant == "password") {
            MakeSevenZip(tree, archive, "something else");
        } else if (variant == "hugestore") {
            MakeSevenZip(tree, archive, storedPassword);
        } else if (variant == "dotdot") {
            // With -spf the given name is stored as written, so the entry points above the
            // archive's root.
            MakeSevenZip(tree + "/lib", archive, kPassword, {"-mhe=on", "-spf"}, {"../prog"});
        } else if (variant == "link") {
            // A symbolic link is stored as a link with -snl and then removed from the tree after
            // packing.
            QFile::link("/etc/passwd", tree + "/lib/passwd");
            MakeSevenZip(tree, archive, kPassword, {"-mhe=on", "-snl"});
            QFile::remove(tree + "/lib/passwd");
        } else {
            MakeSevenZip(tree, archive, kPassword);
        }
        if (variant != "nosig")
            publisher.Publish(variant == "otherapp" ? "OtherApp" : kApp, released, archive, tree);
        if (variant == "swapped") {
            // After signing, the archive is rebuilt with other content, so the signature no longer
            // matches it.
            WriteFileBytes(tree + "/prog", "version 3");
            QFile::remove(archive);
            MakeSevenZip(tree, archive, kPassword);
        }
        HttpFixtureServer server([&](const FixtureRequest& request) {
            FixtureReply reply;
            const QString file = site.filePath(QString::fromUtf8(request.Path.mid(1)));
            // Every missing file answers 404, which covers the signature in the nosig row.
            if (variant == "404" || !QFile::exists(file)) {
                reply.Status = 404;
                reply.Reason = "Not Found";
                return reply;
            }
            reply.Body = ReadFileBytes(file);
            return reply;
        });

        // A snapshot of the per-user temp folder, to prove afterwards that nothing was left
        // behind.
        const QStringList tempBefore = Tree(PrivateTemp());
        TScriptedPrompts prompts;
        TFrmDownloadUpdate window(&prompts);
        window.setWindowTitle(QStringLiteral("Trwa aktualizacja programu %1.").arg(kApp));
        // For downgrade, the installed release is an hour newer than the published one.
        window.SetUpdateIdentity(kApp, variant == "downgrade" ? released.addSecs(3600) : QDateTime());
        vorq::test::TPublisher stranger;
        const TTrustedKeys trusted = variant == "untrusted" ? stranger.Trusted() : publisher.Trusted();
        window.SetUnpackerSetup([&](TUpdateUnpacker& unpacker) { unpacker.SetTrustedKeys(trusted); });
        // After any error the test cancels with Yes from the event loop, so exec returns.
        prompts.OnError = [&] {
            QTimer::singleShot(0, &window, [&] {
                prompts.CancelAnswer = true;
                window.Button1->click();
            });
        };
        bool closedByTimeOut = false;
        // Closes the window after 30 s so that a hang fails the test instead of blocking it.
        QTimer::singleShot(30000, &window, [&] {
            closedByTimeOut = true;
            prompts.CancelAnswer = true;
            window.close();
        });
        if (variant == "doneWhileAsked") {
            // Cancel at once; the download ends and unpacks before the answer No.
            prompts.OnConfirm = [&] { QTRY_VERIFY_WITH_TIMEOUT(window.Done(), 20000); };
            QTimer::singleShot(0, &window, [&] { window.Button1->click(); });
        }
        window.CreateThread(server.Url("/app.7z"));
        const int result = window.exec();
        QTRY_COMPARE_WITH_TIMEOUT(TIndyInAThread::RunningCount(), 0, 10000);

        QVERIFY(!closedByTimeOut);
        if (error.isEmpty()) {
            QCOMPARE(prompts.Errors, QStringList());
            QCOMPARE(result, int(QDialog::Accepted));
            // The unpack folder sits in the per-user temp folder and ends with a slash, so names
            // can be appended to it directly.
            QVERIFY(window.TempFolder().startsWith(PrivateTemp() + "/vorq_"));
            QVERIFY(window.TempFolder().endsWith('/'));
            QCOMPARE(Tree(window.TempFolder()), QStringList({"lib", "lib/data.txt", "prog"}));
            QCOMPARE(ReadFileBytes(window.TempFolder() + "prog"), QByteArray("version 2"));
            QCOMPARE(ReadFileBytes(TUpdateUnpacker::SignatureFileOf(window.TempFolder())),
                     ReadFileBytes(archive + ".sig"));
            // The downloaded archive is deleted once it has been unpacked.
            QVERIFY(!QFile::exists(window.TempFile()));
            // The signature and the archive are fetched with the same headers.
            QStringList fetched;
            for (const FixtureRequest& request : server.Requests()) {
                fetched << QString::fromUtf8(request.Path);
                QCOMPARE(request.Headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
                QCOMPARE(request.Headers.value("accept"), QByteArray("text/html, */*"));
                QCOMPARE(request.Headers.value("content-type"), QByteArray("text/html"));
            }
            fetched.sort();
            QCOMPARE(fetched, QStringList({"/app.7z", "/app.7z.sig"}));
            // The folder is the caller's now.
            QDir(window.TempFolder()).removeRecursively();
            QFile::remove(TUpdateUnpacker::SignatureFileOf(window.TempFolder()));
            // With the folder and the signature removed, the temp folder matches the snapshot, so
            // nothing else was left.
            QCOMPARE(Tree(PrivateTemp()), tempBefore);
            return;
        }
        QCOMPARE(prompts.Errors.size(), 1);
        QVERIFY2(prompts.Errors.first().contains(error), qPrintable(prompts.Errors.first()));
        if (variant == "hugestore") // the reader's cause, after the archive's own failure
            QVERIFY2(
                prompts.Errors.first().contains(QRegularExpression(
                    "\n" + QRegularExpression::escape(error + RegistryHive::LocalMachineFile() + ": File too large"))),
                qPrintable(prompts.Errors.first()));
        if (variant == "404") // the cause follows the fixed text
            QVERIFY2(prompts.Errors.first().startsWith(error + "\n") &&
                         prompts.Errors.first().size() > error.size() + 1,
                     qPrintable(prompts.Errors.first()));
        QVERIFY(result != QDialog::Accepted);
        // Done stays false after any failure.
        QVERIFY(!window.Done());
        // Nothing of the road stays: no archive, no unpack folder, no signature.
        QVERIFY(!QFile::exists(window.TempFile()));
        QCOMPARE(Tree(PrivateTemp()), tempBefore);
        // A dot-dot entry would have written prog at the test TMPDIR root; it must not be there.
        QVERIFY(!QFile::exists(FTemp.path() + "/prog"));
    }
};

// Creates the application object that the widgets and message boxes need, then runs every private
// slot in order.
QTEST_MAIN(DownloadTest)
#include "download_test.moc"
