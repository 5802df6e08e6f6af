#pragma once
// One connection of the service socket, the stand-in for a pipe instance.

#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace vorq {

class TIpcConnection {
public:
    explicit TIpcConnection(int fd);
    ~TIpcConnection();
    TIpcConnection(const TIpcConnection&) = delete;
    TIpcConnection& operator=(const TIpcConnection&) = delete;

    // Each moves exactly count bytes, waiting as long as it takes (or until
    // the deadline, see below); false when the peer closed or the socket
    // failed (ErrorCode then holds errno, 0 for a closed peer, ETIMEDOUT when
    // the deadline passed).
    bool ReadExact(void* buffer, std::size_t count);
    bool WriteAll(const void* buffer, std::size_t count);
    int ErrorCode() const { return FError; }

    // Deadlines for a server, so that a peer cannot hold it by sending slowly:
    // WaitForFrame waits without limit for the first byte of the next frame
    // (a connection may rightly stay idle between requests) and then starts
    // the frame time-out, within which the reads and writes that follow must
    // be done, until ClearDeadline. A time-out of 0 (the default) sets none.
    void SetFrameTimeout(int timeoutMs) { FFrameTimeoutMs = timeoutMs; }
    // False when waiting failed; a closed peer shows in the read that follows.
    bool WaitForFrame();
    void ArmDeadline();
    void ClearDeadline() { FDeadline.reset(); }

    // The peer's user id as the kernel saw it when connecting.
    std::optional<unsigned> PeerUid() const;

    // Ends both directions; a blocked read or write returns false.
    void Shutdown();
    // Ends reading only: a waiting read returns false, data already received
    // can still be read and a reply can still be written.
    void ShutdownRead();

private:
    // Waits until the socket is ready for events; false (FError set) when the
    // deadline passed or polling failed.
    bool WaitReady(short events);

    int FFd;
    int FError = 0;
    int FFrameTimeoutMs = 0;
    std::optional<std::chrono::steady_clock::time_point> FDeadline;
};

// The service socket's path: env VORQ_SERVICE_SOCKET, else
// /run/vorq/VorqUpdateService.sock.
QString DefaultServiceSocketPath();

class TIpcClient {
public:
    // Connects to the socket, retrying while it is absent or refuses until
    // timeoutMs pass. Nothing on failure; *errorCode gets errno (ETIMEDOUT
    // when the time ran out).
    static std::unique_ptr<TIpcConnection> Connect(const QString& socketPath, int timeoutMs,
                                                   int* errorCode = nullptr);
};

} // namespace vorq
