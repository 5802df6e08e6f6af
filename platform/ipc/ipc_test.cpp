#include "ipc_server.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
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
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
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
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    TIpcServer server(path, FramedEcho, TIpcLimits{.MaxConnections = 3});
    server.Start();
    std::vector<std::unique_ptr<TIpcConnection>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(TIpcClient::Connect(path, 2000));
        ASSERT_TRUE(clients.back());
        ASSERT_TRUE(Echoed(*clients.back()));
    }
    ASSERT_TRUE(Echoed(*clients[0])); // now the second has waited longest
    auto late = TIpcClient::Connect(path, 2000);
    ASSERT_TRUE(late);
    EXPECT_TRUE(Echoed(*late));
    EXPECT_FALSE(Echoed(*clients[1]));
    EXPECT_TRUE(Echoed(*clients[0]));
    EXPECT_TRUE(Echoed(*clients[2]));
    EXPECT_TRUE(WaitFor([&] { return server.ActiveConnections() == 3; })) << server.ActiveConnections();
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

// Every slot held by one user's subordinate ids (as a user namespace gives
// them), half idle, half sending a frame byte by byte: root and another user
// are answered, and the server keeps to its limit.
TEST(IpcServer, OneUserHoldingEverySlotLeavesRootAndOthersServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as other users";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeGroup | QFile::ExeOther));
    const QString path = dir.filePath("s.sock");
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
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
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
