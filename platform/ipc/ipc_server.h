#pragma once
// The service socket's server: a listening thread that hands every accepted
// connection to a thread of its own, at most a fixed number at once and a
// smaller number for each user. Connections that wait for a request end after
// the idle time-out, and a full server makes room by closing the one that has
// waited longest, so that whatever other connections do a new client is
// served; root always is.

#include "ipc_connection.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vorq {

struct TIpcLimits {
    // Connections open at once. A connection beyond it closes the one that
    // has waited longest for its next request; when every one is serving a
    // request it is closed at once, unless it is root's.
    int MaxConnections = 512;
    // Open connections of one user (root is not limited); a connection
    // beyond it is closed at once.
    int MaxPerUser = 8;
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
        bool Done = false;
        bool Closed = false; // closed to make room, its thread ending
    };

    void ListenLoop();
    void ReapDone(std::unique_lock<std::mutex>& lock);
    // Starts the thread that serves the slot's connection (FMutex held).
    void StartSlot(TSlot& slot);
    // Whether a connection of uid fits the limit for its user (FMutex held).
    bool UserHasRoom(unsigned uid) const;
    // Connections counted against the limits (FMutex held).
    int OpenConnections() const;
    // Closes the connection that has waited longest for a request; false
    // when every one is serving (FMutex held).
    bool CloseLongestWaiting();

    QString FPath;
    THandler FHandler;
    TIpcLimits FLimits;
    int FListenFd = -1;
    int FWakeFd = -1;
    bool FStopping = false;
    std::thread FListener;
    mutable std::mutex FMutex;
    std::list<TSlot> FSlots;
};

} // namespace vorq
