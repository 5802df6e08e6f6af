#pragma once
// The service socket's server: a listening thread that hands every accepted
// connection to a thread of its own, at most a fixed number at once.

#include "ipc_connection.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vorq {

class TIpcServer {
public:
    using THandler = std::function<void(TIpcConnection&)>;
    static constexpr int DefaultMaxConnections = 32;

    // The handler serves one connection until it returns; the connection is
    // closed afterwards.
    TIpcServer(QString socketPath, THandler handler, int maxConnections = DefaultMaxConnections);
    ~TIpcServer();
    TIpcServer(const TIpcServer&) = delete;
    TIpcServer& operator=(const TIpcServer&) = delete;

    // Creates the socket (mode 0666, its folder made when missing; a stale
    // socket file is replaced) and starts listening. Raises EVorqError.
    void Start();
    // Stops accepting, shuts every open connection down and waits for their
    // handlers to return. The socket file is removed.
    void Stop();

    int ActiveConnections() const;

private:
    struct TSlot {
        std::thread Thread;
        std::shared_ptr<TIpcConnection> Connection;
        bool Done = false;
    };

    void ListenLoop();
    void ReapDone(std::unique_lock<std::mutex>& lock);
    // Starts the thread that serves the slot's connection (FMutex held).
    void StartSlot(TSlot& slot);

    QString FPath;
    THandler FHandler;
    int FMax;
    int FListenFd = -1;
    int FWakeFd = -1;
    bool FStopping = false;
    std::thread FListener;
    mutable std::mutex FMutex;
    std::condition_variable FSlotFreed;
    std::list<TSlot> FSlots;
};

} // namespace vorq
