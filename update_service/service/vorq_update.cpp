#include "vorq_update.h"

#include "install_journal.h"
#include "update_file_ops.h"
#include "wire_frame.h"

namespace vorq {

TServiceOptions TServiceOptions::FromEnvironment()
{
    return {DefaultServiceSocketPath(), TStateLock::DefaultPath(), TServicePaths::FromEnvironment()};
}

TVorqUpdate::TVorqUpdate(TServiceOptions options) : FOptions(std::move(options)), FHandler(FOptions.Paths) {}

TVorqUpdate::~TVorqUpdate()
{
    ServiceStop();
}

void TVorqUpdate::ServiceStart()
{
    FLock = std::make_unique<TStateLock>(FOptions.LockPath);
    TSystemFileOps ops;
    TInstallJournal::RecoverAll(FOptions.Paths.StateFolder, ops);
    FIPCServer = std::make_unique<TIpcServer>(FOptions.SocketPath,
                                              [this](TIpcConnection& connection) { ServeConnection(connection); });
    FIPCServer->Start();
}

void TVorqUpdate::ServiceStop()
{
    if (FIPCServer)
        FIPCServer->Stop();
    FIPCServer.reset();
    FLock.reset();
}

void TVorqUpdate::ServeConnection(TIpcConnection& connection) const
{
    TWireChannelOn<TIpcConnection> channel(connection);
    TWireReader reader(channel);
    TWireWriter writer(channel);
    const TRequestContext context{connection.PeerUid()};
    for (;;) {
        TWireMessage request;
        if (reader.ReadMessage(request) != TWireReader::EResult::Message)
            return;
        TWireMessage response;
        try {
            FHandler.OnExecuteRequest(context, request, response);
        } catch (...) {
            return; // a malformed request is closed without a reply
        }
        if (!writer.WriteMessage(response))
            return;
    }
}

} // namespace vorq
