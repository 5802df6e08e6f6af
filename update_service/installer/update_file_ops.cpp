/*
 * Carries out an installer's file steps through open folder handles rather than bare paths: one
 * TBeneathFolder for the source folder holding the update and one for the destination program
 * folder. InDestination maps an absolute path to the destination handle plus a relative part; a
 * path outside it gets no handle, so the step either reports EINVAL or passes a null root to the
 * matching OrFail helper. OpenSource and OpenDestination come first, and StageFile and MoveStaged
 * also need CreateStage. Folders passed to NoteFolder are remembered by identity, so later checks
 * can tell when one was moved mid-install.
 */
#include "update_file_ops.h"

#include "folder_separator.h"
#include "vorq_error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace vorq {

namespace {

QString UnreadableFolderMessage(const QString& folder, int error = 0)
{
    return WithCause(QStringLiteral("Nie można odczytać folderu: ") + folder, error);
}

} // namespace

QString NotAllowedFolderMessage(const QString& folder)
{
    return QStringLiteral("Odmowa instalacji: folder \"") + folder +
        QStringLiteral("\" nie jest dozwolonym folderem programu");
}

// A missing value on either side refuses. Requester 0 accepts any owner. Otherwise the ids must
// match: requester 1000 accepts owner 1000 but refuses owner 1001.
bool IsSourceOwnerAccepted(std::optional<unsigned> folderOwner, std::optional<unsigned> requester)
{
    if (!folderOwner || !requester)
        return false;
    return *requester == 0 || *folderOwner == *requester;
}

TSystemFileOps::TSystemFileOps(std::optional<unsigned> sourceOwner) : FSourceOwner(sourceOwner) {}
TSystemFileOps::~TSystemFileOps() = default;

// The path is stored before opening so error messages from ListSource and RemoveSource can prefix
// it. The owner check runs only when a requester id was given at construction, and a refused
// handle is dropped before throwing.
void TSystemFileOps::OpenSource(const QString& sourceFolder)
{
    int error = 0;
    FSourcePath = sourceFolder;
    FSource = TBeneathFolder::Open(sourceFolder, &error);
    if (!FSource)
        throw EVorqError(UnreadableFolderMessage(sourceFolder, error));
    if (FSourceOwner && !IsSourceOwnerAccepted(FSource->OwnerId(), FSourceOwner)) {
        FSource.reset();
        throw EVorqError(QStringLiteral("Odmowa instalacji: folder aktualizacji \"") + sourceFolder +
                         QStringLiteral("\" należy do innego użytkownika"));
    }
}

// Calling this before OpenSource reports EINVAL rather than touching a null handle.
std::vector<TDaemonEntry> TSystemFileOps::ListSource(const QString& relative)
{
    std::vector<TDaemonEntry> entries;
    if (const int error = FSource ? FSource->List(relative, entries) : EINVAL)
        throw EVorqError(UnreadableFolderMessage(FSourcePath + relative, error));
    return entries;
}

// The marks are cleared even when the handle is reused. Reopening the same path keeps the handle
// and the stage. A new path drops the stage and must match FExpectedDestination when that is set;
// otherwise both the handle and the stored path are cleared before throwing.
void TSystemFileOps::OpenDestination(const QString& programFolder)
{
    const QString path = WithTrailingSeparator(programFolder);
    FMarks.clear(); // noted afresh by each install
    if (FDestination && path == FDestinationPath)
        return;
    FStage.reset();
    int error = 0;
    FDestination = TBeneathFolder::Open(programFolder, &error);
    FDestinationPath = FDestination ? path : QString();
    if (!FDestination)
        throw EVorqError(UnreadableFolderMessage(programFolder, error));
    if (!FExpectedDestination.isEmpty() && FDestination->Identity(QString()) != FExpectedDestination) {
        FDestination.reset();
        FDestinationPath.clear();
        throw EVorqError(NotAllowedFolderMessage(programFolder));
    }
}

// FDestinationPath ends with a separator, so for "/opt/app/" a sibling "/opt/apple" fails the
// prefix test. "/opt/app" itself maps to an empty relative part, and "/opt/app/bin/x" maps to
// "bin/x". The full path is kept in the result for messages.
TBeneathPath TSystemFileOps::InDestination(const QString& path) const
{
    if (!FDestination)
        return {nullptr, QString(), path};
    if (WithTrailingSeparator(path) == FDestinationPath)
        return {FDestination.get(), QString(), path};
    if (!path.startsWith(FDestinationPath))
        return {nullptr, QString(), path};
    return {FDestination.get(), path.mid(FDestinationPath.size()), path};
}

EPathKind TSystemFileOps::Kind(const QString& path)
{
    const TBeneathPath place = InDestination(path);
    // The destination is always compared against the full path, never against a relative part.
    return place.Root ? place.Root->Kind(place.Relative) : EPathKind::Other; // outside: never touched
}

QString TSystemFileOps::Identity(const QString& path)
{
    const TBeneathPath place = InDestination(path);
    return place.Root ? place.Root->Identity(place.Relative) : QString();
}

