#include "update_request_handler.h"

#include "install_journal.h"
#include "install_locks.h"
#include "vorq_error.h"
#include "program_folders.h"
#include "release_record.h"
#include "update_request.h"
#include "update_signature.h"
#include "vorq_update_tool.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace vorq {

TServicePaths TServicePaths::FromEnvironment()
{
    return {TProgramFolders::DefaultFile(), TInstallJournal::DefaultStateFolder(), TTrustedKeys::TrustedKeysFolder()};
}

TUpdateRequestHandler::TUpdateRequestHandler(TServicePaths paths) : FPaths(std::move(paths)) {}

QString TUpdateRequestHandler::SignaturePathFor(const QString& sourceFolder)
{
    QString folder = sourceFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QStringLiteral(".sig");
}

void TUpdateRequestHandler::OnExecuteRequest(const TRequestContext& Context, const TWireMessage& Request,
                                             TWireMessage& Response) const
{
    const TUpdateRequest request = TUpdateRequest::FromValues(Request.Data);
    TUpdateReply reply;
    reply.Result = true;
    if (request.IsInstall()) {
        try {
            Install(request.MainParam, request.SecParam, Context.PeerUid);
        } catch (const EVorqError& error) {
            reply.Result = false;
            reply.Error = error.Message();
        } catch (const std::exception& error) {
            reply.Result = false;
            reply.Error = QString::fromLocal8Bit(error.what());
        }
    }
    Response.ID.clear();
    Response.Data = reply.ToValues();
}

void TUpdateRequestHandler::Install(const QString& source, const QString& destination,
                                    std::optional<unsigned> peerUid) const
{
    const QFileInfo sourceInfo(source);
    if (!peerUid || !QDir::isAbsolutePath(source) || sourceInfo.isSymLink() || !sourceInfo.isDir())
        throw EVorqError(QStringLiteral("Odmowa instalacji: niewłaściwy folder aktualizacji \"") + source +
                         QStringLiteral("\""));
    const QString allowed = TProgramFolders::Load(FPaths.ProgramFoldersFile).Match(destination);
    if (allowed.isEmpty())
        throw EVorqError(QStringLiteral("Odmowa instalacji: folder \"") + destination +
                         QStringLiteral("\" nie jest dozwolonym folderem programu"));

    TTrustedKeys keys = TTrustedKeys::Load();
    keys.AddFolder(FPaths.TrustedKeysFolder);
    const TUpdateManifest manifest = VerifyUpdateSignatureFile(SignaturePathFor(source), keys);

    const TInstallLock lock(allowed);
    const TReleaseRecord release(FPaths.StateFolder, allowed);
    release.CheckMayInstall(manifest.App, manifest.Released);
    {
        TSystemFileOps ops(peerUid);
        TInstallJournal journal(FPaths.StateFolder, allowed);
        TVorqUpdateTool::Update(source, allowed, ops, manifest, &journal);
    }
    release.Store(manifest.App, manifest.Released);
}

} // namespace vorq
