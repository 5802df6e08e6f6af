#include "flood_children.h"
#include "ipc_server.h"
#include "log_every.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <mutex>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorq;

namespace {

// Echoes 4-byte words back until the peer closes.
void Echo(TIpcConnection& connection)
{
    char word[4];
    while (connection.ReadExact(word, 4))
        if (!connection.WriteAll(word, 4))
            return;
}

// Echoes one 4-byte word per frame, as the service serves requests: waiting
// for each (with the frame deadline once it begins), then serving it.
void FramedEcho(TIpcConnection& connection)
{
    char word[4];
    while (connection.WaitForFrame() && connection.ReadExact(word, 4)) {
        if (!connection.BeginRequest() || !connection.WriteAll(word, 4))
            return;
    }
}

// True when the server answers the word; false when it closed the
// connection. A server that does neither within 5 s fails the test.
bool Echoed(TIpcConnection& client, const char* word = "wxyz")
{
    client.SetFrameTimeout(5000);
    client.ArmDeadline();
    char back[4];
    const bool ok = client.WriteAll(word, 4) && client.ReadExact(back, 4);
    EXPECT_NE(client.ErrorCode(), ETIMEDOUT) << "the server neither answered nor closed";
    client.ClearDeadline();
    return ok && std::string(back, 4) == word;
}

// Waits at most timeoutMs for done to hold.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Connects with the given effective user id (root changes it for the call).
std::unique_ptr<TIpcConnection> ConnectAs(const QString& path, uid_t uid)
{
    const bool change = ::geteuid() != uid;
    if (change && ::seteuid(uid) != 0)
        return nullptr;
    int error = 0;
    auto connection = TIpcClient::Connect(path, 2000, &error);
    EXPECT_TRUE(connection) << "connect as " << uid << ": " << std::strerror(error);
    if (change && ::seteuid(0) != 0)
        std::abort();
    return connection;
}

// A socket folder other users may reach and a subordinate-id file beside it
// that the server trusts; VORQ_SUBUID points at it for the scope.
class TSharedSocketFolder {
public:
    explicit TSharedSocketFolder(const QByteArray& subuid = QByteArray())
        : FSubuid("VORQ_SUBUID", QFile::encodeName(FDir.filePath("settings/subuid")))
    {
        QFile::setPermissions(FDir.path(), QFile::permissions(FDir.path()) | QFile::ExeGroup | QFile::ExeOther);
        EXPECT_TRUE(vorq::test::WriteTestBytes(FDir.filePath("settings/subuid"), subuid));
        EXPECT_TRUE(QFile::setPermissions(FDir.filePath("settings"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                              QFile::ExeOther));
    }
    QString Socket() const { return FDir.filePath("s.sock"); }

private:
    QTemporaryDir FDir;
    vorq::test::ScopedEnv FSubuid;
};

// Lines of one logging category, kept while the object lives.
class TLogLines {
public:
    explicit TLogLines(const char* category) : FCategory(category)
    {
        Current = this;
        FOld = qInstallMessageHandler(&TLogLines::Handle);
    }
    ~TLogLines()
    {
        qInstallMessageHandler(FOld);
        Current = nullptr;
    }
    QStringList Lines()
    {
        std::lock_guard lock(FMutex);
        return FLines;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (Current && context.category && std::strcmp(context.category, Current->FCategory) == 0) {
            std::lock_guard lock(Current->FMutex);
            Current->FLines.append(text);
        }
    }
    static inline TLogLines* Current = nullptr;
    const char* FCategory;
    QtMessageHandler FOld = nullptr;
    std::mutex FMutex;
    QStringList FLines;
};

} // namespace

TEST(IpcServer, EchoesAndReportsPeerUid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    TIpcServer server(path, Echo);
    server.Start();
    auto client = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->WriteAll("abcd", 4));
    char back[4];
    ASSERT_TRUE(client->ReadExact(back, 4));
    EXPECT_EQ(std::string(back, 4), "abcd");
    EXPECT_EQ(client->PeerUid(), static_cast<unsigned>(::getuid()));
}