QString TSystemFileOps::FileIdentity(const QString& path)
{
    const TBeneathPath place = InDestination(path);
    return place.Root ? place.Root->Identity(place.Relative, true) : QString();
}

void TSystemFileOps::SyncFolder(const QString& folder)
{
    const TBeneathPath place = InDestination(folder);
    if (const int error = place.Root ? place.Root->SyncFileSystem() : EINVAL)
        throw EVorqError(WithCause(QStringLiteral("Nie można zapisać plików w folderze: ") + folder, error));
}

void TSystemFileOps::CreateFolder(const QString& folder)
{
    CreateFolderOrFail(InDestination(folder));
}

void TSystemFileOps::RemoveFolder(const QString& folder)
{
    RemoveFolderOrFail(InDestination(folder));
}

// The write goes by the file name, not through InDestination.
void TSystemFileOps::WriteRecord(const QString& file, const std::optional<QByteArray>& bytes)
{
    WriteRecordOrFail(file, bytes);
}

void TSystemFileOps::RenameFile(const QString& oldName, const QString& newName)
{
    RenameFileOrFail(InDestination(oldName), InDestination(newName));
}

void TSystemFileOps::DeleteFile(const QString& file)
{
    DeleteFileOrFail(InDestination(file));
}

void TSystemFileOps::CreateStage(const QString& folder)
{
    // A relative part containing '/' has its root removed, so only a folder directly below the
    // program folder is given a handle.
    TBeneathPath place = InDestination(folder);
    if (place.Relative.contains(QLatin1Char('/')))
        place.Root = nullptr; // one level below the program folder
    FStage = CreateStageFolderOrFail(place);
}

// The same one-level rule as CreateStage applies. When this is the stage made earlier, ownership
// moves into a local so FStage is cleared and the helper can remove the stage through it. The
// result is whatever the helper returns.
bool TSystemFileOps::RemoveStage(const QString& folder)
{
    TBeneathPath place = InDestination(folder);
    if (place.Relative.contains(QLatin1Char('/')))
        place.Root = nullptr;
    std::unique_ptr<TStageFolder> created;
    if (FStage && FStage->Path() == folder)
        created = std::move(FStage); // removed through its own descriptor
    return RemoveStageFolderOrFail(place, RemovalThreads(), BeforeStageFolderOpened, created.get());
}

// The source handle may be null if OpenSource was never called; the expected manifest entry is
// passed by address for the helper to check against.
void TSystemFileOps::StageFile(const QString& relative, const QString& sourcePath, const QString& name,
                               const QString& target, const TManifestFile& expected)
{
    if (!FStage)
        throw EVorqError(MoveFailedMessage(sourcePath, target));
    StageFileOrFail(TMoveSource{FSource.get(), relative, sourcePath, &expected}, *FStage, name, target);
}

void TSystemFileOps::MoveStaged(const QString& name, const QString& sourcePath, const QString& target)
{
    if (!FStage)
        throw EVorqError(MoveFailedMessage(sourcePath, target));
    PlaceStagedFileOrFail(*FStage, name, sourcePath, InDestination(target));
}

// While a stage exists, files are moved into it under names old-0, old-1 and so on, instead of
// being deleted. The counter is never reset, so the names stay unique across installs. Without a
// stage the file is removed outright. Returns an errno-style code, with 0 meaning success.
int TSystemFileOps::TakeOut(const TBeneathFolder& folder, const QString& relative)
{
    if (FStage)
        return FStage->TakeOut(folder, relative, QStringLiteral("old-") + QString::number(FPutAside++));
    return folder.RemoveFile(relative);
}

void TSystemFileOps::Discard(const QString& file)
{
    const TBeneathPath place = InDestination(file);
    if (const int error = place.Root ? TakeOut(*place.Root, place.Relative) : EINVAL)
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć pliku: ") + file, error));
}

void TSystemFileOps::RemoveSource(const QString& relative)
{
    // A file not yet written out goes at once, before the sync would write it.
    if (const int error = FSource ? TakeOut(*FSource, relative) : EINVAL)
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć pliku: ") + FSourcePath + relative, error));
}

// Forwards to whichever handles are open.
void TSystemFileOps::HoldNoFolders()
{
    if (FSource)
        FSource->HoldNoFolders();
    if (FDestination)
        FDestination->HoldNoFolders();
}

