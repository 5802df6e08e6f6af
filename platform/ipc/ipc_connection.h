#pragma once
// One connection of the service socket, the stand-in for a pipe instance.

#include <QString>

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

    // Each moves exactly count bytes, waiting as long as it takes; false when
    // the peer closed or the socket failed (ErrorCode then holds errno, 0 for
    // a closed peer).
    bool ReadExact(void* buffer, std::size_t count);
    bool WriteAll(const void* buffer, std::size_t count);
    int ErrorCode() const { return FError; }

    // The peer's user id as the kernel saw it when connecting.
    std::optional<unsigned> PeerUid() const;

    // Ends both directions; a blocked read or write returns false.
    void Shutdown();

private:
    int FFd;
    int FError = 0;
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
