/*
 * Runs the service socket's listener. ListenLoop polls the listening socket and an eventfd, reaps
 * finished slots and hands each accepted socket to Accept. Accept checks the per-user and server
 * limits under FMutex, may close a waiting connection through MakeRoom, and starts a handler
 * thread in a new TSlot. FMutex guards FSlots, FStopping and the subordinate-id table; handler
 * threads take it only to mark their slot Done. FSlots is a std::list so that the slot reference
 * each handler thread holds stays valid until the slot is reaped.
 */
#include "ipc_server.h"

#include "vorq_error.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vorq {

namespace {

[[noreturn]] void Fail(const QString& what, const QString& path)
{
    // Builds the message from the current errno, so errno must hold the cause when this is called.
    throw EVorqError(what + path + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) +
                     QStringLiteral(")"));
}

} // namespace

Q_LOGGING_CATEGORY(lcIpc, "vorq.ipc")

TIpcServer::TIpcServer(QString socketPath, THandler handler, TIpcLimits limits)
    : FPath(std::move(socketPath)), FHandler(std::move(handler)), FLimits(limits)
{}

TIpcServer::~TIpcServer()
{
    Stop();
}

void TIpcServer::Start()
{
    const QByteArray path = FPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        throw EVorqError(QStringLiteral("Za długa ścieżka gniazda: ") + FPath);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    const QString folder = QFileInfo(FPath).absolutePath();
    if (!QDir().mkpath(folder))
        throw EVorqError(QStringLiteral("Nie można utworzyć folderu: ") + folder);
    struct stat old {};
    // lstat does not follow a symlink, so only a leftover socket file itself is removed; anything
    // else at the path stops the start.
    if (::lstat(path.constData(), &old) == 0) {
        if (!S_ISSOCK(old.st_mode))
            throw EVorqError(QStringLiteral("Ścieżka gniazda jest zajęta: ") + FPath);
        ::unlink(path.constData());
    }

    UniqueFd listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listenFd.Valid())
        Fail(QStringLiteral("Nie można utworzyć gniazda: "), FPath);
    if (::bind(listenFd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail(QStringLiteral("Nie można nasłuchiwać na gnieździe: "), FPath);
    // From here on a failure removes the socket file again.
    auto failBound = [&](const std::system_error* cause) {
        // errno is taken before unlink can change it, or a thread failure's own code is used, and
        // it is restored for Fail's message.
        const int error = cause ? cause->code().value() : errno;
        ::unlink(path.constData());
        errno = error;
        Fail(QStringLiteral("Nie można nasłuchiwać na gnieździe: "), FPath);
    };
    // Mode 0666 lets every local user connect; the limits decide what each may hold.
    if (::chmod(path.constData(), 0666) != 0 || ::listen(listenFd.Get(), 64) != 0)
        failBound(nullptr);
    UniqueFd wakeFd(::eventfd(0, EFD_CLOEXEC));
    if (!wakeFd.Valid())
        failBound(nullptr);
    FSubordinates = TSubordinateIds::Load(TSubordinateIds::DefaultPath());
    FSubordinatesRead = std::chrono::steady_clock::now();
    // Made before the listener starts, as every accepted connection shares them.
    FTurns = std::make_shared<TFairTurns>(FLimits.TurnsAtOnce);
    FListenFd = std::move(listenFd);
    FWakeFd = std::move(wakeFd);
    FStopping = false;
    try {
        FListener = std::thread([this] { ListenLoop(); });
    } catch (const std::system_error& error) {
        FListenFd.Reset();
        FWakeFd.Reset();
        failBound(&error);
    }
}

void TIpcServer::Stop()
{
    // Not started or already stopped: nothing to do, so the destructor's call after an explicit
    // Stop returns at once.
    if (!FListener.joinable())
        return;
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        // ShutdownRead makes a handler waiting for its next frame see the peer gone, while one
        // serving a request can still write its reply.
        for (TSlot& slot : FSlots)
            if (slot.Connection)
                slot.Connection->ShutdownRead(); // a running request still sends its reply
    }
    const uint64_t one = 1;
    // Any nonzero eventfd counter makes the listener's poll return.
    [[maybe_unused]] ssize_t ignored = ::write(FWakeFd.Get(), &one, sizeof one);
    FListener.join();
    FListenFd.Reset();
    FWakeFd.Reset();
    ::unlink(FPath.toLocal8Bit().constData());
    // With the listener joined no slot is added any more. The slots are moved out and joined
    // without the lock, because each handler thread takes FMutex to mark itself Done and would
    // otherwise wait for ever.
    std::list<TSlot> ending;
    {
        std::lock_guard lock(FMutex);
        ending.swap(FSlots);
    }
    for (TSlot& slot : ending)
        slot.Thread.join();
}

