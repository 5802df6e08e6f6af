#pragma once
// HTTP HEAD and GET on libcurl: plain http only, no redirects followed,
// an exact connect time-out, byte-range resume and progress callbacks.
// Failures raise vorq::EVorqError.

#include "vorq_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <memory>

namespace vorq {

struct HttpHeadReply {
    long Status = 0;
    bool HasLastModified = false;
    QDateTime LastModified; // UTC
    qint64 ContentLength = -1;
};

// Receives one GET. Any exception thrown from a callback ends the transfer
// and leaves Get with that exception.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Once per GET, before the first body byte. partial: the body continues
    // at the requested offset (206); otherwise it is the whole resource.
    virtual void ResponseStarted(long status, qint64 contentLength, bool partial) = 0;
    virtual void BodyData(const char* data, std::size_t size) = 0;
    virtual void WorkBegin(qint64 expected) { (void)expected; }
    virtual void Work(qint64 done) { (void)done; }
    virtual void WorkEnd() {}
    // Polled at least once a second; true aborts the transfer.
    virtual bool Cancelled() { return false; }
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetConnectTimeoutMs(long ms) { FConnectTimeoutMs = ms; } // 0: the library's default
    void SetTotalTimeoutMs(long ms) { FTotalTimeoutMs = ms; }     // 0: none
    void SetUserAgent(const QString& agent) { FUserAgent = agent.toUtf8(); }
    void SetAccept(const QString& accept) { FAccept = accept.toUtf8(); }
    void SetContentType(const QString& type) { FContentType = type.toUtf8(); }

    // Raises on a transport failure; any status is returned.
    HttpHeadReply Head(const QString& url);

    // Raises on a transport failure and on every status but 200, or 206 for
    // a honoured range request. resumeFrom > 0 asks for the bytes from there on.
    // Returns the status.
    long Get(const QString& url, qint64 resumeFrom, HttpTransfer& transfer);

    // A GET of a small resource into memory; raises above maxBytes.
    QByteArray GetSmall(const QString& url, qint64 maxBytes);

private:
    struct Handle;
    std::unique_ptr<Handle> NewHandle(const QString& url);

    long FConnectTimeoutMs = 0;
    long FTotalTimeoutMs = 0;
    QByteArray FUserAgent;
    QByteArray FAccept;
    QByteArray FContentType;
};

} // namespace vorq
