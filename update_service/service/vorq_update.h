#pragma once
// The service module: holds the state lock, finishes interrupted installs,
// serves the service socket until asked to stop.

#include "ipc_server.h"
#include "state_lock.h"
#include "update_request_handler.h"

#include <QString>

#include <memory>

namespace vorq {

struct TServiceOptions {
    QString SocketPath;
    QString LockPath;
    TServicePaths Paths;

    static TServiceOptions FromEnvironment();
};

class TVorqUpdate {
public:
    explicit TVorqUpdate(TServiceOptions options);
    ~TVorqUpdate();

    // Takes the state lock, rolls back installs cut short earlier and starts
    // listening. Raises EVorqError.
    void ServiceStart();
    void ServiceStop();

    // Serves one connection: request after request until the end marker, a
    // failed read or write, or a malformed frame.
    void ServeConnection(TIpcConnection& connection) const;

private:
    TServiceOptions FOptions;
    TUpdateRequestHandler FHandler;
    std::unique_ptr<TStateLock> FLock;
    std::unique_ptr<TIpcServer> FIPCServer;
};

} // namespace vorq
