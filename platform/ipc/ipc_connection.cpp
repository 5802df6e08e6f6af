#include "ipc_connection.h"

#include "platform/core/folders.h"

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorq {

TIpcConnection::TIpcConnection(int fd) : FFd(fd) {}

TIpcConnection::~TIpcConnection()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TIpcConnection::ReadExact(void* buffer, std::size_t count)
{
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t got = ::recv(FFd, out, count, 0);
        if (got < 0 && errno == EINTR)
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
        const ssize_t put = ::send(FFd, in, count, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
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
    if (::getsockopt(FFd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return std::nullopt;
    return static_cast<unsigned>(cred.uid);
}

void TIpcConnection::Shutdown()
{
    ::shutdown(FFd, SHUT_RDWR);
}

QString DefaultServiceSocketPath()
{
    return PathFromEnvironment("VORQ_SERVICE_SOCKET", QStringLiteral("/run/vorq/VorqUpdateService.sock"));
}

std::unique_ptr<TIpcConnection> TIpcClient::Connect(const QString& socketPath, int timeoutMs, int* errorCode)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        if (errorCode)
            *errorCode = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (errorCode)
                *errorCode = errno;
            return nullptr;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return std::make_unique<TIpcConnection>(fd);
        const int error = errno;
        ::close(fd);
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
