#include "vorq_update.h"

#include "install_journal.h"
#include "service_log.h"
#include "update_file_ops.h"
#include "vorq_error.h"
#include "wire_frame.h"

#include <cerrno>
#include <exception>

namespace vorq {

namespace {

// The data block of a request: Command and two paths, each at most PATH_MAX
// (4,096) bytes, so 8 KiB as UTF-16. The cap keeps what the open connections
// hold at once small.
constexpr qint64 MaxRequestDataBytes = 64 * 1024;

} // namespace

Q_LOGGING_CATEGORY(lcService, "vorq.service")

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
    if (const int finished = TInstallJournal::RecoverAll(FOptions.Paths.StateFolder, ops))
        qCInfo(lcService) << "interrupted installs finished from their journals:" << finished;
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
    TWireReader reader(channel, MaxRequestDataBytes);
    TWireWriter writer(channel);
    const TRequestContext context{connection.PeerUid(), connection.PeerPid(), &connection};
    for (;;) {
        // Idle between requests up to the idle time-out (a full server may
        // close the connection sooner); a frame, once begun, and its reply
        // each get the frame time-out.
        if (!connection.WaitForFrame())
            return;
        TWireMessage request;
        if (reader.ReadMessage(request) != TWireReader::EResult::Message) {
            if (connection.ErrorCode() == ETIMEDOUT)
                FHandler.NoteFrameTimedOut(context);
            return;
        }
        if (!connection.BeginRequest()) // an install takes as long as it takes
            return;
        TWireMessage response;
        std::unique_ptr<TInstallCleanUp> afterReply;
        try {
            FHandler.OnExecuteRequest(context, request, response, &afterReply);
        } catch (const EVorqError& error) {
            qCWarning(lcService) << "request closed without a reply:" << error.Message();
            return; // a malformed request is closed without a reply
        } catch (const std::exception& error) {
            qCWarning(lcService) << "request closed without a reply:" << error.what();
            return;
        }
        connection.ArmDeadline();
        const bool replied = writer.WriteMessage(response);
        if (afterReply)
            afterReply->Run(); // the client goes on meanwhile
        if (!replied)
            return;
    }
}

} // namespace vorq
