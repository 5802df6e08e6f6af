/*
 * Runs the built service as a child process against a temporary folder that holds its socket,
 * lock, folder list, keys and state. It checks the service end to end over the socket: replies per
 * request kind, refusals, malformed frames, stopping, rollback after a kill, logging and its rate
 * limit, capability and descriptor limits, and memory under large signatures. ServiceProcess
 * starts services with Start, which points every path at FDir through the environment. It reaches
 * them with Connect and talks through Exchange or, as another uid, ExchangeAs. TWatchdog bounds
 * each wait by killing the services. Smaller tests call TProgramFolders and TReleaseRecord
 * directly, and many skip without root.
 */
#include "flood_children.h"
#include "ipc_connection.h"
#include "ipc_server.h"
#include "open_gate.h"
#include "program_folders.h"
#include "release_record.h"
#include "service_unit.h"
#include "tree_files.h"
#include "update_request.h"
#include "update_signature.h"
#include "vorq_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorq;

namespace {

using namespace vorq::test;

// The program folder once the service has deleted the replaced files, which
// it does after its reply (waits at most ten seconds).
TSnapshot Settled(const QString& folder)
{
    // 1000 rounds of 10 ms make the ten seconds. The folder counts as settled once dropping the
    // stage folder's entries from the snapshot changes nothing.
    for (int i = 0; i < 1000; ++i) {
        const TSnapshot now = Snapshot(folder);
        if (WithoutStageFolder(now) == now)
            return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // When time runs out, the current state is returned anyway, and the caller's comparison shows
    // what is left.
    return Snapshot(folder);
}

// Kills the given processes unless cancelled within the time, so that a test
// blocked on a service that stopped answering ends instead of hanging.
class TWatchdog {
public:
    // The thread waits for cancellation until timeoutMs. The pids are moved into the thread's
    // lambda, so the list lives as long as the thread.
    TWatchdog(std::vector<qint64> pids, int timeoutMs)
        : FThread([this, pids = std::move(pids), timeoutMs] {
              std::unique_lock lock(FMutex);
              // With a predicate, wait_for returns true when FDone was set before the time ran
              // out. False means the time ran out.
              if (FCancel.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FDone.load(); }))
                  return;
              // Killing the service closes its end of the socket, so a blocked read returns empty
              // instead of hanging.
              for (qint64 pid : pids)
                  ::kill(static_cast<pid_t>(pid), SIGKILL);
          })
    {}
    // FDone is set under the mutex before the notify, so the thread cannot miss the wake-up
    // between its check and its wait. The join keeps the watchdog from outliving the wait it
    // guards.
    ~TWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FCancel.notify_all();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FCancel;
    // Atomic as well: the thread sanitizer does not see the mutex taken back
    // inside the timed wait and would take the hand-over for a race.
    std::atomic<bool> FDone = false;
    std::thread FThread;
};

// The exact frame a reply with this result and error should be, so that tests can compare replies
// byte for byte.
QByteArray ReplyBytes(bool result, const QString& error = QString())
{
    TWireMessage message;
    message.Data = TUpdateReply{result, error}.ToValues();
    return EncodeWireFrame(message);
}

// Reads one reply frame as raw bytes; empty when the service closed instead.
QByteArray ReadReply(TIpcConnection& connection)
{
    // Frame layout: an 8-byte little-endian ID length, the ID, an 8-byte little-endian data size,
    // then the data.
    QByteArray head(8, '\0');
    if (!connection.ReadExact(head.data(), 8))
        return QByteArray();
    const qint64 idLength = qFromLittleEndian<qint64>(head.constData());
    // An out-of-range length returns a marker text instead of empty bytes, so a bad frame is told
    // apart from a closed connection.
    if (idLength < 0 || idLength > WireMaxIdBytes)
        return "bad id length";
    // The ID and the size field after it are read in one call; the size sits at offset idLength.
    QByteArray rest(idLength + 8, '\0');
    if (!connection.ReadExact(rest.data(), static_cast<std::size_t>(rest.size())))
        return QByteArray();
    const qint64 size = qFromLittleEndian<qint64>(rest.constData() + idLength);
    if (size < 0 || size > WireMaxDataBytes)
        return "bad data size";
    QByteArray data(size, '\0');
    // A zero size needs no read.
    if (size > 0 && !connection.ReadExact(data.data(), static_cast<std::size_t>(size)))
        return QByteArray();
    // The whole frame is returned, so it can be compared with ReplyBytes.
    return head + rest + data;
}

// In the tests, main is the update's source folder and sec the program folder. Commands 1 and 257
// install, while 0 and 2 change nothing.
QByteArray RequestBytes(qint32 command, const QString& main, const QString& sec)
{
    TWireMessage message;
    message.ID = QStringLiteral("16.12.2026 01:40:00");
    message.Data = TUpdateRequest{command, main, sec}.ToValues();
    return EncodeWireFrame(message);
}

// Each test gets its own temporary folder holding the socket, lock, list, keys, state and program
// folder, so services from different tests never share files.
class ServiceProcess : public ::testing::Test {
protected:
    // Without root the service trusts the files of the user running the test.
    vorq::test::ScopedTrustedOwner FTrusted;

    static void SetUpTestSuite()
    {
        // The storage is static because QCoreApplication keeps argc and argv for its whole life.
        // One application serves every suite in the process.
        static int argc = 1;
        static char name[] = "service_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Socket = FDir.filePath("s.sock");
        Prog = FDir.filePath("prog");
        QDir().mkpath(Prog + "/sub");
        QDir().mkpath(FDir.filePath("keys"));
        QDir().mkpath(FDir.filePath("other"));
        Keys = GenerateSigningKeyPair();
        Put(FDir.filePath("keys/publisher.pub"), PublicKeyToText(Keys.PublicKey));
        // The list names the program folder with a trailing separator, plus a folder that is never
        // created. That second entry gives the refusal for a listed folder that does not exist.
        Put(FDir.filePath("ProgramFolders"), (Prog + "/\n" + FDir.filePath("missing") + "\n").toUtf8());
        // c.txt is never named by an update, so it shows that files outside an update are kept.
        Put(Prog + "/a.dll", "old a");
        Put(Prog + "/sub/b.dll", "old b");
        Put(Prog + "/c.txt", "old c");
    }