TEST(IpcServer, FullServerClosesTheConnectionWaitingLongest)
{
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid(); // root's connections are never closed
    const TSharedSocketFolder folder;
    const QString path = folder.Socket();
    TIpcServer server(path, FramedEcho, TIpcLimits{.MaxConnections = 3});
    server.Start();
    std::vector<std::unique_ptr<TIpcConnection>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(ConnectAs(path, user));
        ASSERT_TRUE(clients.back());
        ASSERT_TRUE(Echoed(*clients.back()));
    }
    ASSERT_TRUE(Echoed(*clients[0])); // now the second has waited longest
    auto late = ConnectAs(path, user);
    ASSERT_TRUE(late);
    EXPECT_TRUE(Echoed(*late));
    EXPECT_FALSE(Echoed(*clients[1]));
    EXPECT_TRUE(Echoed(*clients[0]));
    EXPECT_TRUE(Echoed(*clients[2]));
    EXPECT_TRUE(WaitFor([&] { return server.ActiveConnections() == 3; })) << server.ActiveConnections();
}

// Room is made among the connections of the user holding the most: those of
// root and of a user holding few stay, though they waited longer.
TEST(IpcServer, FullServerClosesOneOfTheUserHoldingTheMost)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    const TSharedSocketFolder folder("4000:300000:65536\n");
    const QString path = folder.Socket();
    TIpcServer server(path, FramedEcho, TIpcLimits{.MaxConnections = 5});
    server.Start();
    auto root = TIpcClient::Connect(path, 2000);
    auto few = ConnectAs(path, 65534);
    ASSERT_TRUE(root && few);
    ASSERT_TRUE(Echoed(*root) && Echoed(*few));        // these two wait longest
    std::vector<std::unique_ptr<TIpcConnection>> many; // one user through three subordinate ids
    for (const uid_t uid : {300001, 300002, 300003}) {
        many.push_back(ConnectAs(path, uid));
        ASSERT_TRUE(many.back());
        ASSERT_TRUE(Echoed(*many.back()));
    }
    auto closedOfMany = [&] {
        int closed = 0;
        for (auto& connection : many)
            closed += Echoed(*connection) ? 0 : 1;
        return closed;
    };
    auto late = ConnectAs(path, 65533);
    ASSERT_TRUE(late);
    EXPECT_TRUE(Echoed(*late));
    EXPECT_EQ(closedOfMany(), 1);
    EXPECT_TRUE(Echoed(*root));
    EXPECT_TRUE(Echoed(*few));
    auto tie = ConnectAs(path, 65532);
    ASSERT_TRUE(tie);
    EXPECT_TRUE(Echoed(*tie)); // the subordinate ids' user still held the most
    EXPECT_EQ(closedOfMany(), 2);
    // every user holds one now: a new one of a user holding as many as any
    // other closes its own, and a new user's finds no room
    auto tieSecond = ConnectAs(path, 65532);
    ASSERT_TRUE(tieSecond);
    EXPECT_TRUE(Echoed(*tieSecond));
    EXPECT_FALSE(Echoed(*tie));
    auto newcomer = ConnectAs(path, 65531);
    ASSERT_TRUE(newcomer);
    EXPECT_FALSE(Echoed(*newcomer));
    for (TIpcConnection* kept : {root.get(), few.get(), late.get(), tieSecond.get()})
        EXPECT_TRUE(Echoed(*kept));
    EXPECT_EQ(closedOfMany(), 2);
}

// The uids of one subordinate range are one user for the per-user limit.
TEST(IpcServer, SubordinateIdsCountAsTheUserOwningTheirRange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    const TSharedSocketFolder folder("# a comment\nnobody:400000:100\n4000:300000:65536\n");
    const QString path = folder.Socket();
    TIpcServer server(path, FramedEcho, TIpcLimits{.MaxPerUser = 2});
    server.Start();
    auto first = ConnectAs(path, 300000), second = ConnectAs(path, 365535), third = ConnectAs(path, 300007);
    auto owner = ConnectAs(path, 4000), outside = ConnectAs(path, 365536);
    auto ofNobody = ConnectAs(path, 400099), nobody = ConnectAs(path, 65534), nobodyAgain = ConnectAs(path, 400000);
    ASSERT_TRUE(first && second && third && owner && outside && ofNobody && nobody && nobodyAgain);
    EXPECT_TRUE(Echoed(*first));
    EXPECT_TRUE(Echoed(*second));
    EXPECT_FALSE(Echoed(*third)); // the owner's third
    EXPECT_FALSE(Echoed(*owner)); // and the owner's own
    EXPECT_TRUE(Echoed(*outside));
    EXPECT_TRUE(Echoed(*ofNobody)); // an owner named by name
    EXPECT_TRUE(Echoed(*nobody));
    EXPECT_FALSE(Echoed(*nobodyAgain));
}

