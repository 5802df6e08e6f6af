#include "ipc_server.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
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

// Echoes one 4-byte word per frame, with the frame deadline.
void FramedEcho(TIpcConnection& connection)
{
    char word[4];
    while (connection.WaitForFrame() && connection.ReadExact(word, 4)) {
        connection.ClearDeadline();
        if (!connection.WriteAll(word, 4))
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

TEST(IpcServer, CapsConnectionsAndServesWaitingClientsLater)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    std::atomic<int> running{0}, peak{0};
    TIpcServer server(path, [&](TIpcConnection& c) {
        const int now = ++running;
        int old = peak.load();
        while (now > old && !peak.compare_exchange_weak(old, now)) {}
        Echo(c);
        --running;
    }, TIpcLimits{.MaxConnections = 3});
    server.Start();
    std::vector<std::unique_ptr<TIpcConnection>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(TIpcClient::Connect(path, 2000));
        ASSERT_TRUE(clients.back());
    }
    char back[4];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clients[i]->WriteAll("wxyz", 4));
        ASSERT_TRUE(clients[i]->ReadExact(back, 4));
    }
    EXPECT_EQ(server.ActiveConnections(), 3);
    clients[0].reset();
    clients[1].reset();
    for (int i = 3; i < 5; ++i) {
        ASSERT_TRUE(clients[i]->WriteAll("wxyz", 4));
        ASSERT_TRUE(clients[i]->ReadExact(back, 4));
    }
    EXPECT_EQ(peak.load(), 3);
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
    server->Stop();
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
    if (::geteuid() == 0) { // root is not limited; other users keep their slots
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
