#include "ipc_server.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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
    }, 3);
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