std::uint64_t TIpcServer::UserOf(unsigned uid)
{
    if (uid == 0)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - FSubordinatesRead >= std::chrono::seconds(1)) { // a change counts within a second
        FSubordinates = TSubordinateIds::Load(TSubordinateIds::DefaultPath());
        FSubordinatesRead = now;
    }
    // For example, a uid inside user 1000's subordinate range counts as 1000. An owner of 0 maps
    // to 1 << 32, which no 32-bit uid equals, keeping it apart from root's 0 and from every real
    // uid.
    const std::optional<unsigned> owner = FSubordinates.OwnerOf(uid);
    if (!owner)
        return uid;
    // root's own subordinate ids are a user like any other, never root
    return *owner == 0 ? std::uint64_t(1) << 32 : *owner;
}

int TIpcServer::OpenOf(std::uint64_t user) const
{
    int open = 0;
    for (const TSlot& slot : FSlots)
        open += !slot.Done && !slot.Closed && slot.Uid != 0 && slot.User == user ? 1 : 0;
    return open;
}

int TIpcServer::OpenConnections() const
{
    int count = 0;
    for (const TSlot& slot : FSlots)
        count += slot.Done || slot.Closed ? 0 : 1;
    return count;
}

int TIpcServer::ActiveConnections() const
{
    std::lock_guard lock(FMutex);
    return OpenConnections();
}

bool TIpcServer::CloseLongestWaitingOf(std::uint64_t user)
{
    for (;;) {
        TSlot* longest = nullptr;
        std::chrono::steady_clock::time_point since;
        for (TSlot& slot : FSlots) {
            // Only open, non-root connections of user whose WaitingSince reports a time, Waiting
            // or Queued, are candidates.
            if (slot.Done || slot.Closed || !slot.Connection || slot.Uid == 0 || slot.User != user)
                continue;
            const auto waiting = slot.Connection->WaitingSince();
            if (waiting && (!longest || *waiting < since)) {
                longest = &slot;
                since = *waiting;
            }
        }
        if (!longest)
            return false;
        longest->Closed = true; // counted out even when it began a request meanwhile
        // When the connection began serving after WaitingSince was read, CloseIfWaiting refuses.
        // Closed is then reset and the search repeats without it, since a serving connection
        // reports no waiting time.
        if (longest->Connection->CloseIfWaiting()) {
            FLog.Note(0, LogMadeRoom, [uid = longest->Uid](int count) {
                qCInfo(lcIpc).noquote() << QStringLiteral("server full: %1 waiting connection(s) closed to make room "
                                                          "since the last such line (the last of uid %2)")
                                               .arg(count)
                                               .arg(uid);
            });
            return true;
        }
        longest->Closed = false;
    }
}

bool TIpcServer::MakeRoom(std::uint64_t user, bool root)
{
    // held[user] below adds the new user with 0 when it holds none, so it appears in order too.
    std::map<std::uint64_t, int> held; // users other than root, by connections open
    for (const TSlot& slot : FSlots)
        if (!slot.Done && !slot.Closed && slot.Uid != 0)
            ++held[slot.User];
    const int own = root ? 0 : held[user];
    std::vector<std::pair<int, std::uint64_t>> order;
    for (const auto& [other, count] : held)
        order.emplace_back(count, other);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // When the new connection's user is among those holding the most, its own longest-waiting
    // connection goes first.
    if (!root && !order.empty() && own == order.front().first && CloseLongestWaitingOf(user))
        return true; // its own user holds the most
    for (const auto& [count, other] : order) {
        // Example: with own 3, a user holding 5 loses one, since the new user would then hold 4,
        // and at 4 the loop stops. For root own is 0, so any user holding 2 or more may lose one.
        if (count <= own + 1)
            break; // a user holding no more than the new one would is left alone
        if (other != user && CloseLongestWaitingOf(other))
            return true;
    }
    return false;
}

void TIpcServer::ReapDone(std::unique_lock<std::mutex>& lock)
{
    std::list<TSlot> done;
    for (auto it = FSlots.begin(); it != FSlots.end();) {
        auto next = std::next(it);
        if (it->Done)
            done.splice(done.end(), FSlots, it);
        it = next;
    }
    // Joining with the lock released keeps Accept and ActiveConnections from waiting while a
    // thread marked Done still closes its socket.
    lock.unlock();
    for (TSlot& slot : done)
        slot.Thread.join();
    lock.lock();
}

