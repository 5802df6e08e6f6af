#pragma once
// Streaming SHA-256 (OpenSSL's libcrypto: the fastest of the libraries at
// hand, with the processor's SHA instructions where it has them).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

namespace vorq {

class TSha256 {
public:
    static constexpr int Size = 32;

    TSha256();
    ~TSha256();
    TSha256(TSha256&&) noexcept;
    TSha256& operator=(TSha256&&) noexcept;
    void Update(const void* data, std::size_t count);
    void Update(const QByteArray& data) { Update(data.constData(), static_cast<std::size_t>(data.size())); }
    // The digest of everything given so far; the object is then spent.
    QByteArray Final();

    static QByteArray Of(const QByteArray& data);
    // Digest of a whole file; raises EVorqError when it cannot be read. The
    // file's size goes to *size when given.
    static QByteArray OfFile(const QString& path, qint64* size = nullptr);

private:
    struct TContextFree {
        void operator()(void* context) const;
    };
    std::unique_ptr<void, TContextFree> FContext;
    bool FDone = false;
};

// SHA-256 of a stream computed on a thread of its own, so that whoever
// produces the data goes on meanwhile. Update copies the data; it waits when
// more than a few MiB are queued.
class TSha256OnThread {
public:
    TSha256OnThread();
    ~TSha256OnThread(); // waits for the thread
    TSha256OnThread(const TSha256OnThread&) = delete;
    TSha256OnThread& operator=(const TSha256OnThread&) = delete;

    void Update(const void* data, std::size_t count);
    // Starts afresh: what was given so far no longer counts.
    void Reset();
    // The digest of everything given since the start (or the last Reset).
    QByteArray Final();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace vorq