    void TearDown() override
    {
        // Every service a test started is killed and reaped, even after a failed assertion.
        for (auto& process : FProcesses) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // With captureLog the service's log stays in the process for the test to read.
    QProcess& Start(const QStringList& arguments = {}, const QString& program = QStringLiteral(VORQ_SERVICE_EXE),
                    bool captureLog = false)
    {
        auto process = std::make_unique<QProcess>();
        // Socket, lock, list, keys, state and subuid file all point into FDir, so the system's own
        // files are never read or changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORQ_SERVICE_SOCKET", Socket);
        env.insert("VORQ_SERVICE_LOCK", FDir.filePath("lock"));
        env.insert("VORQ_PROGRAM_FOLDERS", FDir.filePath("ProgramFolders"));
        env.insert("VORQ_UPDATE_KEYS", FDir.filePath("keys"));
        env.insert("VORQ_SERVICE_STATE_DIR", FDir.filePath("state"));
        env.insert("VORQ_SUBUID", FDir.filePath("settings/subuid")); // no ranges unless a test writes it
        process->setProcessEnvironment(env);
        // Without captureLog, the service's log goes to the test's stderr. With it,
        // readAllStandardError returns the log after the service ends.
        process->setProcessChannelMode(captureLog ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        // PR_SET_PDEATHSIG has the kernel kill the service when the test process dies, so no
        // service outlives a crashed test.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        // Kept for TearDown, ServicePids and AnyServiceRunning.
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }

    // Connects once the service listens; ends as soon as every service
    // started has ended instead, and at the latest after a minute.
    std::unique_ptr<TIpcConnection> Connect()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        do {
            // Each attempt waits up to 200 ms. The loop ends early once no started service is
            // running, for example when the only one exited at the lock.
            if (auto connection = TIpcClient::Connect(Socket, 200))
                return connection;
        } while (AnyServiceRunning() && std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "service did not come up";
        return nullptr;
    }

    // A signed unpacked update in a fresh folder.
    QString MakeUpdate(const QString& name, int releaseSecond, const TSnapshot& files)
    {
        // The update's files go in a folder named after the update, and the ".7z" and ".sig" files
        // sit beside it.
        const QString folder = FDir.filePath(name);
        for (const auto& [path, bytes] : files)
            Put(folder + "/" + path, bytes);
        Put(folder + ".7z", "archive");
        // releaseSecond counts seconds after a fixed base time, so a higher number is a newer
        // release.
        const QDateTime released = QDateTime(QDate(2026, 12, 16), QTime(1, 0), Qt::UTC).addSecs(releaseSecond);
        // The manifest describes the archive and the folder's files for application "App", and the
        // fixture's key signs it.
        const TUpdateManifest manifest = MakeUpdateManifest("App", released, folder + ".7z", folder);
        Put(folder + ".sig", SignUpdateManifest(manifest, Keys));
        return folder;
    }

    // Sends a request and reads the reply; a service that does not answer in
    // time is killed, which ends the read with an empty reply.
    QByteArray Exchange(TIpcConnection& connection, const QByteArray& request)
    {
        EXPECT_TRUE(connection.WriteAll(request.constData(), static_cast<std::size_t>(request.size())));
        // The watchdog starts after the write, so only the wait for the reply is timed. It is
        // cancelled as soon as Exchange returns.
        const TWatchdog watchdog(ServicePids(), ReplyTimeoutMs);
        return ReadReply(connection);
    }

    bool AnyServiceRunning() const
    {
        return std::any_of(FProcesses.begin(), FProcesses.end(), [](const auto& process) {
            // waitForFinished(0) also reaps a process that has just exited, which state() alone
            // may not show yet.
            return process->state() != QProcess::NotRunning && !process->waitForFinished(0);
        });
    }

    std::vector<qint64> ServicePids() const
    {
        std::vector<qint64> pids;
        for (const auto& process : FProcesses)
            if (process->state() != QProcess::NotRunning)
                pids.push_back(process->processId());
        return pids;
    }

    // Sends request and the end marker from a child process running as uid
    // and returns every byte the service answered.
    QByteArray ExchangeAs(uid_t uid, const QByteArray& request)
    {
        // The end marker after the request makes the service close the connection after its reply,
        // which ends the child's read loop.
        const QByteArray bytes = request + EncodeWireEndOfConnection();
        const QByteArray path = QFile::encodeName(Socket);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return "no pipe";
        // A forked child, not a thread, because setuid would change the ids of the whole test
        // process.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // The group is changed before the user, since setgid fails once root is given up; the
            // group id is taken equal to the uid. Exit codes 2, 3 and 4 tell which step failed.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(2);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // after setuid, which clears it
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path receives the encoded socket path. The zeroed address supplies the
            // terminating zero after it.
            std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) != bytes.size())
                ::_exit(3);
            char buffer[4096];
            // Copies every reply byte into the pipe until the service closes the connection.
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                if (::write(pipeFds[1], buffer, static_cast<std::size_t>(got)) != got)
                    ::_exit(4);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // The child joins the watchdog's list, so a hang in either the service or the child ends
        // the read.
        std::vector<qint64> pids = ServicePids();
        pids.push_back(child);
        QByteArray reply;
        {
            const TWatchdog watchdog(pids, ReplyTimeoutMs);
            char buffer[4096];
            // The read ends when the child exits and the last write end of the pipe closes.
            for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
                reply.append(buffer, got);
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child exit code of 2, 3 or 4, or a kill by the watchdog, fails this expectation.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client child failed";
        return reply;
    }

    // The service's peak resident memory, in KiB (VmHWM); -1 when unknown.
    long PeakResidentKiB(const QProcess& service) const
    {
        // Read while the service still runs; /proc keeps no entry for a reaped process.
        QFile status(QStringLiteral("/proc/%1/status").arg(service.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        return -1;
    }

    // A signature file of about bytes that a trusted key made but whose
    // signature does not match: checking it takes the whole work.
    QString MakeCostlySignature(const QString& name, qint64 bytes)
    {
        TUpdateManifest manifest;
        manifest.App = QStringLiteral("App");
        manifest.Released = QDateTime(QDate(2026, 12, 16), QTime(1, 0), Qt::UTC);
        manifest.ArchiveSha256 = QByteArray(32, '\1');
        // One file entry for each 120 bytes asked. For 4096 bytes, i runs from 0 to 34, giving 35
        // entries, since 35 * 120 = 4200.
        for (qint64 i = 0; i * 120 < bytes; ++i)
            manifest.Files.push_back(
                {QStringLiteral("f%1.bin").arg(i, 7, 10, QLatin1Char('0')), i, QByteArray(32, '\2')});
        QByteArray signature = SignUpdateManifest(manifest, Keys);
        // Flips one character near the end between '0' and '1'. The file keeps its form and key,
        // but the signature no longer matches the manifest.
        signature[signature.size() - 2] = signature[signature.size() - 2] == '0' ? '1' : '0';
        const QString folder = FDir.filePath(name);
        // The update folder stays empty; only its ".sig" file matters to these requests.
        QDir().mkpath(folder);
        Put(folder + ".sig", signature);
        return folder;
    }

    // Long enough for a slow machine. The watchdog uses it only to turn a hang into a failure.
    static constexpr int ReplyTimeoutMs = 30000;

    QTemporaryDir FDir;
    QString Socket, Prog;
    TSigningKeyPair Keys;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

} // namespace

TEST_F(ServiceProcess, AnswersTableOfRequests)
{
    Start();
    auto connection = Connect();
    ASSERT_TRUE(connection);
    // The update replaces a.dll and sub/b.dll and leaves c.txt alone.
    const TSnapshot update = {{"a.dll", "new a"}, {"sub/b.dll", "new b"}};
    const TSnapshot oldProg = Snapshot(Prog);
    // In a snapshot, a folder maps to "/".
    const TSnapshot newProg = {{"a.dll", "new a"}, {"c.txt", "old c"}, {"sub", "/"}, {"sub/b.dll", "new b"}};

    struct TCase {
        const char* What;
        qint32 Command;
        std::function<QString()> Source; // makes the update folder
        QString Destination;
        bool Installs;
        QString ErrorStart; // empty: success reply
    };
    // Each update made takes the next second, so the one case that installs is newer than anything
    // recorded before it.
    int release = 0;
    // fresh returns a maker, so the folder is built only when its case runs and takes the release
    // second then. name is copied into the lambda; release and this are used by reference.
    auto fresh = [&](const char* name) { return [&, name] { return MakeUpdate(name, ++release, update); }; };
    // Commands 0 and 2 get a success reply with no change. Every refusal leaves the folder as it
    // was, and only the last case installs.
    const TCase cases[] = {
        {"command 2 does nothing", 2, fresh("u2"), Prog + "/", false, {}},
        {"command 0 does nothing", 0, fresh("u0"), Prog + "/", false, {}},
        {"not listed", 1, fresh("u3"), FDir.filePath("other"), false,
         "Odmowa instalacji: folder \"" + FDir.filePath("other")},
        {"subfolder of a listed one", 1, fresh("u4"), Prog + "/sub/", false, "Odmowa instalacji: folder"},
        {"listed one that does not exist", 1, fresh("u5"), FDir.filePath("missing"), false,
         "Odmowa instalacji: folder"},
        {"relative source", 1, [] { return QStringLiteral("upd"); }, Prog, false,
         "Odmowa instalacji: niewłaściwy folder"},
        {"no source", 1, [] { return QString(); }, Prog, false, "Odmowa instalacji: niewłaściwy folder"},
        {"source with a link", 1,
         [&] {
             const QString f = MakeUpdate("u6", ++release, update);
             // A link from the update to a file outside it must refuse the whole update.
             QFile::link("/etc/hostname", f + "/sub/host");
             return f;
         },
         Prog, false, "Niedozwolony rodzaj pliku"},
        {"tampered file", 1,
         [&] {
             const QString f = MakeUpdate("u7", ++release, update);
             // The file is changed after the manifest was signed, so its hash no longer matches.
             Put(f + "/sub/b.dll", "evil b");
             return f;
         },
         Prog, false, "Plik nie zgadza się z podpisem aktualizacji: "},
        {"missing signature", 1,
         [&] {
             const QString f = MakeUpdate("u8", ++release, update);
             QFile::remove(f + ".sig");
             return f;
         },
         Prog, false, "Brak podpisu aktualizacji: "},
        {"signed by an unknown key", 1,
         [&] {
             const QString f = MakeUpdate("u9", ++release, update);
             // A valid signature made with a fresh key that is not in the keys folder.
             const TUpdateManifest m = MakeUpdateManifest("App", QDateTime::currentDateTimeUtc(), f + ".7z", f);
             Put(f + ".sig", SignUpdateManifest(m, GenerateSigningKeyPair()));
             return f;
         },
         Prog, false, "Aktualizacja jest podpisana niezaufanym kluczem."},
        {"listed one without the trailing separator", 1, fresh("u10"), Prog, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TSnapshot before = Snapshot(Prog);
        // Source() runs here, so each case's folder is made just before its request.
        const QByteArray reply = Exchange(*connection, RequestBytes(c.Command, c.Source(), c.Destination));
        if (c.ErrorStart.isEmpty()) {
            // Hex strings make a failure show exactly which bytes differ.
            EXPECT_EQ(reply.toHex(), ReplyBytes(true).toHex());
        } else {
            TWireMessage message;
            ASSERT_EQ(TWireReader::ParseFrame(reply, message), TWireReader::EResult::Message);
            const TUpdateReply parsed = TUpdateReply::FromValues(message.Data);
            EXPECT_FALSE(parsed.Result);
            EXPECT_TRUE(parsed.Error.startsWith(c.ErrorStart)) << parsed.Error.toStdString();
            // The whole reply must equal a frame rebuilt from its own error text, so nothing else
            // in the reply may differ.
            EXPECT_EQ(reply.toHex(), ReplyBytes(false, parsed.Error).toHex());
        }
        // No backup is left when the reply comes; the old files go right after it.
        EXPECT_EQ(WithoutStageFolder(Snapshot(Prog)), c.Installs ? newProg : before);
        // After the settle, the stage folder is gone too, and only the installing case changed the
        // folder.
        EXPECT_EQ(Settled(Prog), c.Installs ? newProg : before);
    }
    // The source folder's stage leftovers are gone as well.
    ASSERT_EQ(Snapshot(Prog), newProg);

    // 257 installs like 1, into the listed folder named with the separator.
    const TSnapshot newer = {{"a.dll", "newer a"}};
    const QString source = MakeUpdate("u11", ++release, newer);
    // The trailing "/" still names the listed folder, and 257 is handled like command 1.
    EXPECT_EQ(Exchange(*connection, RequestBytes(257, source, Prog + "/")).toHex(), ReplyBytes(true).toHex());
    EXPECT_EQ(Snapshot(Prog)["a.dll"], "newer a");
    // The source folder is empty afterwards, because the files are moved, not copied.
    EXPECT_EQ(Snapshot(source), TSnapshot{}); // files were moved

    // The same signed update again, or an older one, is refused.
    const QString replay = MakeUpdate("u12", release - 1, {{"a.dll", "older a"}});
    // release - 1 is the second of the update before u11, so it is older than what is now
    // recorded.
    const QByteArray refused = Exchange(*connection, RequestBytes(1, replay, Prog));
    EXPECT_EQ(refused, ReplyBytes(false, QStringLiteral("Aktualizacja nie jest nowsza od zainstalowanej wersji.")));
    EXPECT_EQ(Snapshot(Prog)["a.dll"], "newer a");
}

TEST_F(ServiceProcess, SourceMustBelongToTheConnectedUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A uid that only needs to exist as a number; nothing checks that it has an account.
    constexpr uid_t User = 1000;
    // Mode 0701 on FDir lets others pass through to the socket and source without listing or
    // writing FDir.
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    Start();
    ASSERT_TRUE(Connect());
    const QString source = MakeUpdate("mine", 1, {{"a.dll", "new a"}});
    const TSnapshot before = Snapshot(Prog);
    const QString refusal = QStringLiteral("Odmowa instalacji: folder aktualizacji \"") + source +
        QStringLiteral("/\" należy do innego użytkownika");
    // The source is still root's, so the request from uid 1000 is refused and the program folder
    // is untouched.
    EXPECT_EQ(ExchangeAs(User, RequestBytes(1, source, Prog)), ReplyBytes(false, refusal));
    EXPECT_EQ(Snapshot(Prog), before);

    // Only the top update folder is handed to the user, which is enough for the same request to be
    // accepted.
    ASSERT_EQ(::chown(QFile::encodeName(source).constData(), User, User), 0);
    EXPECT_EQ(ExchangeAs(User, RequestBytes(1, source, Prog)), ReplyBytes(true));
    EXPECT_EQ(Get(Prog + "/a.dll"), "new a");
}

TEST_F(ServiceProcess, MalformedFramesCloseWithoutReply)
{
    Start();
    // Command 2 with empty paths is a well-formed request that changes nothing.
    const QByteArray ok = RequestBytes(2, QString(), QString());
    // An ID length of 3 with no ID after it.
    const QByteArray badLength = QByteArray::fromHex("0300000000000000");
    // Data of 27 bytes: a name length of 14, "Command" in UTF-16LE, then 8 bytes holding 1, then
    // one more byte.
    QByteArray badValue = QByteArray::fromHex("0000000000000000 1b00000000000000 0e000000") +
        QByteArray("C\0o\0m\0m\0a\0n\0d\0", 14) + QByteArray::fromHex("0100000000000000 01");
    badValue.replace(8, 8, QByteArray::fromHex("1b00000000000000"));
    // well formed, but larger than any request needs (two paths of 4,096 bytes)
    const QByteArray oversized = RequestBytes(2, QString(40000, QLatin1Char('a')), QString());
    // The end marker is in the list because it also closes the connection without a reply.
    const QByteArray cases[] = {badLength, badValue, oversized, EncodeWireEndOfConnection()};
    for (const QByteArray& bad : cases) {
        auto connection = Connect();
        ASSERT_TRUE(connection);
        // A good request first: two requests on one connection get replies in order.
        EXPECT_EQ(Exchange(*connection, ok), ReplyBytes(true));
        EXPECT_EQ(Exchange(*connection, ok), ReplyBytes(true));
        // the service may close before the whole of a large frame is sent
        [[maybe_unused]] const bool sent = connection->WriteAll(bad.constData(), static_cast<std::size_t>(bad.size()));
        // If the service neither closes nor answers, the watchdog kills it. The read then ends
        // empty.
        const TWatchdog watchdog(ServicePids(), ReplyTimeoutMs);
        EXPECT_EQ(ReadReply(*connection), QByteArray()) << bad.left(64).toHex().toStdString();
    }
}

TEST_F(ServiceProcess, StopsOnSigtermAndRefusesSecondInstance)
{
    QProcess& service = Start();
    ASSERT_TRUE(Connect());
    // Started while the first still runs; Start returns as soon as the process starts.
    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(20000));
    // Exit code 1 is what main returns for an EVorqError, here raised at the state lock.
    EXPECT_EQ(second.exitCode(), 1); // the state lock is held
    // terminate sends SIGTERM.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    // The socket file is removed when the service stops.
    EXPECT_FALSE(QFileInfo::exists(Socket));
}

TEST_F(ServiceProcess, SigtermDuringAnInstallWaitsForItsReply)
{
    TSnapshot update;
    // Eight files of 64 KiB each, enough opens to hold the install partway through.
    for (int i = 0; i < 8; ++i)
        update[QStringLiteral("f%1.bin").arg(i)] = QByteArray(64 * 1024, static_cast<char>('A' + i));
    const QString source = MakeUpdate("term", 1, update);
    // The gate watches opens in the source folder and can hold one open until the gate is reset.
    auto gate = std::make_unique<TOpenGate>(source);
    if (!gate->Valid())
        GTEST_SKIP() << "fanotify permission events are not available";
    QProcess& service = Start();
    auto connection = Connect();
    ASSERT_TRUE(connection);
    const QByteArray request = RequestBytes(1, source, Prog);
    ASSERT_TRUE(connection->WriteAll(request.constData(), static_cast<std::size_t>(request.size())));
    // Lets three opens by the service through, then holds the next, so the install is stopped in
    // its middle.
    ASSERT_TRUE(gate->PassThenHold(static_cast<pid_t>(service.processId()), 3, ReplyTimeoutMs))
        << "the install never reached its middle";
    service.terminate();
    // Stopping has begun once the socket is gone; the install is still held.
    for (int i = 0; i < 2000 && QFileInfo::exists(Socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(QFileInfo::exists(Socket));
    service.terminate(); // a second stop changes nothing: the install ends, then the service, with status 0
    // Releasing the gate lets the held open and the rest of the install go on.
    gate.reset();
    QByteArray reply;
    {
        const TWatchdog watchdog(ServicePids(), ReplyTimeoutMs);
        reply = ReadReply(*connection);
    }
    // The install finished and replied even though stopping had begun.
    EXPECT_EQ(reply.toHex(), ReplyBytes(true).toHex());
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    // Every file of the update is in place after the stop.
    for (const auto& [path, bytes] : update)
        EXPECT_EQ(Get(Prog + "/" + path), bytes) << path.toStdString();
}

TEST_F(ServiceProcess, RequestIdThatIsNotValidTextIsAnswered)
{
    Start();
    auto connection = Connect();
    ASSERT_TRUE(connection);
    TWireMessage message;
    message.Data = TUpdateRequest{2, QString(), QString()}.ToValues();
    const QByteArray data = message.Data.Encode();
    // IDs that are not valid text. The frame is assembled by hand, because TWireMessage carries
    // its ID as a QString.
    for (const QByteArray& id : {QByteArray::fromHex("00d8"), QByteArray::fromHex("410000dc"), QByteArray(2, '\0')}) {
        QByteArray frame(8, '\0');
        // Length prefix, ID, data size and data, in the layout ReadReply reads.
        qToLittleEndian<qint64>(id.size(), frame.data());
        QByteArray size(8, '\0');
        qToLittleEndian<qint64>(data.size(), size.data());
        // The request is still answered, and the reply equals one whose ID was left unset.
        EXPECT_EQ(Exchange(*connection, frame + id + size + data), ReplyBytes(true)) << id.toHex().toStdString();
    }
}

TEST(ServiceCommandLine, UnknownSwitchesPrintTheUsage)
{
    QTemporaryDir dir;
    struct {
        QStringList Arguments;
        int Status;
        bool UsageOnStdout;
    } cases[] = {
        {{"--help"}, 0, true},
        {{"-HELP"}, 0, true},
        {{"--hepl"}, 2, false},
        {{"-instal"}, 2, false},
        {{"-SILENT", "extra"}, 2, false},
        {{"--socket"}, 2, false}, // an option without its value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The paths point into a temporary folder, so a service started by mistake touches nothing
        // on the system.
        env.insert("VORQ_SERVICE_SOCKET", dir.filePath("s.sock"));
        env.insert("VORQ_SERVICE_LOCK", dir.filePath("lock"));
        env.insert("VORQ_SERVICE_STATE_DIR", dir.filePath("state"));
        // The unit folder is redirected as well, although no case here installs.
        env.insert("VORQ_SYSTEMD_UNIT_DIR", dir.filePath("units"));
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(QStringLiteral(VORQ_SERVICE_EXE), c.Arguments);
        // Still running after ten seconds means the argument was taken as a run of the service.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the service started instead";
            continue;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.Status);
        const QByteArray out = process.readAllStandardOutput(), err = process.readAllStandardError();
        EXPECT_TRUE((c.UsageOnStdout ? out : err).startsWith("Użycie: VorqUpdateService"))
            << out.constData() << err.constData();
        // No lock file shows the service never got as far as running.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("lock")));
    }
}

TEST_F(ServiceProcess, KilledMidInstallIsRolledBackAtNextStart)
{
    // Forty files of 256 KiB each: old contents use lower-case letters and new ones upper-case, so
    // every file differs.
    constexpr int Files = 40;
    TSnapshot update;
    for (int i = 0; i < Files; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 2, 10, QChar('0'));
        Put(Prog + "/" + name, QByteArray(256 * 1024, static_cast<char>('a' + i % 20)));
        update[name] = QByteArray(256 * 1024, static_cast<char>('A' + i % 20));
    }
    // A new file in two new folders gives three added entries: "fresh", "fresh/deeper" and the
    // file.
    update["fresh/deeper/n.bin"] = "a new file in new folders";
    const TSnapshot before = Snapshot(Prog);
    // Names for the two loop values, so the loop reads as the two points of the kill.
    const bool stage = true, commit = false;
    // The service is held at an open in a watched folder and killed there:
    // no timing decides where the kill lands.
    for (const bool whileStaging : {stage, commit}) {
        SCOPED_TRACE(whileStaging ? "killed while reading the files in" : "killed with every file in place");
        // Releases 1 and 2. A killed install records nothing, so the second is never refused as
        // not newer.
        const QString source = MakeUpdate(whileStaging ? "staged" : "placed", whileStaging ? 1 : 2, update);
        // While staging: the 21st open of a source file. Placed: the program
        // folder's own second open, for the sync (the first is the install's
        // descriptor of it).
        auto gate = whileStaging ? std::make_unique<TOpenGate>(source) : std::make_unique<TOpenGate>(Prog, true);
        if (!gate->Valid())
            GTEST_SKIP() << "fanotify permission events are not available";
        QProcess& service = Start();
        auto connection = Connect();
        ASSERT_TRUE(connection);
        const QByteArray request = RequestBytes(1, source, Prog);
        ASSERT_TRUE(connection->WriteAll(request.constData(), static_cast<std::size_t>(request.size())));
        // While staging, 20 opens pass and the 21st is held. When placed, one open of the program
        // folder by its canonical path passes and the next is held.
        ASSERT_TRUE(gate->PassThenHold(static_cast<pid_t>(service.processId()), whileStaging ? 20 : 1, ReplyTimeoutMs,
                                       whileStaging ? QString() : QDir(Prog).canonicalPath()))
            << "the install never reached the step";
        ::kill(static_cast<pid_t>(service.processId()), SIGKILL);
        ASSERT_TRUE(service.waitForFinished(20000));
        gate.reset();

        // Sorts every entry after the kill: stage folders, ".bak" backups, files with old or new
        // contents, and new entries.
        int stages = 0, backups = 0, replaced = 0, kept = 0, added = 0;
        for (const auto& [path, bytes] : Snapshot(Prog)) {
            const auto old = before.find(path);
            // Only a stage folder itself counts, not the files inside it.
            if (InStageFolder(path))
                stages += bytes == "/";
            else if (path.endsWith(".bak"))
                ++backups;
            else if (old != before.end())
                (old->second == bytes ? kept : replaced) += 1;
            else if (path.startsWith("fresh"))
                ++added;
            else
                ADD_FAILURE() << "unexpected " << path.toStdString();
        }
        // The kill leaves exactly one stage folder for the restart to find.
        EXPECT_EQ(stages, 1);
        if (whileStaging) { // the program files untouched
            EXPECT_EQ(backups, 0);
            EXPECT_EQ(added, 0);
            EXPECT_EQ(kept, static_cast<int>(before.size()));
        } else { // every file new, every old one its backup, the new folders and file there
            EXPECT_EQ(backups, Files);
            EXPECT_EQ(replaced, Files);
            // The three entries of the "fresh" path are already in place.
            EXPECT_EQ(added, 3);
        }

        // No request is sent, so only the service's start can undo the half-done install.
        QProcess& restarted = Start();
        ASSERT_TRUE(Connect());
        // Right after the socket answers, the folder is exactly as before, so the rollback ran
        // before the service began listening.
        EXPECT_EQ(Snapshot(Prog), before);
        restarted.terminate();
        ASSERT_TRUE(restarted.waitForFinished(20000));
    }
    // Neither install left a record: the earliest release still installs.
    Start();
    auto connection = Connect();
    ASSERT_TRUE(connection);
    // Release second 0 is older than both killed installs. Success shows that neither left a
    // record.
    const QByteArray reply = Exchange(*connection, RequestBytes(1, MakeUpdate("earliest", 0, update), Prog));
    EXPECT_EQ(reply.toHex(), ReplyBytes(true).toHex());
}

// One line per request: who asked, for what, with what outcome and how long
// it took; a refusal with its message.
TEST_F(ServiceProcess, LogsOneLinePerRequest)
{
    // The log is captured so it can be read once the service ends.
    QProcess& service = Start({}, QStringLiteral(VORQ_SERVICE_EXE), true);
    auto connection = Connect();
    ASSERT_TRUE(connection);
    const QString source = MakeUpdate("logged", 1, {{"a.dll", "new a"}});
    const QString other = FDir.filePath("other");
    // Command 2 still gets a log line.
    EXPECT_EQ(Exchange(*connection, RequestBytes(2, source, Prog)), ReplyBytes(true));
    const QByteArray refused = Exchange(*connection, RequestBytes(1, source, other));
    EXPECT_EQ(Exchange(*connection, RequestBytes(1, source, Prog)), ReplyBytes(true));
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(service.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QStringList requests;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("request from")))
            requests.append(line);
    ASSERT_EQ(requests.size(), 3) << lines.join('\n').toStdString();
    // The test itself is the peer here, so its uid and pid must appear in every line.
    const QString peer = QStringLiteral("uid %1 pid %2").arg(::getuid()).arg(::getpid());
    for (const QString& line : requests)
        EXPECT_TRUE(line.contains(peer)) << line.toStdString();
    EXPECT_TRUE(requests[0].contains(QStringLiteral("command 2"))) << requests[0].toStdString();
    const QString refusal = QStringLiteral("Odmowa instalacji: folder \"") + other;
    // The refusal text sent in the reply is also the one logged after "failed: ".
    ASSERT_TRUE(refused.contains(EncodeWireText(refusal)));
    for (const QString& part : {source, other, QStringLiteral("failed: ") + refusal})
        EXPECT_TRUE(requests[1].contains(part)) << requests[1].toStdString();
    for (const QString& part : {source, Prog, QStringLiteral("application App"),
                                QStringLiteral("release 2026-12-16T01:00:01Z"), QStringLiteral(": installed (")})
        EXPECT_TRUE(requests[2].contains(part)) << requests[2].toStdString();
    // The line ends with the time taken, such as "(42 ms)".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\(\\d+ ms\\)$")).match(requests[2]).hasMatch())
        << requests[2].toStdString();
}

// Another user's failing requests, as fast as she can send them, give at
// most a line a second of each kind, with their count; root's request keeps
// its own line.
TEST_F(ServiceProcess, FailuresOfAnotherUserAreLoggedAtMostOnceASecond)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Another uid whose failures are rate-limited, unlike root's.
    constexpr uid_t User = 1000;
    constexpr int Requests = 40;
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    QProcess& service = Start({}, QStringLiteral(VORQ_SERVICE_EXE), true);
    ASSERT_TRUE(Connect());
    // A 4096-byte signature that takes its full check to fail.
    const QString source = MakeCostlySignature("bad", 4096);
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < Requests; ++i)
        ASSERT_FALSE(ExchangeAs(User, RequestBytes(1, source, Prog)).isEmpty());
    // Requests to an unlisted folder are refused before the signature, so they are counted as
    // their own kind.
    for (int i = 0; i < Requests; ++i) // refused before the signature: a kind of its own
        ASSERT_FALSE(ExchangeAs(User, RequestBytes(1, source, FDir.filePath("other"))).isEmpty());
    // Whole seconds spent, which bound how many lines each kind may get.
    const qint64 seconds = took.elapsed() / 1000;
    auto connection = Connect();
    ASSERT_TRUE(connection);
    // One request from root, which must get its own line.
    EXPECT_FALSE(Exchange(*connection, RequestBytes(1, source, Prog)).isEmpty());
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(20000));
    const QStringList lines = QString::fromUtf8(service.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    int signatureLines = 0, refusedLines = 0, rootLines = 0, counted = 0;
    // Captures the count that a summary line carries.
    const QRegularExpression count(QStringLiteral("^.*?(\\d+) requests like this since the last such line"));
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("request from uid 0 ")))
            ++rootLines;
        if (!line.contains(QStringLiteral("request from uid %1 ").arg(User)))
            continue;
        const QRegularExpressionMatch match = count.match(line);
        // A line without a count stands for one request, and a summary line for the number it
        // gives. The sum must reach all 80 requests.
        counted += match.hasMatch() ? match.captured(1).toInt() : 1;
        if (line.contains(QStringLiteral("nie jest dozwolonym folderem programu")))
            ++refusedLines;
        else
            ++signatureLines;
    }
    EXPECT_EQ(rootLines, 1) << lines.join('\n').toStdString();
    EXPECT_GE(signatureLines, 1);
    EXPECT_GE(refusedLines, 1);
    // The lines a second apart, and what the last second held back when the
    // service stopped.
    EXPECT_LE(signatureLines, seconds + 2) << lines.join('\n').toStdString();
    EXPECT_LE(refusedLines, seconds + 2) << lines.join('\n').toStdString();
    // 2 * Requests is 80: no request is dropped from the count.
    EXPECT_EQ(counted, 2 * Requests) << lines.join('\n').toStdString();
}

