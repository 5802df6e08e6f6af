/*
 * Handles one request from the service socket: it decodes the request and, for an install, checks
 * the caller and both folders, verifies the update's signature during the connection's turn, then
 * installs under the program folder's lock and journal. Install returns a TLockedInstall that owns
 * the lock, journal and tool, so the caller decides whether the replaced files are deleted before
 * or after the reply. OnExecuteRequest turns every failure into the reply and logs one line per
 * request. TInstallNote records how far Install got, so Log can rate-limit failures per user and
 * kind.
 */
#include "update_request_handler.h"

#include "folder_separator.h"
#include "install_journal.h"
#include "install_locks.h"
#include "program_folders.h"
#include "release_record.h"
#include "service_log.h"
#include "update_file_ops.h"
#include "update_request.h"
#include "update_signature.h"
#include "vorq_error.h"
#include "vorq_update_tool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <exception>

namespace vorq {

namespace {

// A client's text in a log line: control characters as \xNN, so that it
// cannot forge lines.
QString Printable(const QString& text)
{
    // Each control character becomes an escape with two lowercase hex digits, e.g. a newline
    // (0x0A) gives \x0a and DEL gives \x7f; every other character is copied unchanged.
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() == 0x7F
            ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
            : QString(c);
    return out;
}

} // namespace

void TUpdateRequestHandler::Log(const TRequestContext& context, EFailure failure, bool warning,
                                const QString& line) const
{
    const auto write = [warning](const QString& text) {
        if (warning)
            qCWarning(lcService).noquote() << text;
        else
            qCInfo(lcService).noquote() << text;
    };
    // Only an optional holding 0 equals 0u, so a peer whose uid is unknown goes through the rate
    // limit like any other non-root user.
    if (failure == EFailure::None || context.PeerUid == 0u) {
        write(line);
        return;
    }
    // What another user can repeat at will: a line a second of each kind.
    const std::uint64_t user = context.Connection ? context.Connection->User() : context.PeerUid.value_or(~0u);
    // The callback runs only when FLines lets a line through; a count above one is prefixed to the
    // latest line, e.g. 5 gives "5 requests like this since the last such line; the last: …".
    FLines.Note(user, static_cast<int>(failure), [write, line](int count) {
        write(count > 1 ? QStringLiteral("%1 requests like this since the last such line; the last: ").arg(count) + line
                        : line);
    });
}

void TUpdateRequestHandler::NoteFrameTimedOut(const TRequestContext& context) const
{
    Log(context, EFailure::FrameTimedOut, true,
        QStringLiteral("connection of uid %1 closed: its request did not arrive in time")
            .arg(context.PeerUid ? QString::number(*context.PeerUid) : QStringLiteral("?")));
}

TServicePaths TServicePaths::FromEnvironment()
{
    return {TProgramFolders::DefaultFile(), TInstallJournal::DefaultStateFolder(), TTrustedKeys::TrustedKeysFolder()};
}

TUpdateRequestHandler::TUpdateRequestHandler(TServicePaths paths) : FPaths(std::move(paths)) {}

QString TUpdateRequestHandler::SignaturePathFor(const QString& sourceFolder)
{
    // The signature lies beside the folder, not inside it: "/srv/upd" gives "/srv/upd.sig".
    return WithoutTrailingSeparator(sourceFolder) + QStringLiteral(".sig");
}

void TUpdateRequestHandler::OnExecuteRequest(const TRequestContext& Context, const TWireMessage& Request,
                                             TWireMessage& Response, std::unique_ptr<TInstallCleanUp>* afterReply) const
{
    // This runs outside the try below, so a malformed request escapes to the caller, which closes
    // the connection without a reply.
    const TUpdateRequest request = TUpdateRequest::FromValues(Request.Data);
    const QElapsedTimer took = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    const QString peer = QStringLiteral("uid %1 pid %2")
                             .arg(Context.PeerUid ? QString::number(*Context.PeerUid) : QStringLiteral("?"),
                                  Context.PeerPid ? QString::number(*Context.PeerPid) : QStringLiteral("?"));
    TUpdateReply reply;
    reply.Result = true;
    if (!request.IsInstall()) {
        Log(Context, EFailure::NothingToDo, false,
            QStringLiteral("request from %1 command %2 - nothing to do").arg(peer).arg(request.Command));
    } else {
        TInstallNote note;
        try {
            // With afterReply, the clean-up and the folder lock outlive this call until the caller
            // runs it after sending the reply. A throw from Run here is reported like any failed
            // install.
            std::unique_ptr<TInstallCleanUp> cleanUp = Install(request.MainParam, request.SecParam, Context, note);
            if (afterReply)
                *afterReply = std::move(cleanUp);
            else
                cleanUp->Run();
        } catch (const EVorqError& error) {
            reply.Result = false;
            reply.Error = error.Message();
        } catch (const std::exception& error) {
            reply.Result = false;
            reply.Error = QString::fromLocal8Bit(error.what());
        }
        // Paths, application name and error text can come from the client or its files, so each
        // goes through Printable; Released was formatted by Install from a date.
        const QString line =
            QStringLiteral(
                "install request from %1: source \"%2\", program folder \"%3\", application %4, release %5: ")
                .arg(peer, Printable(request.MainParam), Printable(request.SecParam),
                     note.App.isEmpty() ? QStringLiteral("?") : Printable(note.App),
                     note.Released.isEmpty() ? QStringLiteral("?") : note.Released) +
            (reply.Result ? QStringLiteral("installed") : QStringLiteral("failed: ") + Printable(reply.Error)) +
            QStringLiteral(" (%1 ms)").arg(took.elapsed());
        // A success uses EFailure::None and is always written; a failure is a warning under the
        // step it came from, e.g. BadSignature when verification threw.
        Log(Context, reply.Result ? EFailure::None : note.Failure, !reply.Result, line);
    }
    Response.ID.clear();
    Response.Data = reply.ToValues();
}

namespace {

// One install into a locked program folder, from the journal's start to the
// deletion of the replaced files.
class TLockedInstall : public TInstallCleanUp {
public:
    // Members are built in declaration order, so FOps, FManifest and FJournal exist before FTool
    // receives them; the lock is already held when the journal is opened.
    TLockedInstall(std::unique_ptr<TInstallLock> lock, const QString& folder, const QString& stateFolder,
                   TUpdateManifest manifest, std::optional<unsigned> peerUid)
        : FLock(std::move(lock)), FManifest(std::move(manifest)), FOps(peerUid), FJournal(stateFolder, folder),
          FTool(FOps, FManifest, &FJournal)
    {}
    TVorqUpdateTool& Tool() { return FTool; }
    TSystemFileOps& Ops() { return FOps; }
    void Run() override { FTool.CleanUp(); } // what it cannot delete is logged and left to the next start

private:
    // Destroyed in reverse: the tool (finishing a clean-up not run), the
    // journal's record, then the lock.
    std::unique_ptr<TInstallLock> FLock;
    TUpdateManifest FManifest;
    TSystemFileOps FOps;
    TInstallJournal FJournal;
    TVorqUpdateTool FTool;
};

} // namespace

std::unique_ptr<TInstallCleanUp> TUpdateRequestHandler::Install(const QString& source, const QString& destination,
                                                                const TRequestContext& context,
                                                                TInstallNote& note) const
{
    const std::optional<unsigned> peerUid = context.PeerUid;
    const QFileInfo sourceInfo(source);
    // Refused before anything is read. The symlink test looks at the path itself, not its target.
    // note.Failure is still Refused for these throws.
    if (!peerUid || !QDir::isAbsolutePath(source) || sourceInfo.isSymLink() || !sourceInfo.isDir())
        throw EVorqError(QStringLiteral("Odmowa instalacji: niewłaściwy folder aktualizacji \"") + source +
                         QStringLiteral("\""));
    // The list is loaded anew for each request, so an edit to it applies to the next install.
    const TAllowedFolder listed = TProgramFolders::Load(FPaths.ProgramFoldersFile).Match(destination);
    if (listed.IsEmpty())
        throw EVorqError(NotAllowedFolderMessage(destination));
    const QString& allowed = listed.Path;

    const TTrustedKeys keys = TTrustedKeys::Load(FPaths.TrustedKeysFolder);
    // Reading and checking the signature is what any user can make costly:
    // a few requests at once, the rest waiting their fair turn.
    std::optional<TFairTurn> turn =
        context.Connection ? context.Connection->WaitForTurn() : std::optional<TFairTurn>(TFairTurn());
    if (!turn)
        throw EVorqError(QStringLiteral("Połączenie zamknięte przed sprawdzeniem podpisu.")); // no reply goes
    // Set just before verification so that a throw there is logged as BadSignature; after it,
    // every throw counts as InstallFailed.
    note.Failure = EFailure::BadSignature;
    TUpdateManifest manifest = VerifyUpdateSignatureFile(SignaturePathFor(source), keys);
    // Freeing the turn here lets the next waiting request check its signature while this install
    // runs.
    turn.reset();
    note.Failure = EFailure::InstallFailed;

    const QString app = manifest.App;
    const QDateTime released = manifest.Released;
    note.App = app;
    note.Released = released.toUTC().toString(Qt::ISODate);
    // The lock is taken before the release record is read, so the check and the install both
    // happen under it; if the check throws, the unique_ptr frees the lock.
    auto lock = std::make_unique<TInstallLock>(allowed);
    const TReleaseRecord release(FPaths.StateFolder, allowed);
    release.CheckMayInstall(app, released);
    // From here TLockedInstall owns the lock; a throw below destroys it, unwinding tool, journal
    // and lock in member order.
    auto install =
        std::make_unique<TLockedInstall>(std::move(lock), allowed, FPaths.StateFolder, std::move(manifest), peerUid);
    install->Ops().ExpectDestination(listed.Identity); // still the folder checked
    install->Tool().SetRecord(release.Planned(app, released));
    install->Tool().Install(source, allowed);
    // The replaced files are not yet deleted; Run or the destructor does that, and the folder
    // stays locked until then.
    return install;
}

} // namespace vorq
