/*
 * Runs a single-threaded HTTP server on loopback for tests. The constructor binds port 0 so the
 * kernel picks a free port, reads it back with getsockname, and starts Serve on a thread. Serve
 * polls every 50 ms so it notices FStop, and answers one connection at a time. Answer reads the
 * head, records the request under FLock, asks the handler for a reply and writes it; Serve then
 * closes the connection. PlannedReply and FixturePayload give tests fixed replies by path and a
 * patterned body.
 */
#include "http_fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vorq::test {

namespace {

bool SendAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, so a
        // client that hangs up early only ends its own reply.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

} // namespace

HttpFixtureServer::HttpFixtureServer(Handler handler) : FHandler(std::move(handler))
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListen, 16) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("fixture server cannot listen");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

HttpFixtureServer::~HttpFixtureServer()
{
    // FStop is set before join; Serve and Answer check it at least every 50 ms poll, so join
    // returns soon.
    FStop = true;
    FThread.join();
    ::close(FListen);
}

QString HttpFixtureServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

QList<FixtureRequest> HttpFixtureServer::Requests() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

void HttpFixtureServer::Serve()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Answer(fd);
        ::close(fd);
    }
}

void HttpFixtureServer::Answer(int fd)
{
    QByteArray head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The head is read until the blank line, 65536 bytes, stop, or a 5-second limit; any request
    // body stays unread.
    while (!head.contains("\r\n\r\n") && head.size() < 65536 && !FStop && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, got);
    }
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    if (lines.isEmpty())
        return;
    FixtureRequest request;
    // "GET /plain HTTP/1.1" gives Method "GET" and Path "/plain"; value() gives an empty array for
    // a missing field.
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    // Header lines start at index 1; trimmed removes the '\r' left by splitting on '\n', and lines
    // with no colon, or a colon at 0, are skipped.
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    {
        std::lock_guard<std::mutex> guard(FLock);
        FRequests.append(request);
    }
    const FixtureReply reply = FHandler(request);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + " " + reply.Reason + "\r\n";
    for (const auto& header : reply.Headers)
        out += header.first + ": " + header.second + "\r\n";
    if (reply.SendLength)
        out += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    // Closing after every reply lets a reply without Content-Length end when the socket closes.
    out += "Connection: close\r\n\r\n";
    // A HEAD request gets only the head, though its Content-Length is still that of the full body.
    if (!SendAll(fd, out.constData(), out.size()) || request.Method == "HEAD")
        return;
    qint64 total = reply.Body.size();
    // With a 20000-byte body and DropAfter 5000, only the first 5000 bytes are sent.
    if (reply.DropAfter >= 0 && reply.DropAfter < total)
        total = reply.DropAfter;
    // Without trickle, chunk equals total and the loop sends once; an empty body sends nothing.
    const qint64 chunk = reply.TrickleChunk > 0 ? reply.TrickleChunk : total;
    for (qint64 at = 0; at < total && !FStop; at += chunk) {
        if (!SendAll(fd, reply.Body.constData() + at, std::min(chunk, total - at)))
            return;
        // The pause falls only between chunks, never after the last one.
        if (reply.TrickleDelayMs > 0 && at + chunk < total)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.TrickleDelayMs));
    }
    // After the cut body, shutdown makes the client see the end at once, before Serve closes the
    // descriptor.
    if (reply.DropAfter >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace vorq::test

namespace vorq::test {

QByteArray FixturePayload(int size)
{
    QByteArray data(size, '\0');
    // Bytes 0, 1 and 2 are 0, 7 and 14; the i / 251 term shifts the sequence by one every 251
    // bytes, so runs taken from different offsets rarely look alike.
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

FixtureReply PlannedReply(const FixtureRequest& request, const QByteArray& body)
{
    FixtureReply reply;
    reply.Body = body;
    const QByteArray& path = request.Path;
    const QByteArray total = QByteArray::number(body.size());
    if (path == "/404") {
        reply.Status = 404;
        reply.Reason = "Not Found";
        reply.Body = "missing";
    } else if (path == "/500") {
        reply.Status = 500;
        reply.Reason = "Internal Server Error";
        reply.Body.clear();
    } else if (path == "/nolength") {
        reply.SendLength = false;
    } else if (path == "/trickle") {
        // Eight chunks: a 16000-byte body gives chunks of 2000, and a body under 8 bytes gets
        // chunks of 1.
        reply.TrickleChunk = std::max(1, int(body.size() / 8));
        reply.TrickleDelayMs = 20;
    } else if (path == "/drop") {
        reply.DropAfter = 5000;
    } else if (path == "/redirect") {
        reply.Status = 302;
        reply.Reason = "Found";
        reply.Header("Location", "/plain");
        reply.Body = "moved";
    } else if (path == "/range" && request.Headers.value("range") == "bytes=1000-") {
        reply.Status = 206;
        reply.Reason = "Partial Content";
        // For a 20000-byte body this sends "bytes 1000-19999/20000" with the body from offset
        // 1000.
        reply.Header("Content-Range", "bytes 1000-" + QByteArray::number(body.size() - 1) + "/" + total);
        reply.Body = body.mid(1000);
    } else if (path == "/wrongrange") {
        reply.Status = 206;
        reply.Reason = "Partial Content";
        // Claims a range from byte 0 and sends the full body, whatever range was asked for.
        reply.Header("Content-Range", "bytes 0-" + QByteArray::number(body.size() - 1) + "/" + total);
    }
    return reply;
}

} // namespace vorq::test