// --keys names the folder of trusted keys in place of the default one (here
// the one the environment names, which holds the publisher's key).
TEST_F(ServiceProcess, KeysFolderReplacesTheDefaultOne)
{
    // The folder given by --keys holds only a file that is not a key, so the publisher's key is
    // unknown to the service.
    Put(FDir.filePath("other/broken.pub"), "not a key");
    Start({"--keys", FDir.filePath("other")});
    auto connection = Connect();
    ASSERT_TRUE(connection);
    const QByteArray reply = Exchange(*connection, RequestBytes(1, MakeUpdate("u", 1, {{"a.dll", "new a"}}), Prog));
    // The reply carries an error, and the program folder keeps its old file.
    EXPECT_TRUE(reply.contains(EncodeWireText(QStringLiteral("Error")))) << reply.toStdString();
    EXPECT_EQ(Get(Prog + "/a.dll"), "old a");
}

// The service as its unit starts it, with the unit's capability bounding set
// and no new privileges, installs from a user's 0700 folder.
TEST_F(ServiceProcess, InstallsUnderTheUnitsCapabilityBoundingSet)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv";
    const QString unit = TServiceUnit::UnitText(QStringLiteral(VORQ_SERVICE_EXE));
    // Takes the unit's CapabilityBoundingSet line.
    const QRegularExpressionMatch bounding =
        QRegularExpression(QStringLiteral("\\nCapabilityBoundingSet=([^\\n]*)\\n")).match(unit);
    ASSERT_TRUE(bounding.hasMatch());
    // "-all" first, then each of the unit's capabilities added back, in setpriv's form.
    QString capabilities = QStringLiteral("-all");
    for (const QString& name : bounding.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        capabilities += QStringLiteral(",+") + name.mid(4).toLower(); // CAP_CHOWN gives +chown
    constexpr uid_t User = 1000;
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    const QString source = MakeUpdate("users", 1, {{"a.dll", "new a"}, {"sub/b.dll", "new b"}, {"new/n.dll", "new n"}});
    // Every file and folder in the update is handed to the user, then the folder itself, with mode
    // 0700.
    for (const auto& [path, bytes] : Snapshot(source))
        ASSERT_EQ(::chown(QFile::encodeName(source + "/" + path).constData(), User, User), 0);
    ASSERT_EQ(::chown(QFile::encodeName(source).constData(), User, User), 0);
    ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // setpriv runs the service with only the unit's capabilities, none inheritable, and no new
    // privileges.
    Start(
        {"--bounding-set=" + capabilities, "--inh-caps=-all", "--no-new-privs", "--", QStringLiteral(VORQ_SERVICE_EXE)},
        setpriv);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(ExchangeAs(User, RequestBytes(1, source, Prog)), ReplyBytes(true));
    EXPECT_EQ(Snapshot(Prog),
              (TSnapshot{{"a.dll", "new a"},
                         {"c.txt", "old c"},
                         {"new", "/"},
                         {"new/n.dll", "new n"},
                         {"sub", "/"},
                         {"sub/b.dll", "new b"}}));
    const QFileInfo installed(Prog + "/new/n.dll");
    // The installed file belongs to root, not to the user whose folder it came from.
    EXPECT_EQ(installed.ownerId(), 0u);
}