TEST(IpcServer, IdleConnectionsEndAfterTheIdleTimeOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    TIpcServer server(path, FramedEcho, TIpcLimits{.IdleTimeoutMs = 200});
    server.Start();
    auto idle = TIpcClient::Connect(path, 2000), busy = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(idle && busy);
    EXPECT_TRUE(Echoed(*busy));                               // a request in time is served
    EXPECT_TRUE(WaitFor([&] { return idle->PeerClosed(); })); // what a client holding it sees
    idle->SetFrameTimeout(5000);
    idle->ArmDeadline();
    char byte;
    EXPECT_FALSE(idle->ReadExact(&byte, 1));
    EXPECT_EQ(idle->ErrorCode(), 0); // closed by the server, not by the 5 s bound
    EXPECT_TRUE(WaitFor([&] { return server.ActiveConnections() == 0; })) << server.ActiveConnections();
}

// Connections serving a request are never closed to make room: a user's
// connection then finds no room, root's is served all the same.
TEST(IpcServer, ServingConnectionsStayAndRootAlwaysGetsThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther));
    const QString path = dir.filePath("s.sock");
    std::mutex mutex;
    std::condition_variable changed;
    int serving = 0;
    bool release = false;
    TIpcServer server(
        path,
        [&](TIpcConnection& connection) {
            char word[4];
            while (connection.WaitForFrame() && connection.ReadExact(word, 4) && connection.BeginRequest()) {
                if (std::string(word, 4) == "hold") {
                    std::unique_lock lock(mutex);
                    ++serving;
                    changed.notify_all();
                    changed.wait(lock, [&] { return release; });
                }
                if (!connection.WriteAll(word, 4))
                    return;
            }
        },
        TIpcLimits{.MaxConnections = 2});
    server.Start();
    auto first = ConnectAs(path, 65534), second = ConnectAs(path, 65534);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->WriteAll("hold", 4) && second->WriteAll("hold", 4));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return serving == 2; }));
    }
    auto refused = ConnectAs(path, 65533);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(Echoed(*refused));
    auto root = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(root);
    EXPECT_TRUE(Echoed(*root));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    char back[4];
    EXPECT_TRUE(first->ReadExact(back, 4) && second->ReadExact(back, 4)); // both answered
}

// Every slot held by as many users as it takes (ids outside any subordinate
// range), half idle, half sending a frame byte by byte: root and another user
// are answered, and the server keeps to its limit.
TEST(IpcServer, UsersHoldingEverySlotLeaveRootAndOthersServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    const TSharedSocketFolder folder("4000:300000:65536\n");
    const QString path = folder.Socket();
    const TIpcLimits limits;
    TIpcServer server(path, FramedEcho, limits);
    server.Start();
    std::vector<std::unique_ptr<TIpcConnection>> holders;
    const int users = limits.MaxConnections / limits.MaxPerUser;
    for (int user = 0; user < users; ++user) {
        ASSERT_EQ(::seteuid(static_cast<uid_t>(100000 + user)), 0);
        for (int i = 0; i < limits.MaxPerUser; ++i)
            holders.push_back(TIpcClient::Connect(path, 2000));
        ASSERT_EQ(::seteuid(0), 0);
    }
    for (std::size_t i = 0; i < holders.size(); ++i) {
        ASSERT_TRUE(holders[i]);
        if (i % 2) { // a frame begun, the rest never sent
            ASSERT_TRUE(holders[i]->WriteAll("w", 1));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return server.ActiveConnections() == limits.MaxConnections; }, 10000))
        << server.ActiveConnections();
    auto root = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(root);
    EXPECT_TRUE(Echoed(*root));
    auto other = ConnectAs(path, 65534);
    ASSERT_TRUE(other);
    EXPECT_TRUE(Echoed(*other));
    EXPECT_TRUE(WaitFor([&] { return server.ActiveConnections() == limits.MaxConnections; }))
        << server.ActiveConnections();
}

