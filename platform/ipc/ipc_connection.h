#pragma once
// One connection of the service socket: exact reads and writes, the frame
// deadline and idle time-out a server sets, and the state a server needs to
// make room (waiting for a request or for its turn, or serving one).

#include "fair_turns.h"
#include "unique_fd.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace vorq {

class TIpcConnection {
public:
    explicit TIpcConnection(UniqueFd fd);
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

    // Deadlines for a server, so that a peer cannot hold it by sending slowly
    // or not at all: WaitForFrame waits up to the idle time-out for the first
    // byte of the next frame and then starts the frame time-out, within which
    // the reads and writes that follow must be done, until ClearDeadline or
    // BeginRequest. A time-out of 0 (the default) sets none.
    void SetFrameTimeout(int timeoutMs) { FFrameTimeoutMs = timeoutMs; }
    void SetIdleTimeout(int timeoutMs) { FIdleTimeoutMs = timeoutMs; }
    // False when waiting failed, the idle time-out passed (ErrorCode
    // ETIMEDOUT) or the server closed the connection; a closed peer shows in
    // the read that follows. The connection counts as waiting from here until
    // BeginRequest.
    bool WaitForFrame();
    void ArmDeadline();
    void ClearDeadline() { FDeadline.reset(); }
    // A whole request has arrived: from now on the connection is serving it
    // and CloseIfWaiting leaves it alone. Clears the deadline. False when the
    // server closed the connection first (the request is then not served).
    bool BeginRequest();
    // Closes a connection that waits for (or is still reading) its next
    // request or waits for its turn (WaitForTurn); false when it is serving.
    bool CloseIfWaiting();
    // Since when the connection has been waiting (for a request or its turn);
    // nothing while it serves.
    std::optional<std::chrono::steady_clock::time_point> WaitingSince() const;

    // A server shares its turns at the costly step of a request (see
    // fair_turns.h) with the connections of its user (root's own when root).
    void ShareTurns(std::shared_ptr<TFairTurns> turns, std::uint64_t user, bool root);
    // Waits for a turn while serving a request; the connection counts as
    // waiting meanwhile. Nothing when the server closed it first. Without
    // shared turns an empty turn at once.
    std::optional<TFairTurn> WaitForTurn();
    // Whom the connection counts for (see ShareTurns); its peer's uid until
    // a server shares its turns.
    std::uint64_t User() const { return FTurns ? FUser : PeerUid().value_or(~0u); }

    // Whether the peer has closed its end, looked at without waiting or
    // reading: a client holding a connection between requests asks before
    // it sends the next one.
    bool PeerClosed() const;

    // The peer's user and process ids as the kernel saw them when connecting.
    std::optional<unsigned> PeerUid() const;
    std::optional<long> PeerPid() const;

    // Ends both directions; a blocked read or write returns false.
    void Shutdown();
    // Ends reading only: a waiting read returns false, data already received
    // can still be read and a reply can still be written.
    void ShutdownRead();

private:
    // Waits until the socket is ready for events; false (FError set) when the
    // deadline passed or polling failed.
    bool WaitReady(short events);

    enum EState : int { Waiting, Serving, Queued, Closed };

    UniqueFd FFd;
    int FError = 0;
    int FFrameTimeoutMs = 0;
    int FIdleTimeoutMs = 0;
    std::atomic<int> FState{Waiting};
    std::atomic<std::chrono::steady_clock::rep> FWaitingSince{
        std::chrono::steady_clock::now().time_since_epoch().count()};
    std::optional<std::chrono::steady_clock::time_point> FDeadline;
    std::shared_ptr<TFairTurns> FTurns;
    std::uint64_t FUser = 0;
    bool FRoot = false;
};

// The service socket's path: env VORQ_SERVICE_SOCKET, else
// /run/vorq/VorqUpdateService.sock.
QString DefaultServiceSocketPath();

class TIpcClient {
public:
    // Connects to the socket, retrying while it is absent or refuses until
    // timeoutMs pass. Nothing on failure; *errorCode gets errno (ETIMEDOUT
    // when the time ran out).
    static std::unique_ptr<TIpcConnection> Connect(const QString& socketPath, int timeoutMs, int* errorCode = nullptr);
};

} // namespace vorq