// Started with a low soft limit of descriptors, as a service manager starts
// a service by default, the service raises it to the hard limit; its unit
// allows what the connections and several installs at once hold.
TEST_F(ServiceProcess, RaisesItsDescriptorLimitAtStart)
{
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "needs prlimit";
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // The hard limit is capped at 4096 and must be over 64, so raising the soft limit is visible.
    const rlim_t hard = std::min<rlim_t>(own.rlim_max, 4096);
    ASSERT_GT(hard, 64u);
    // prlimit starts the service with a soft limit of 64 and the chosen hard limit.
    QProcess& service =
        Start({QStringLiteral("--nofile=64:%1").arg(hard), "--", QStringLiteral(VORQ_SERVICE_EXE)}, prlimit);
    ASSERT_TRUE(Connect());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(service.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch open = QRegularExpression(QStringLiteral("\\nMax open files +(\\d+) +(\\d+) "))
                                             .match(QString::fromUtf8(limits.readAll()));
    ASSERT_TRUE(open.hasMatch());
    // Both columns equal the hard limit, so the soft limit was raised all the way.
    EXPECT_EQ(open.captured(1).toULongLong(), hard);
    EXPECT_EQ(open.captured(2).toULongLong(), hard);

    const QRegularExpressionMatch unit = QRegularExpression(QStringLiteral("\\nLimitNOFILE=(\\d+)\\n"))
                                             .match(TServiceUnit::UnitText(QStringLiteral(VORQ_SERVICE_EXE)));
    ASSERT_TRUE(unit.hasMatch());
    // 512 descriptors per install: 256 for the program folder and 256 for the source.
    constexpr int FoldersOfAnInstall = 2 * 256; // of the program folder and of the source
    // The unit allows every connection plus eight such installs, which is MaxConnections + 4096.
    EXPECT_GE(unit.captured(1).toInt(), TIpcLimits{}.MaxConnections + 8 * FoldersOfAnInstall);
}

TEST_F(ServiceProcess, InstallAndUninstallSwitchesWriteTheUnit)
{
    // With systemd running, -INSTALL would enable the unit on the machine.
    if (SystemdRuns())
        GTEST_SKIP() << "would enable the unit on this system";
    if (!TServiceUnit::ExecutableRefusal(QStringLiteral(VORQ_SERVICE_EXE)).isEmpty())
        GTEST_SKIP() << "the build folder is not root's alone, so -INSTALL refuses this program";
    // The unit is written here, through VORQ_SYSTEMD_UNIT_DIR.
    const QString units = FDir.filePath("units");
    const QString written = QStringLiteral("Zapisano jednostkę %1/VorqUpdate.service; systemd nie działa, więc "
                                           "niczego nie włączono. Gdy zacznie działać, włącz ją poleceniem: "
                                           "systemctl daemon-reload && systemctl enable VorqUpdate.service\n")
                                .arg(units);
    struct {
        QStringList Arguments;
        bool UnitAfter;
        QString Said; // without systemd nothing is enabled
    } cases[] = {
        {{"/install", "-SILENT"}, true, QString()},
        {{"-Uninstall", "/silent"}, false, QString()},
        {{"-INSTALL"}, true, written},
        {{"-UNINSTALL"}, false, QStringLiteral("Usługa została odinstalowana.\n")},
        {{"-install"}, true, written},
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORQ_SYSTEMD_UNIT_DIR", units);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VORQ_SERVICE_EXE), c.Arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(QFileInfo::exists(units + "/VorqUpdate.service"), c.UnitAfter) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), c.Said) << c.Arguments.join(' ').toStdString();
    }
    QFile unit(units + "/VorqUpdate.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    // ExecStart names the program by its canonical path, in quotes.
    EXPECT_TRUE(text.contains("ExecStart=\"" +
                              QFileInfo(QStringLiteral(VORQ_SERVICE_EXE)).canonicalFilePath().toUtf8() + "\""));
}

TEST(ProgramFolders, CountOnlyRootGuardedFilesAndMatchListedFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root-owned files";
    QTemporaryDir dir;
    // "e/sub" exists to show that a listed folder's subfolder does not match.
    for (const char* folder : {"a", "b", "c", "d", "e/sub", "f", "g", "z"})
        QDir().mkpath(dir.filePath(folder));
    QFile::link(dir.filePath("a"), dir.filePath("link-to-a"));
    QFile::link(dir.filePath("z"), dir.filePath("link-to-z"));
    const QString file = dir.filePath("ProgramFolders");
    // The list holds: a, a comment, a blank line, e padded with spaces and ending in "/", a
    // relative line, a link, and a path that cleans to f.
    Put(file,
        (dir.filePath("a") + "\n# comment\n\n  " + dir.filePath("e") + "/  \nrelative/x\n" + dir.filePath("link-to-z") +
         "\n" + dir.filePath("b/../d/./../f") + "\n")
            .toUtf8());
    Put(file + ".d/good.conf", dir.filePath("b").toUtf8());
    // open.conf is writable by others, so its folder c does not count.
    Put(file + ".d/open.conf", dir.filePath("c").toUtf8());
    QFile::setPermissions(file + ".d/open.conf", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    Put(file + ".d/foreign.conf", dir.filePath("d").toUtf8());
    // foreign.conf belongs to uid 1000, so its folder d does not count.
    ASSERT_EQ(::chown(QFile::encodeName(file + ".d/foreign.conf").constData(), 1000, 1000), 0);
    Put(file + ".d/good.conf~", dir.filePath("g").toUtf8()); // an editor's backup
    Put(file + ".d/group.conf", dir.filePath("g").toUtf8());
    // group.conf is writable by its group, so g does not count. g is also in "good.conf~", which
    // is not read.
    QFile::setPermissions(file + ".d/group.conf", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);

    const TProgramFolders folders = TProgramFolders::Load(file);
    struct {
        QString Folder;
        bool Allowed;
    } cases[] = {
        {dir.filePath("a"), true},
        {dir.filePath("a") + "/", true},
        {dir.filePath("link-to-a"), true}, // a request may name a listed folder through a link
        {dir.filePath("b/../a"), true},
        {dir.filePath("A"), false},
        {dir.filePath("b"), true},
        {dir.filePath("c"), false},
        {dir.filePath("d"), false},
        {dir.filePath("e"), true},
        {dir.filePath("e/sub"), false},
        {dir.filePath("f"), true},
        {QStringLiteral("relative/x"), false},
        {QString(), false},
        {dir.filePath("g"), false},
        {dir.filePath("z"), false}, // listed only through a link
        {dir.filePath("link-to-z"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!folders.Match(c.Folder).IsEmpty(), c.Allowed) << c.Folder.toStdString();
    // A request through a link gets the listed path back.
    EXPECT_EQ(folders.Match(dir.filePath("link-to-a/")).Path, dir.filePath("a"));

    // The whole list is ignored when others, or the group root, may write the file.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    // The main file is writable by others, so a is refused as well.
    EXPECT_TRUE(TProgramFolders::Load(file).Match(dir.filePath("a")).IsEmpty());
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
    EXPECT_TRUE(TProgramFolders::Load(file).Match(dir.filePath("a")).IsEmpty());
    // So is a drop-in folder that a link stands for.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::rename(file + ".d", dir.filePath("real.d")));
    // The ".d" folder is now reached through a link, so its files do not count, while the main
    // file still does.
    ASSERT_TRUE(QFile::link(dir.filePath("real.d"), file + ".d"));
    EXPECT_TRUE(TProgramFolders::Load(file).Match(dir.filePath("b")).IsEmpty());
    EXPECT_FALSE(TProgramFolders::Load(file).Match(dir.filePath("a")).IsEmpty());
}

// A listed folder counts only when nobody but root and its owner can swap a
// folder above it: the owner of /opt/a cannot make /opt/a/b stand for a folder
// of root's.
TEST(ProgramFolders, ListedFolderBelowAnotherUsersFolderDoesNotCount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs other owners";
    QTemporaryDir dir;
    const auto own = [](const QString& path, unsigned uid, unsigned mode) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    for (const char* folder :
         {"opt/a/b", "root-only", "home/u1/App", "tmp/mine/App", "tmp/theirs/App", "shared/App", "nest/A/b"})
        QDir().mkpath(dir.filePath(folder));
    // uid 1000 owns opt/a, so that user could replace opt/a/b.
    own(dir.filePath("opt/a"), 1000, 0755);
    own(dir.filePath("home/u1"), 1000, 0700);
    own(dir.filePath("home/u1/App"), 1000, 0755);
    // A sticky, world-writable folder owned by root, like /tmp.
    own(dir.filePath("tmp"), 0, 01777);
    own(dir.filePath("tmp/mine"), 1000, 0755);
    own(dir.filePath("tmp/mine/App"), 1000, 0755);
    own(dir.filePath("tmp/theirs"), 1001, 0755);
    own(dir.filePath("tmp/theirs/App"), 1000, 0755);
    // A root folder that its group may write.
    own(dir.filePath("shared"), 0, 0775);
    own(dir.filePath("nest/A"), 1000, 0755);
    const QString file = dir.filePath("ProgramFolders");
    QByteArray list;
    for (const char* folder :
         {"opt/a/b", "home/u1/App", "tmp/mine/App", "tmp/theirs/App", "shared/App", "nest/A", "nest/A/b"})
        list += dir.filePath(folder).toUtf8() + '\n';
    Put(file, list);
    struct {
        const char* Folder;
        bool Allowed;
    } cases[] = {
        {"opt/a/b", false},                             // inside u1's folder
        {"home/u1/App", true},                          // u1's own, in u1's home
        {"tmp/mine/App", true},                         // a sticky folder, the entry below it u1's
        {"tmp/theirs/App", false},                      // ... another user's
        {"shared/App", false},                          // a folder its group may write
        {"nest/A", true},          {"nest/A/b", false}, // root's folder inside u1's listed one
    };
    const TProgramFolders folders = TProgramFolders::Load(file);
    for (const auto& c : cases)
        EXPECT_EQ(!folders.Match(dir.filePath(c.Folder)).IsEmpty(), c.Allowed) << c.Folder;

    // u1 puts a link to a folder of root's in b's place: neither counts.
    ASSERT_TRUE(QDir().rename(dir.filePath("opt/a/b"), dir.filePath("opt/a/away")));
    // b becomes a link to a root folder. Loading again must refuse it, and root-only, which is not
    // listed, stays refused.
    ASSERT_TRUE(QFile::link(dir.filePath("root-only"), dir.filePath("opt/a/b")));
    const TProgramFolders swapped = TProgramFolders::Load(file);
    EXPECT_TRUE(swapped.Match(dir.filePath("opt/a/b")).IsEmpty());
    EXPECT_TRUE(swapped.Match(dir.filePath("root-only")).IsEmpty());
}

TEST(ReleaseRecord, PerProgramFolderWhateverTheApplication)
{
    QTemporaryDir state;
    const QDateTime base(QDate(2026, 12, 16), QTime(1, 0), Qt::UTC);
    struct {
        const char* Folder;
        const char* App;
        int Second;
        const char* Refusal; // nullptr: installed
    } steps[] = {
        {"/opt/a", "App", 10, nullptr},
        {"/opt/a", "App", 10, "Aktualizacja nie jest nowsza od zainstalowanej wersji."},
        {"/opt/a", "App", 5, "Aktualizacja nie jest nowsza od zainstalowanej wersji."},
        {"/opt/a", "Other", 20,
         "Odmowa instalacji: w folderze \"/opt/a\" jest zainstalowana aplikacja App, "
         "a aktualizacja jest przeznaczona dla aplikacji Other"},
        {"/opt/a", "Other", 5, "Odmowa instalacji: w folderze"},
        {"/opt/a", "App", 11, nullptr},
        {"/opt/b", "Other", 1, nullptr}, // each folder keeps its own record
        {"/opt/b", "App", 30, "Odmowa instalacji: w folderze \"/opt/b\""},
        {"/opt/a", "App", 11, "Aktualizacja nie jest nowsza od zainstalowanej wersji."},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.Folder) + " " + step.App + " " + std::to_string(step.Second));
        // A fresh record object for each step reads the state file again, as a new request would.
        const TReleaseRecord record(state.path(), QString::fromLatin1(step.Folder));
        const QDateTime released = base.addSecs(step.Second);
        try {
            record.CheckMayInstall(QString::fromLatin1(step.App), released);
            EXPECT_EQ(step.Refusal, nullptr);
            const TPlannedRecord planned = record.Planned(QString::fromLatin1(step.App), released);
            // Writes the planned bytes, as the install does at its commit point, so later steps
            // see this release.
            WriteTestFile(planned.File, planned.Bytes);
        } catch (const EVorqError& error) {
            ASSERT_NE(step.Refusal, nullptr) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().startsWith(QString::fromUtf8(step.Refusal))) << error.Message().toStdString();
        }
    }
    // /opt/a ends at App, second 11: the refused steps changed nothing.
    const std::optional<TInstalledRelease> installed =
        TReleaseRecord(state.path(), QStringLiteral("/opt/a")).Installed();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->App, QStringLiteral("App"));
    EXPECT_EQ(installed->Released, base.addSecs(11));
}

// One reply frame read by a flooding child (system calls only).
bool ReadReplyFrame(int fd)
{
    char head[8];
    // MSG_WAITALL makes the receive return only with all 8 bytes or on an error or close.
    if (::recv(fd, head, 8, MSG_WAITALL) != 8)
        return false;
    const qint64 idLength = qFromLittleEndian<qint64>(head);
    char rest[4096];
    // The 1024 cap keeps idLength + 8 within rest's 4096 bytes.
    if (idLength < 0 || idLength > 1024 ||
        ::recv(fd, rest, static_cast<std::size_t>(idLength) + 8, MSG_WAITALL) != idLength + 8)
        return false;
    qint64 size = qFromLittleEndian<qint64>(rest + idLength);
    // The data is only drained, not kept, in chunks of at most 4096 bytes.
    while (size > 0) {
        const ssize_t got = ::recv(fd, rest, static_cast<std::size_t>(std::min<qint64>(size, sizeof rest)), 0);
        if (got <= 0)
            return false;
        size -= got;
    }
    return true;
}

// 512 connections from 64 subordinate ids of one user's range, each looping
// install requests whose signature takes its whole check to fail: root and a
// user who is not flooding get every reply, a check and an install request
// alike.
TEST_F(ServiceProcess, FloodFromSubordinateIdsLeavesRootAndAnotherUserServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    // The subuid line gives user 4000 the 65536 ids from 300000, so the flooders below are that
    // user's subordinate ids.
    Put(FDir.filePath("settings/subuid"), "4000:300000:65536\n");
    // The settings folder must be readable by others, like the system's subuid file.
    ASSERT_TRUE(QFile::setPermissions(FDir.filePath("settings"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther));
    // A signature of 2 << 20 bytes, 2 MiB, makes each failed check costly.
    const QString costly = MakeCostlySignature("flood", 2 << 20);
    const QByteArray floodRequest = RequestBytes(1, costly, Prog);
    const QByteArray refusal = ReplyBytes(false, QStringLiteral("Podpis aktualizacji jest nieprawidłowy."));
    QProcess& service = Start();
    auto root = Connect();
    ASSERT_TRUE(root);
    // One check of root's before the flood gives the refusal text every later check must match.
    ASSERT_EQ(Exchange(*root, floodRequest), refusal);
    std::vector<uid_t> flooders;
    for (uid_t uid = 300000; uid < 300064; ++uid)
        flooders.push_back(uid);
    const TSnapshot before = Snapshot(Prog);
    {
        // 64 uids with 8 connections each make the 512 flooding connections.
        const TFloodChildren flood(Socket, flooders, 8, floodRequest, ReadReplyFrame);
        ASSERT_TRUE(flood.WaitUntilFlooding(60000)) << "the flood did not begin";
        ASSERT_EQ(service.state(), QProcess::Running);
        int rootServed = 0, otherServed = 0;
        // Seven rounds, each on a new connection from root and as uid 65534, which is outside the
        // flooding range.
        for (int i = 0; i < 7; ++i) {
            auto fresh = Connect(); // a new connection each time, as the client makes
            ASSERT_TRUE(fresh);
            rootServed += Exchange(*fresh, RequestBytes(2, QString(), QString())) == ReplyBytes(true) &&
                    Exchange(*fresh, floodRequest) == refusal
                ? 1
                : 0;
            otherServed += ExchangeAs(65534, RequestBytes(2, QString(), QString())) == ReplyBytes(true) &&
                    ExchangeAs(65534, floodRequest) == refusal
                ? 1
                : 0;
        }
        EXPECT_EQ(rootServed, 7);
        EXPECT_EQ(otherServed, 7);
    }
    // None of the flooding requests changed the program folder.
    EXPECT_EQ(Snapshot(Prog), before);
}

// Sixteen install requests at once, each with a signature file far above the
// cap or just within it: refused with the reason, nothing changed, and the
// service's peak memory stays under 256 MiB.
TEST_F(ServiceProcess, OversizedSignaturesAreRefusedWithinBoundedMemory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for sixteen connections at once";
    const QString huge = FDir.filePath("huge");
    QDir().mkpath(huge);
    {
        QFile sig(huge + ".sig");
        // A sparse file of 64 MiB, far above the cap.
        ASSERT_TRUE(sig.open(QIODevice::WriteOnly) && sig.resize(64 << 20)); // sparse: no disk needed
    }
    const QString full = FDir.filePath("full");
    QDir().mkpath(full);
    {
        QFile sig(full + ".sig");
        // A file exactly at the cap and all zero bytes, so it is read in full and then refused as
        // malformed.
        ASSERT_TRUE(sig.open(QIODevice::WriteOnly) && sig.resize(MaxSignatureFileBytes));
    }
    const struct {
        QString Source;
        QByteArray Reply;
    } cases[] = {
        {huge,
         ReplyBytes(false,
                    QStringLiteral("Plik podpisu aktualizacji jest za duży (ponad 8 MiB): ") + huge +
                        QStringLiteral(".sig"))},
        {full, ReplyBytes(false, QStringLiteral("Nieprawidłowy podpis aktualizacji: brak końca"))},
    };
    QProcess& service = Start();
    ASSERT_TRUE(Connect());
    const TSnapshot before = Snapshot(Prog);
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TIpcConnection>> connections;
        const QByteArray request = RequestBytes(1, c.Source, Prog);
        // All sixteen requests are written before any reply is read, so the service handles them
        // at once.
        for (int i = 0; i < 16; ++i) {
            connections.push_back(Connect());
            ASSERT_TRUE(connections.back());
            ASSERT_TRUE(connections.back()->WriteAll(request.constData(), static_cast<std::size_t>(request.size())));
        }
        const TWatchdog watchdog(ServicePids(), ReplyTimeoutMs);
        for (auto& connection : connections)
            EXPECT_EQ(ReadReply(*connection), c.Reply) << c.Source.toStdString();
        EXPECT_EQ(Snapshot(Prog), before);
    }
    const long peak = PeakResidentKiB(service);
    ASSERT_GT(peak, 0);
    // VmHWM is the highest resident size the service reached, here under 256 MiB.
    EXPECT_LT(peak, 256 * 1024) << "VmHWM " << peak << " KiB";
}
