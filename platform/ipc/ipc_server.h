#pragma once
// The service socket's server: a listening thread that hands every accepted
// connection to a thread of its own, at most a fixed number at once and a
// smaller number for each user (a subordinate uid of /etc/subuid counts as the
// user owning its range). Connections that wait for a request end after the
// idle time-out, and a full server makes room by closing a waiting connection
// of the user holding the most, so that whatever other users do a new client
// is served; root always is. The costly step of a request is taken in turns
// (TIpcConnection::WaitForTurn): root's first, then one user after another.

#include "fair_turns.h"
#include "ipc_connection.h"
#include "log_every.h"
#include "subordinate_ids.h"
#include "unique_fd.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vorq {

struct TIpcLimits {
    // Connections open at once. A connection beyond it closes the one that
    // has waited longest (for its next request or its turn) of the user
    // holding the most connections: its own user's when that one holds the
    // most, another's only when that one holds more than the new one's would,
    // never root's. When none can be closed it is closed at once, unless it is
    // root's, which is served all the same.
    int MaxConnections = 512;
    // Open connections of one user (root is not limited); a connection
    // beyond it is closed at once.
    int MaxPerUser = 8;
    // Requests at their costly step at once (TIpcConnection::WaitForTurn).
    int TurnsAtOnce = 4;
    // Given to every connection (TIpcConnection::SetFrameTimeout and
    // SetIdleTimeout): a frame once begun, and the wait for the next one.
    int FrameTimeoutMs = 10000;
    int IdleTimeoutMs = 600000;
};

class TIpcServer {
public:
    using THandler = std::function<void(TIpcConnection&)>;

    // The handler serves one connection until it returns; the connection is
    // closed afterwards.
    TIpcServer(QString socketPath, THandler handler, TIpcLimits limits = {});
    ~TIpcServer();
    TIpcServer(const TIpcServer&) = delete;
    TIpcServer& operator=(const TIpcServer&) = delete;

    // Creates the socket (mode 0666, its folder made when missing; a stale
    // socket file is replaced) and starts listening. Raises EVorqError.
    void Start();
    // Stops accepting and removes the socket file, ends reading on every open
    // connection (a request already received is still answered) and waits
    // for their handlers to return.
    void Stop();

    int ActiveConnections() const;

private:
    struct TSlot {
        std::thread Thread;
        std::shared_ptr<TIpcConnection> Connection;
        unsigned Uid = 0;
        std::uint64_t User = 0; // whom it is counted for
        bool Done = false;
        bool Closed = false; // closed to make room, its thread ending
    };

    void ListenLoop();
    void Accept(UniqueFd fd);
    void ReapDone(std::unique_lock<std::mutex>& lock);
    // Starts the thread that serves the slot's connection (FMutex held).
    void StartSlot(TSlot& slot);
    // Whom a connection of uid counts for: root, the owner of a subordinate
    // range, or the uid itself (FMutex held).
    std::uint64_t UserOf(unsigned uid);
    // Open connections of user (FMutex held).
    int OpenOf(std::uint64_t user) const;
    // Connections counted against the limits (FMutex held).
    int OpenConnections() const;
    // Closes a waiting connection to make room for one of user (see
    // TIpcLimits); false when none may go (FMutex held).
    bool MakeRoom(std::uint64_t user, bool root);
    // Closes user's connection that has waited longest; false when every one
    // is serving (FMutex held).
    bool CloseLongestWaitingOf(std::uint64_t user);

    QString FPath;
    THandler FHandler;
    TIpcLimits FLimits;
    UniqueFd FListenFd;
    UniqueFd FWakeFd;
    bool FStopping = false;
    std::thread FListener;
    mutable std::mutex FMutex;
    std::list<TSlot> FSlots;
    std::shared_ptr<TFairTurns> FTurns;
    TSubordinateIds FSubordinates;
    std::chrono::steady_clock::time_point FSubordinatesRead{};
    // The kinds of refusal lines, each at most once a second.
    enum { LogUserFull, LogServerFull, LogMadeRoom };
    TLogEvery FLog;
};

} // namespace vorq