TEST(IpcServer, StopEndsIdleConnectionsAndRemovesSocket)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    auto server = std::make_unique<TIpcServer>(path, Echo);
    server->Start();
    auto client = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->WriteAll("abcd", 4));
    char back[4];
    ASSERT_TRUE(client->ReadExact(back, 4));
    EXPECT_FALSE(client->PeerClosed()); // a served connection between requests is open
    server->Stop();
    EXPECT_TRUE(client->PeerClosed());
    EXPECT_FALSE(client->ReadExact(back, 4));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IpcClient, TimesOutWithoutServer)
{
    QTemporaryDir dir;
    int error = 0;
    EXPECT_FALSE(TIpcClient::Connect(dir.filePath("none.sock"), 100, &error));
    EXPECT_EQ(error, ETIMEDOUT);
}

TEST(IpcServer, RefusesToReplaceNonSocket)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TIpcServer server(path, Echo);
    EXPECT_THROW(server.Start(), std::exception);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(IpcServer, ClosesConnectionWhenHandlerReturns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    TIpcServer server(path, [](TIpcConnection&) {});
    server.Start();
    auto client = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(client);
    char byte;
    EXPECT_FALSE(client->ReadExact(&byte, 1));
}

TEST(IpcServer, FrameBegunMustArriveInTimeIdleConnectionsStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    TIpcServer server(path, FramedEcho, TIpcLimits{.FrameTimeoutMs = 300});
    server.Start();
    auto idle = TIpcClient::Connect(path, 2000);
    auto slow = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(idle && slow);
    ASSERT_TRUE(slow->WriteAll("w", 1)); // the frame begins and stalls
    ASSERT_TRUE(WaitFor([&] { return slow->PeerClosed(); }, 30000)) << "the stalled frame was never cut off";
    EXPECT_TRUE(Echoed(*idle)); // idle past the time-out, still served
    slow->SetFrameTimeout(5000);
    slow->ArmDeadline();
    char byte;
    EXPECT_FALSE(slow->ReadExact(&byte, 1));
    EXPECT_EQ(slow->ErrorCode(), 0); // closed by the server
    EXPECT_TRUE(Echoed(*idle));
}

TEST(IpcServer, OneUserCannotTakeEverySlot)
{
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther));
    const QString path = dir.filePath("s.sock");
    TIpcServer server(path, FramedEcho, TIpcLimits{.MaxConnections = 4, .MaxPerUser = 2});
    server.Start();
    auto first = ConnectAs(path, user), second = ConnectAs(path, user), third = ConnectAs(path, user);
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(Echoed(*first));
    EXPECT_TRUE(Echoed(*second));
    EXPECT_FALSE(Echoed(*third)); // closed at once
    if (::geteuid() == 0) {       // root is not limited; other users keep their slots
        auto rootOne = TIpcClient::Connect(path, 2000), rootTwo = TIpcClient::Connect(path, 2000);
        ASSERT_TRUE(rootOne && rootTwo);
        EXPECT_TRUE(Echoed(*rootOne));
        EXPECT_TRUE(Echoed(*rootTwo));
    }
    first.reset();
    EXPECT_TRUE(WaitFor([&] { return server.ActiveConnections() == 1; })) << server.ActiveConnections();
    auto again = ConnectAs(path, user);
    ASSERT_TRUE(again);
    EXPECT_TRUE(Echoed(*again));
}

TEST(IpcServer, StopLetsARunningRequestSendItsReply)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    TIpcServer server(path, [&](TIpcConnection& connection) {
        char word[4];
        if (!connection.WaitForFrame() || !connection.ReadExact(word, 4))
            return;
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; }); // the request runs
        connection.WriteAll(word, 4);
    });
    server.Start();
    auto client = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->WriteAll("stop", 4));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return inside; }));
    }
    std::thread stopping([&] { server.Stop(); });
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(path); })); // no new connections
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    client->SetFrameTimeout(5000);
    client->ArmDeadline();
    char back[4];
    EXPECT_TRUE(client->ReadExact(back, 4));
    EXPECT_EQ(std::string(back, 4), "stop");
    stopping.join();
}

