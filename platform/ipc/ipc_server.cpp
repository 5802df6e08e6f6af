#include "ipc_server.h"

#include "vorq_error.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace vorq {

namespace {

[[noreturn]] void Fail(const QString& what, const QString& path)
{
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
    if (::lstat(path.constData(), &old) == 0) {
        if (!S_ISSOCK(old.st_mode))
            throw EVorqError(QStringLiteral("Ścieżka gniazda jest zajęta: ") + FPath);
        ::unlink(path.constData());
    }

    FListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListenFd < 0)
        Fail(QStringLiteral("Nie można utworzyć gniazda: "), FPath);
    if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0666) != 0 || ::listen(FListenFd, 64) != 0) {
        const int error = errno;
        ::close(FListenFd);
        FListenFd = -1;
        errno = error;
        Fail(QStringLiteral("Nie można nasłuchiwać na gnieździe: "), FPath);
    }
    FWakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (FWakeFd < 0) {
        const int error = errno;
        ::close(FListenFd);
        FListenFd = -1;
        ::unlink(path.constData());
        errno = error;
        Fail(QStringLiteral("Nie można nasłuchiwać na gnieździe: "), FPath);
    }
    FStopping = false;
    FListener = std::thread([this] { ListenLoop(); });
}

void TIpcServer::Stop()
{
    if (!FListener.joinable())
        return;
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        for (TSlot& slot : FSlots)
            if (slot.Connection)
                slot.Connection->ShutdownRead(); // a running request still sends its reply
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(FWakeFd, &one, sizeof one);
    FListener.join();
    ::close(FListenFd);
    ::close(FWakeFd);
    FListenFd = FWakeFd = -1;
    ::unlink(FPath.toLocal8Bit().constData());
    std::list<TSlot> ending;
    {
        std::lock_guard lock(FMutex);
        ending.swap(FSlots);
    }
    for (TSlot& slot : ending)
        slot.Thread.join();
}

bool TIpcServer::UserHasRoom(unsigned uid) const
{
    if (uid == 0)
        return true;
    int open = 0;
    for (const TSlot& slot : FSlots)
        open += !slot.Done && !slot.Closed && slot.Uid == uid ? 1 : 0;
    return open < FLimits.MaxPerUser;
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

bool TIpcServer::CloseLongestWaiting()
{
    for (;;) {
        TSlot* longest = nullptr;
        std::chrono::steady_clock::time_point since;
        for (TSlot& slot : FSlots) {
            if (slot.Done || slot.Closed || !slot.Connection)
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
        if (longest->Connection->CloseIfWaiting()) {
            qCInfo(lcIpc) << "server full: closed the longest waiting connection, of user" << longest->Uid;
            return true;
        }
        longest->Closed = false;
    }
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
        pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcIpc) << "server stops accepting, poll failed: errno" << errno << std::strerror(errno);
            return;
        }
        if (fds[1].revents)
            return;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error != EINTR && error != EAGAIN && error != ECONNABORTED && error != lastAcceptError)
                qCWarning(lcIpc) << "accept failed: errno" << error << std::strerror(error);
            lastAcceptError = error; // a run of the same failure is logged once
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let handles free up
            continue;
        }
        lastAcceptError = 0;
        auto connection = std::make_shared<TIpcConnection>(fd);
        const std::optional<unsigned> uid = connection->PeerUid();
        std::lock_guard lock(FMutex);
        if (FStopping)
            return;
        if (!uid || !UserHasRoom(*uid)) {
            qCWarning(lcIpc) << "connection refused: user" << uid.value_or(-1) << "has" << FLimits.MaxPerUser
                             << "connections open";
            continue; // closed as it goes
        }
        if (OpenConnections() >= FLimits.MaxConnections && !CloseLongestWaiting() && *uid != 0) {
            qCWarning(lcIpc) << "connection refused: all" << FLimits.MaxConnections
                             << "connections are serving requests; user" << *uid;
            continue;
        }
        connection->SetFrameTimeout(FLimits.FrameTimeoutMs);
        connection->SetIdleTimeout(FLimits.IdleTimeoutMs);
        FSlots.emplace_back();
        TSlot& slot = FSlots.back();
        slot.Uid = *uid;
        slot.Connection = std::move(connection);
        try {
            StartSlot(slot);
        } catch (const std::system_error& error) {
            qCWarning(lcIpc) << "connection closed, no thread for it:" << error.what() << "errno"
                             << error.code().value();
            FSlots.pop_back(); // no thread to spare: the connection is closed
        }
    }
}

void TIpcServer::StartSlot(TSlot& slot)
{
    slot.Thread = std::thread([this, &slot, connection = slot.Connection]() mutable {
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
            std::lock_guard done(FMutex);
            slot.Done = true;
            slot.Connection.reset();
        }
        connection.reset(); // closes the socket now
    });
}

} // namespace vorq