void TIpcServer::ListenLoop()
{
    int lastAcceptError = 0;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            ReapDone(lock);
            if (FStopping)
                return;
        }
        pollfd fds[2] = {{FListenFd.Get(), POLLIN, 0}, {FWakeFd.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcIpc) << "server stops accepting, poll failed: errno" << errno << std::strerror(errno);
            return;
        }
        if (fds[1].revents)
            return;
        UniqueFd fd(::accept4(FListenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd.Valid()) {
            const int error = errno;
            if (error != EINTR && error != EAGAIN && error != ECONNABORTED && error != lastAcceptError)
                qCWarning(lcIpc) << "accept failed: errno" << error << std::strerror(error);
            lastAcceptError = error; // a run of the same failure is logged once
            // These errors leave the listening socket readable, so without a pause the loop would
            // spin.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let handles free up
            continue;
        }
        lastAcceptError = 0;
        Accept(std::move(fd));
        std::lock_guard lock(FMutex);
        if (FStopping)
            return;
    }
}

void TIpcServer::Accept(UniqueFd fd)
{
    // Returning before the connection is stored in a slot drops its only reference and closes the
    // socket.
    auto connection = std::make_shared<TIpcConnection>(std::move(fd));
    const std::optional<unsigned> uid = connection->PeerUid();
    std::lock_guard lock(FMutex);
    if (FStopping)
        return;
    if (!uid) {
        qCWarning(lcIpc) << "connection refused: its peer's user cannot be read: errno" << errno;
        return;
    }
    const bool root = *uid == 0;
    const std::uint64_t user = UserOf(*uid);
    if (!root && OpenOf(user) >= FLimits.MaxPerUser) {
        FLog.Note(0, LogUserFull, [uid = *uid, held = FLimits.MaxPerUser](int count) {
            qCWarning(lcIpc).noquote() << QStringLiteral("%1 connection(s) refused since the last such line: their "
                                                         "user holds %2 connections already (the last of uid %3)")
                                              .arg(count)
                                              .arg(held)
                                              .arg(uid);
        });
        return; // closed as it goes
    }
    // MakeRoom is tried for root too, so root's connection may close another user's waiting one,
    // and root is served even when none can go.
    if (OpenConnections() >= FLimits.MaxConnections && !MakeRoom(user, root) && !root) {
        FLog.Note(0, LogServerFull, [uid = *uid, open = FLimits.MaxConnections](int count) {
            qCWarning(lcIpc).noquote() << QStringLiteral("%1 connection(s) refused since the last such line: all %2 "
                                                         "connections are open and none may go (the last of uid %3)")
                                              .arg(count)
                                              .arg(open)
                                              .arg(uid);
        });
        return;
    }
    connection->SetFrameTimeout(FLimits.FrameTimeoutMs);
    connection->SetIdleTimeout(FLimits.IdleTimeoutMs);
    connection->ShareTurns(FTurns, user, root);
    FSlots.emplace_back();
    TSlot& slot = FSlots.back();
    slot.Uid = *uid;
    slot.User = user;
    slot.Connection = std::move(connection);
    // When no thread can be made, the slot is removed with its Thread never joinable, and the
    // connection closes with it.
    try {
        StartSlot(slot);
    } catch (const std::system_error& error) {
        qCWarning(lcIpc) << "connection closed, no thread for it:" << error.what() << "errno" << error.code().value();
        FSlots.pop_back(); // no thread to spare: the connection is closed
    }
}

void TIpcServer::StartSlot(TSlot& slot)
{
    // The lambda keeps its own shared_ptr so the connection outlives the slot's reset below. The
    // slot reference stays valid because a slot is removed only after Done is seen.
    slot.Thread = std::thread([this, &slot, connection = slot.Connection]() mutable {
        // Every exception is caught, since one escaping a std::thread would call std::terminate
        // and end the whole service.
        try {
            FHandler(*connection);
        } catch (const std::system_error& error) {
            // a handler failure ends its connection only
            qCWarning(lcIpc) << "connection ended by its handler's failure:" << error.what() << "errno"
                             << error.code().value();
        } catch (const std::exception& error) {
            qCWarning(lcIpc) << "connection ended by its handler's failure:" << error.what();
        } catch (...) {
            qCWarning(lcIpc) << "connection ended by its handler's failure";
        }
        {
            // Done and the reset happen together under FMutex, so the listener sees either the
            // live connection or none.
            std::lock_guard done(FMutex);
            slot.Done = true;
            slot.Connection.reset();
        }
        // The last reference is dropped outside the lock, so closing the socket does not hold
        // FMutex.
        connection.reset(); // closes the socket now
    });
}

} // namespace vorq