// Sixty-four subordinate ids of one range flood the server with requests
// that each take a turn at the costly step: the flood holds what one user may,
// and root and another user are served every time, root before any other
// turn, the other user after at most one turn of the flood.
TEST(IpcServer, FloodFromSubordinateIdsLeavesRootAndAnotherUserServedInTurn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    const TSharedSocketFolder folder("4000:300000:65536\n");
    const QString path = folder.Socket();
    std::mutex mutex;
    std::vector<unsigned> granted;                             // uids in the order of their turns
    std::vector<std::pair<unsigned, std::size_t>> othersFirst; // uid, turns of others before its own
    const TIpcLimits limits{.TurnsAtOnce = 1};
    TIpcServer server(
        path,
        [&](TIpcConnection& connection) {
            const unsigned uid = connection.PeerUid().value_or(1);
            char word[4];
            while (connection.WaitForFrame() && connection.ReadExact(word, 4) && connection.BeginRequest()) {
                std::optional<TFairTurn> turn = connection.WaitForTurn();
                if (!turn)
                    return;
                {
                    std::lock_guard lock(mutex);
                    if (uid < 300000)
                        othersFirst.emplace_back(uid, turn->TurnsBefore());
                    granted.push_back(uid);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the costly step
                turn.reset();
                if (!connection.WriteAll(word, 4))
                    return;
            }
        },
        limits);
    server.Start();
    std::vector<uid_t> flooders;
    for (uid_t uid = 300000; uid < 300064; ++uid)
        flooders.push_back(uid);
    const vorq::test::TFloodChildren flood(path, flooders, limits.MaxConnections / 64, QByteArray("work", 4),
                                           [](int fd) {
                                               char back[4];
                                               return ::recv(fd, back, 4, MSG_WAITALL) == 4;
                                           });
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return granted.size() >= 50;
        },
        20000))
        << "the flood does not run";
    auto root = TIpcClient::Connect(path, 2000);
    auto other = ConnectAs(path, 65534);
    ASSERT_TRUE(root && other);
    int rootServed = 0, otherServed = 0;
    for (int i = 0; i < 7; ++i) {
        rootServed += Echoed(*root, "work") ? 1 : 0;
        otherServed += Echoed(*other, "work") ? 1 : 0;
        EXPECT_LE(server.ActiveConnections(), limits.MaxPerUser + 2);
    }
    EXPECT_EQ(rootServed, 7);
    EXPECT_EQ(otherServed, 7);
    std::lock_guard lock(mutex);
    ASSERT_EQ(othersFirst.size(), 14u);
    for (const auto& [uid, before] : othersFirst)
        EXPECT_LE(before, uid == 0 ? 0u : 1u) << "uid " << uid;
}

// A flooding child keeps no descriptor it inherits, so a connection the
// server closes ends for its flooder, and no supplementary group of the test.
TEST(FloodChildren, KeepNothingInherited)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch users";
    const TSharedSocketFolder folder;
    const QString path = folder.Socket();
    TIpcServer server(path, FramedEcho);
    server.Start();
    auto held = TIpcClient::Connect(path, 2000); // an accepted socket of the server's
    ASSERT_TRUE(held && Echoed(*held));
    QTemporaryFile marker;
    ASSERT_TRUE(marker.open());
    const QString markerPath = QFileInfo(marker.fileName()).canonicalFilePath();
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    ASSERT_EQ(::getgroups(static_cast<int>(groups.size()), groups.data()), static_cast<int>(groups.size()));
    constexpr gid_t Extra = 64999;
    ASSERT_EQ(::setgroups(1, &Extra), 0);
    constexpr int Connections = 2;
    std::optional<vorq::test::TFloodChildren> flood;
    flood.emplace(path, std::vector<uid_t>{300100}, Connections, QByteArray("work", 4), [](int fd) {
        char back[4];
        return ::recv(fd, back, 4, MSG_WAITALL) == 4;
    });
    ASSERT_EQ(::setgroups(groups.size(), groups.data()), 0);
    ASSERT_TRUE(flood->WaitUntilFlooding(20000));
    for (const pid_t child : flood->Pids()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(child));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch groupsLine =
            QRegularExpression(QStringLiteral("\\nGroups:([^\\n]*)\\n")).match(QString::fromUtf8(status.readAll()));
        ASSERT_TRUE(groupsLine.hasMatch());
        EXPECT_EQ(groupsLine.captured(1).trimmed().toStdString(), "");
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(child));
        int sockets = 0;
        for (const QString& name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (name.toInt() < 3)
                continue;
            char link[4096];
            const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(name)).constData(), link, sizeof link);
            ASSERT_GT(length, 0);
            const QString target = QString::fromLocal8Bit(link, length);
            EXPECT_NE(target, markerPath);
            if (target.startsWith(QStringLiteral("socket:")))
                ++sockets;
            else
                EXPECT_TRUE(target.startsWith(QStringLiteral("pipe:"))) << target.toStdString(); // its ready pipe
        }
        EXPECT_LE(sockets, Connections);
    }
}

