/*
 * Wraps one connected Unix stream socket for both ends of the service socket. A server's handler
 * thread moves the atomic FState from Serving to Waiting (WaitForFrame), from Waiting to Serving
 * (BeginRequest), and from Serving to Queued and back (WaitForTurn). Meanwhile the listening
 * thread may switch a Waiting or Queued connection to Closed through CloseIfWaiting, which shuts
 * the socket down and wakes the turn waiters so the handler's blocked call returns. Reads and
 * writes block plainly until a frame deadline is armed; after that, each step polls first and then
 * sends or receives without blocking.
 */
#include "ipc_connection.h"

#include "folders.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorq {

TIpcConnection::TIpcConnection(UniqueFd fd) : FFd(std::move(fd)) {}

TIpcConnection::~TIpcConnection() = default;

// Polls in rounds until the events come or the deadline passes. Each wait is the time left plus 1
// ms, so rounding down to whole milliseconds cannot wake it just short of the deadline, and at
// most 60000 ms so it fits poll's int. EINTR and a zero result loop back and recompute the time
// left.
bool TIpcConnection::WaitReady(short events)
{
    if (!FDeadline)
        return true; // the blocking call itself waits
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*FDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            FError = ETIMEDOUT;
            return false;
        }
        pollfd ready{FFd.Get(), events, 0};
        const int result = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR) {
            FError = errno;
            return false;
        }
    }
}

bool TIpcConnection::WaitForFrame()
{
    // Only the idle time-out applies while waiting for a new frame, not a frame deadline.
    FDeadline.reset();
    int state = Serving;
    // A Serving connection becomes Waiting; only one the server already Closed stops here.
    if (!FState.compare_exchange_strong(state, Waiting) && state == Closed)
        return false;
    FWaitingSince = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FIdleTimeoutMs);
    pollfd ready{FFd.Get(), POLLIN, 0};
    for (;;) {
        int wait = -1;
        // An idle time-out of 0 polls with -1, without end. Otherwise the time left is recomputed
        // after each EINTR and clamped at 0, so poll never gets a negative, endless wait.
        if (FIdleTimeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        const int result = ::poll(&ready, 1, wait);
        if (result > 0)
            break;
        if (result == 0) {
            FError = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            FError = errno;
            return false;
        }
    }
    ArmDeadline();
    return true;
}

bool TIpcConnection::BeginRequest()
{
    FDeadline.reset();
    int state = Waiting;
    // Already Serving counts as success; false otherwise, as when CloseIfWaiting switched it to
    // Closed first.
    return FState.compare_exchange_strong(state, Serving) || state == Serving;
}

bool TIpcConnection::CloseIfWaiting()
{
    // Retries while another thread changes the state meanwhile; only the thread whose exchange
    // sets Closed shuts the socket down.
    int state = FState;
    do {
        if (state == Closed)
            return true;
        if (state == Serving)
            return false;
    } while (!FState.compare_exchange_weak(state, Closed));
    Shutdown();
    return true;
}

std::optional<std::chrono::steady_clock::time_point> TIpcConnection::WaitingSince() const
{
    const int state = FState;
    if (state != Waiting && state != Queued)
        return std::nullopt;
    // The raw tick count is stored so it fits an atomic; it is turned back into a time point here.
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FWaitingSince.load()));
}

void TIpcConnection::ShareTurns(std::shared_ptr<TFairTurns> turns, std::uint64_t user, bool root)
{
    FTurns = std::move(turns);
    FUser = user;
    FRoot = root;
}

std::optional<TFairTurn> TIpcConnection::WaitForTurn()
{
    if (!FTurns)
        return TFairTurn();
    int state = Serving;
    // The time it starts queueing is what CloseLongestWaitingOf compares.
    if (!FState.compare_exchange_strong(state, Queued))
        return std::nullopt; // closed by the server
    FWaitingSince = std::chrono::steady_clock::now().time_since_epoch().count();
    std::optional<TFairTurn> turn = FTurns->Take(FUser, FRoot, [this] { return FState == Closed; });
    state = Queued;
    // When the server closed it while the turn was being granted, the exchange fails and the local
    // turn is destroyed on return, giving it back at once.
    if (!turn || !FState.compare_exchange_strong(state, Serving))
        return std::nullopt;
    return turn;
}

void TIpcConnection::ArmDeadline()
{
    if (FFrameTimeoutMs > 0)
        FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FFrameTimeoutMs);
    else
        FDeadline.reset();
}

bool TIpcConnection::ReadExact(void* buffer, std::size_t count)
{
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        if (!WaitReady(POLLIN))
            return false;
        // With a deadline, poll has already reported data, so recv must not block past it; EAGAIN
        // just polls again.
        const ssize_t got = ::recv(FFd.Get(), out, count, FDeadline ? MSG_DONTWAIT : 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            FError = got == 0 ? 0 : errno;
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool TIpcConnection::WriteAll(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
        if (!WaitReady(POLLOUT))
            return false;
        // MSG_NOSIGNAL makes a vanished peer give EPIPE instead of a SIGPIPE that would end the
        // process.
        const ssize_t put = ::send(FFd.Get(), in, count, MSG_NOSIGNAL | (FDeadline ? MSG_DONTWAIT : 0));
        if (put < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (put <= 0) {
            FError = put == 0 ? EPIPE : errno;
            return false;
        }
        in += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<unsigned> TIpcConnection::PeerUid() const
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(FFd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return std::nullopt;
    return static_cast<unsigned>(cred.uid);
}

bool TIpcConnection::PeerClosed() const
{
    pollfd ready{FFd.Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, 0);
    if (polled == 0)
        return false;
    if (polled < 0 || (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    // Readable means either pending data or an orderly close; peeking one byte tells them apart
    // without consuming it: 0 is a close, and a real error counts as closed too.
    char byte;
    const ssize_t peeked = ::recv(FFd.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

std::optional<long> TIpcConnection::PeerPid() const
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(FFd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return std::nullopt;
    return static_cast<long>(cred.pid);
}

void TIpcConnection::Shutdown()
{
    ::shutdown(FFd.Get(), SHUT_RDWR);
    // Queued waiters only recheck cancelled on Wake, so without it a connection closed here would
    // keep waiting for its turn.
    if (FTurns)
        FTurns->Wake(); // a wait for a turn ends
}

void TIpcConnection::ShutdownRead()
{
    ::shutdown(FFd.Get(), SHUT_RD);
}

QString DefaultServiceSocketPath()
{
    return PathFromEnvironment("VORQ_SERVICE_SOCKET", QStringLiteral("/run/vorq/VorqUpdateService.sock"));
}

std::unique_ptr<TIpcConnection> TIpcClient::Connect(const QString& socketPath, int timeoutMs, int* errorCode)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        if (errorCode)
            *errorCode = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.Valid()) {
            if (errorCode)
                *errorCode = errno;
            return nullptr;
        }
        if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return std::make_unique<TIpcConnection>(std::move(fd));
        const int error = errno;
        // errno is saved before closing, which could overwrite it.
        fd.Reset();
        // The server is not up or its backlog is full, so it is retried every 50 ms with a fresh
        // socket; any other error ends at once. A timeoutMs of 0 or less makes a single attempt.
        const bool waitable = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!waitable || std::chrono::steady_clock::now() >= deadline) {
            if (errorCode)
                *errorCode = waitable ? ETIMEDOUT : error;
            return nullptr;
        }
        QThread::msleep(50);
    }
}

} // namespace vorq
