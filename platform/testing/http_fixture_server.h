#pragma once
// A small HTTP/1.1 server for tests, on 127.0.0.1 and a free port, serving
// each connection in turn on its own thread with a reply chosen by the test:
// any status and headers, no length, a slow trickle or a dropped connection.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace vorq::test {

struct FixtureRequest {
    QByteArray Method;
    QByteArray Path;
    QMap<QByteArray, QByteArray> Headers; // lower-case names
};

struct FixtureReply {
    int Status = 200;
    QByteArray Reason = "OK";
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    bool SendLength = true; // without it the body ends when the connection closes
    qint64 DropAfter = -1;  // close after this many body bytes
    int TrickleChunk = 0;   // send the body in chunks of this size...
    int TrickleDelayMs = 0; // ...with this pause between them

    void Header(const QByteArray& name, const QByteArray& value) { Headers.append(qMakePair(name, value)); }
};

// A body of the given size that shows misplaced or repeated bytes.
QByteArray FixturePayload(int size);

// The answers the client's tests run against, by path, each serving body:
// "/plain" (200), "/404", "/500", "/nolength", "/trickle" (eight slow chunks),
// "/drop" (closed after 5000 bytes), "/redirect" (302 to "/plain"),
// "/range" (206 from byte 1000 when asked for "bytes=1000-", else 200) and
// "/wrongrange" (206 from another offset than asked).
FixtureReply PlannedReply(const FixtureRequest& request, const QByteArray& body);

class HttpFixtureServer {
public:
    using Handler = std::function<FixtureReply(const FixtureRequest&)>;
    explicit HttpFixtureServer(Handler handler);
    ~HttpFixtureServer();
    HttpFixtureServer(const HttpFixtureServer&) = delete;
    HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

    quint16 Port() const { return FPort; }
    QString Url(const QString& path) const;
    QList<FixtureRequest> Requests() const;

private:
    void Serve();
    void Answer(int fd);

    Handler FHandler;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QList<FixtureRequest> FRequests;
    std::thread FThread;
};

} // namespace vorq::test