// Keys are stored without a trailing separator to match FolderState lookups. A path outside the
// destination, a path already noted, or a failed Mark is skipped silently. The program folder
// itself skips the owner and mode checks.
void TSystemFileOps::NoteFolder(const QString& folder)
{
    const QString path = WithoutTrailingSeparator(folder);
    const TBeneathPath place = InDestination(path);
    TFolderMark mark;
    if (!place.Root || FMarks.count(path) || place.Root->Mark(place.Relative, &mark) != 0)
        return;
    if (!place.Relative.isEmpty()) {
        const std::optional<unsigned> owner = place.Root->OwnerId();
        // A subfolder owned by root (0) or by the program folder's owner passes; any other owner
        // refuses, as does an unknown program folder owner.
        if (mark.Owner != 0 && (!owner || mark.Owner != *owner))
            throw EVorqError(QStringLiteral("Odmowa instalacji: folder \"") + path +
                             QStringLiteral("\" należy do innego użytkownika"));
        // Group or other write bits without the sticky bit refuse: 0775 gives 020 and is refused,
        // 01777 passes on the sticky bit, and 0755 gives 0 and passes.
        if ((mark.Mode & 022) != 0 && (mark.Mode & S_ISVTX) == 0)
            throw EVorqError(QStringLiteral("Odmowa instalacji: folder \"") + path +
                             QStringLiteral("\" mogą zmieniać inni użytkownicy"));
    }
    FMarks.emplace(path, std::move(mark));
}

// Returns 0 for an unnoted path or an unchanged folder, ESTALE when it left the destination,
// vanished, or now has a different identity, and any other errno unchanged.
int TSystemFileOps::FolderState(const QString& path) const
{
    const auto mark = FMarks.find(path);
    if (mark == FMarks.end())
        return 0;
    const TBeneathPath place = InDestination(path);
    if (!place.Root)
        return ESTALE;
    int error = 0;
    QString identity;
    if (place.Relative.isEmpty()) { // the program folder itself: walked again from "/"
        const auto again = TBeneathFolder::Open(path, &error);
        if (again)
            identity = again->Identity(QString());
    } else {
        TFolderMark now;
        error = place.Root->Mark(place.Relative, &now);
        identity = now.Identity;
    }
    // These errors mean the name no longer leads to a folder, which is treated the same as a move.
    if (error == ENOENT || error == ENOTDIR || error == ELOOP)
        return ESTALE;
    if (error != 0)
        return error;
    return identity == mark->second.Identity ? 0 : ESTALE;
}

bool TSystemFileOps::FolderInPlace(const QString& folder)
{
    // A folder that cannot be told (no descriptor left) counts as in place:
    // the steps by its name then fail with their cause.
    return FolderState(WithoutTrailingSeparator(folder)) != ESTALE;
}

void TSystemFileOps::CheckFoldersInPlace()
{
    // The first failing folder stops the walk; a read error is reported separately from a move.
    for (const auto& [path, mark] : FMarks) {
        const int state = FolderState(path);
        if (state == ESTALE)
            throw EVorqError(QStringLiteral("Folder przeniesiono w trakcie instalacji: ") + path);
        if (state != 0)
            throw EVorqError(UnreadableFolderMessage(path, state));
    }
}

// Works through a descriptor of the target's noted parent folder, reopened from its mark, so the
// parent is found again after a move. The backup's own folder is ignored: only its file name is
// looked up in that parent.
void TSystemFileOps::UndoInMovedFolder(const QString& target, const QString& placed, const QString& backup,
                                       const QString& old)
{
    const QFileInfo info(target);
    const auto mark = FMarks.find(WithoutTrailingSeparator(info.path()));
    const UniqueFd folder = FDestination && mark != FMarks.end() ? FDestination->OpenMarked(mark->second) : UniqueFd();
    if (!folder.Valid())
        throw EVorqError(WithCause(QStringLiteral("Nie można odczytać folderu: ") + info.path(), errno));
    const QByteArray leaf = QFile::encodeName(info.fileName());
    // Yields "device:inode" for a regular file, not following symlinks, and an empty string for
    // anything else or a failed lookup.
    const auto identity = [&](const QByteArray& name) {
        struct stat found {};
        if (::fstatat(folder.Get(), name.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode))
            return QString();
        return QString::number(static_cast<quint64>(found.st_dev)) + QLatin1Char(':') +
            QString::number(static_cast<quint64>(found.st_ino));
    };
    // The file at the target is unlinked only if it is still the one placed; a different file
    // there is left alone.
    if (!placed.isEmpty() && identity(leaf) == placed && ::unlinkat(folder.Get(), leaf.constData(), 0) != 0)
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć pliku: ") + target, errno));
    const QByteArray backupLeaf = QFile::encodeName(QFileInfo(backup).fileName());
    // The backup is renamed back only if it is still the old file, and the rename refuses to
    // replace anything now at the target.
    if (backup.isEmpty() || old.isEmpty() || identity(backupLeaf) != old)
        return;
    if (const int error = DaemonRenameNoReplaceAt(folder.Get(), backupLeaf.constData(), folder.Get(), leaf.constData()))
        throw EVorqError(WithCause(QStringLiteral("Nie można zmienić nazwy pliku: \"") + backup +
                                       QStringLiteral("\" na \"") + target + QLatin1Char('"'),
                                   error));
}

// An unknown core count of 0 becomes 1, and 16 cores are capped at 8.
int TSystemFileOps::StagingThreads() const
{
    // Hashing is the larger part of a file's copy: one file per core.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

} // namespace vorq