// Refusals of one kind give one log line a second at most, each with the
// count of the refusals it stands for.
TEST(IpcServer, RefusalsAreLoggedOnceASecondWithTheirCount)
{
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    const TSharedSocketFolder folder;
    const QString path = folder.Socket();
    TLogLines log("vorq.ipc");
    TIpcServer server(path, FramedEcho, TIpcLimits{.MaxPerUser = 1});
    server.Start();
    auto holder = ConnectAs(path, user);
    ASSERT_TRUE(holder && Echoed(*holder));
    const auto started = std::chrono::steady_clock::now();
    constexpr int Refused = 40;
    for (int i = 0; i < Refused; ++i) {
        auto refused = ConnectAs(path, user);
        ASSERT_TRUE(refused);
        ASSERT_FALSE(Echoed(*refused)); // closed once its refusal was noted
    }
    const QRegularExpression refusal(
        QStringLiteral("^(\\d+) connection\\(s\\) refused since the last such line: their user"));
    int lines = 0, counted = 0;
    const auto count = [&] {
        lines = counted = 0;
        for (const QString& line : log.Lines())
            if (const QRegularExpressionMatch match = refusal.match(line); match.hasMatch()) {
                ++lines;
                counted += match.captured(1).toInt();
            }
    };
    // What the burst held back is written without a later refusal.
    EXPECT_TRUE(WaitFor([&] { return count(), counted >= Refused; }, 10000)) << counted;
    EXPECT_EQ(counted, Refused) << log.Lines().join('\n').toStdString();
    auto last = ConnectAs(path, user);
    ASSERT_TRUE(last);
    ASSERT_FALSE(Echoed(*last));
    EXPECT_TRUE(WaitFor([&] { return count(), counted >= Refused + 1; }, 10000)) << counted;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LE(lines, seconds.count() + 1) << log.Lines().join('\n').toStdString();
    EXPECT_GE(lines, 2);
    EXPECT_EQ(counted, Refused + 1);
}

// A burst and then silence: the count held back is written within a second
// or two, or when the lines go, and each user and kind has lines of its own.
TEST(LogEvery, WritesWhatItHeldBackWithoutALaterEvent)
{
    struct TWritten {
        std::mutex Mutex;
        std::condition_variable Changed;
        std::vector<std::pair<int, int>> Lines; // of kind, with their count
        int Total(int kind)
        {
            int total = 0;
            for (const auto& [of, count] : Lines)
                total += of == kind ? count : 0;
            return total;
        }
    } written;
    const auto line = [&](int kind) {
        return [&written, kind](int count) {
            std::lock_guard lock(written.Mutex);
            written.Lines.emplace_back(kind, count);
            written.Changed.notify_all();
        };
    };
    constexpr int Burst = 40;
    {
        TLogEvery log;
        for (int i = 0; i < Burst; ++i) {
            log.Note(1000, 1, line(1));
            log.Note(1000, 2, line(2));
            log.Note(1001, 1, line(3));
        }
        // Declared after the lines, so released before they go (which may write).
        std::unique_lock lock(written.Mutex);
        EXPECT_TRUE(written.Changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return written.Total(1) >= Burst && written.Total(2) >= Burst && written.Total(3) >= Burst;
        }));
        for (const int kind : {1, 2, 3}) {
            EXPECT_EQ(written.Total(kind), Burst) << kind;
            const auto first = std::find_if(written.Lines.begin(), written.Lines.end(),
                                            [kind](const auto& written) { return written.first == kind; });
            ASSERT_NE(first, written.Lines.end());
            EXPECT_EQ(first->second, 1) << "the first line is written at once";
        }
    }
    written.Lines.clear();
    {
        TLogEvery log;
        for (int i = 0; i < Burst; ++i)
            log.Note(1000, 1, line(1));
    } // what is still held back goes with it
    ASSERT_FALSE(written.Lines.empty());
    EXPECT_EQ(written.Lines.front(), std::pair(1, 1));
    EXPECT_EQ(written.Total(1), Burst);
}
