/*
 * Wraps each file-system step of an install in a routine that throws EVorqError with a Polish
 * message, adding the cause when the errno has one. Moving and staging share one checked copy: the
 * source is opened through its TBeneathFolder, its size is compared with the manifest entry, and
 * every byte is fed to a TManifestFileCheck while it is written, so a mismatch is reported as
 * tampering and not as a failed move. Folder, rename and delete steps act through the
 * TBeneathPath's root folder, and an absent root counts as EINVAL. Staging is split in two: a copy
 * into the stage folder, then a rename out of it.
 */
#include "install_file_steps.h"

#include "daemon_files.h"
#include "stage_folder.h"
#include "unique_fd.h"
#include "vorq_error.h"

#include <QFileInfo>

#include <functional>

#include <cerrno>

namespace vorq {

namespace {

// Puts double quotes around the path, as the move and rename messages show it.
QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

QString WithCause(QString message, int error)
{
    // The cause is whatever DaemonErrorCause returns for error; the tests show 0 and EIO adding
    // nothing, while ENOSPC adds ": brak miejsca na dysku".
    return message + DaemonErrorCause(error);
}

QString MoveFailedMessage(const QString& source, const QString& target, int error)
{
    return WithCause(QStringLiteral("Nie udało się przenieść pliku z ") + Quoted(source) + QStringLiteral(" do ") +
                         Quoted(target),
                     error);
}

unsigned InstalledFileMode(unsigned sourceMode)
{
    // Only the execute bits decide the mode. Example: 0610 has group execute (0010), so it gives
    // 0755, and 0600 gives 0644. Write and special bits of the source never pass through, so
    // set-uid 04755 also becomes 0755.
    return (sourceMode & 0111) != 0 ? 0755 : 0644;
}

QString TamperedFileMessage(const QString& source)
{
    return QStringLiteral("Plik nie zgadza się z podpisem aktualizacji: ") + source;
}

namespace {

using TCheckedCopy =
    std::function<int(int fd, unsigned mode, const std::function<bool(const char*, std::size_t)>& update,
                      const std::function<bool()>& finish, bool* rejected)>;

// Opens the source through its folder, checks its size against the manifest
// and copies it with copy while every byte is checked.
void CopyCheckedOrFail(const TMoveSource& source, const QString& target, const TCheckedCopy& copy)
{
    // Without a source folder or a manifest entry there is nothing to open or check against, so
    // this fails as a move with no cause.
    if (!source.Root || !source.Expected)
        throw EVorqError(MoveFailedMessage(source.Path, target));
    UniqueFd held;
    unsigned mode = 0;
    qint64 size = 0;
    // OpenFile returns the held descriptor, the mode and the size in one call, all taken from the
    // same opened file.
    if (const int error = source.Root->OpenFile(source.Relative, &held, &mode, &size))
        throw EVorqError(MoveFailedMessage(source.Path, target, error));
    // The size is checked before any byte is copied, so a file longer or shorter than signed is
    // refused before copy runs and never reaches the target.
    if (size != source.Expected->Size)
        throw EVorqError(TamperedFileMessage(source.Path));
    TManifestFileCheck check(*source.Expected);
    bool rejected = false;
    // copy receives the descriptor, the mode the new file gets and the two checking callbacks. It
    // reports tampering through rejected and a failed write through its return value.
    const int error = copy(
        held.Get(), InstalledFileMode(mode),
        [&](const char* data, std::size_t count) { return check.Update(data, count); }, [&] { return check.Finish(); },
        &rejected);
    // rejected is tested before the errno, so a hash mismatch is always reported as tampering,
    // even when the copy also returned an error.
    if (rejected)
        throw EVorqError(TamperedFileMessage(source.Path));
    if (error != 0)
        throw EVorqError(MoveFailedMessage(source.Path, target, error));
}

} // namespace

void MoveFileOrFail(const TMoveSource& source, const QString& target)
{
    // Adapts the checked copy to DaemonCopyIntoNewFile, which writes straight to target.
    CopyCheckedOrFail(source, target,
                      [&](int fd, unsigned mode, const auto& update, const auto& finish, bool* rejected) {
                          return DaemonCopyIntoNewFile(fd, target, mode, update, finish, rejected);
                      });
    // The file is in place; what is left in the update folder is the caller's.
    source.Root->RemoveFile(source.Relative);
}

// Unlike MoveFileOrFail, this leaves the source file in place. Only the copy into the stage folder
// happens here.
void StageFileOrFail(const TMoveSource& source, const TStageFolder& stage, const QString& name, const QString& target)
{
    CopyCheckedOrFail(source, target,
                      [&](int fd, unsigned mode, const auto& update, const auto& finish, bool* rejected) {
                          return stage.CopyIn(fd, name, mode, update, finish, rejected);
                      });
}

void PlaceStagedFileOrFail(const TStageFolder& stage, const QString& name, const QString& sourcePath,
                           const TBeneathPath& target)
{
    // MoveOut takes the staged name out through target.Root. With no root it fails as EINVAL, and
    // the message still names the source and the final target.
    const int error = target.Root ? stage.MoveOut(name, *target.Root, target.Relative) : EINVAL;
    if (error != 0)
        throw EVorqError(MoveFailedMessage(sourcePath, target.Path, error));
}

namespace {

// Runs step on the folder of place; EINVAL when there is none.
template <class F> int Beneath(const TBeneathPath& place, F&& step)
{
    return place.Root ? step(*place.Root) : EINVAL;
}

} // namespace

std::unique_ptr<TStageFolder> CreateStageFolderOrFail(const TBeneathPath& folder)
{
    // error starts as EINVAL, so a missing root still produces a message with a cause. Create
    // overwrites it when it fails itself.
    int error = EINVAL;
    std::unique_ptr<TStageFolder> stage;
    if (folder.Root)
        stage = TStageFolder::Create(folder.Root->Fd(), folder.Relative, folder.Path, &error);
    if (!stage) // the stage folder is the install's own business: the message names the program folder
        throw EVorqError(WithCause(
            QStringLiteral("Nie można zapisać plików w folderze: ") + QFileInfo(folder.Path).absolutePath(), error));
    return stage;
}

bool RemoveStageFolderOrFail(const TBeneathPath& folder, int threads,
                             const std::function<void(int parentFd, const char* name)>& beforeFolder,
                             TStageFolder* created)
{
    // With created, the stage folder this run made is emptied through its own descriptor. Without
    // it, Remove looks up folder.Relative under the root and removes it only if it is a stage
    // folder.
    const int error = Beneath(folder, [&](const TBeneathFolder& root) {
        return created ? created->RemoveCreated(root.Fd(), threads, beforeFolder)
                       : TStageFolder::Remove(root.Fd(), folder.Relative, threads, beforeFolder);
    });
    // ESTALE means something other than the stage folder now stands at that name. It is reported
    // as false and not thrown, so the caller can log it and go on.
    if (error == ESTALE)
        return false;
    if (error != 0)
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć folderu: ") + folder.Path, error));
    return true;
}

void CreateFolderOrFail(const TBeneathPath& folder)
{
    if (const int error = Beneath(folder, [&](const TBeneathFolder& root) { return root.MakeFolder(folder.Relative); }))
        throw EVorqError(WithCause(QStringLiteral("Nie można utworzyć folderu: ") + folder.Path, error));
}

void RemoveFolderOrFail(const TBeneathPath& folder)
{
    if (const int error =
            Beneath(folder, [&](const TBeneathFolder& root) { return root.RemoveFolder(folder.Relative); }))
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć folderu: ") + folder.Path, error));
}

void WriteRecordOrFail(const QString& file, const std::optional<QByteArray>& bytes)
{
    // An empty optional means the record file should not exist, so it is removed durably instead
    // of written.
    if (const int error = bytes ? DaemonWriteFileDurably(file, *bytes) : DaemonRemoveFileDurably(file))
        throw EVorqError(WithCause(QStringLiteral("Nie można zapisać pliku: ") + file, error));
}

void RenameFileOrFail(const TBeneathPath& oldName, const TBeneathPath& newName)
{
    // The rename is only done within one folder handle. Two different roots, or none, give EINVAL,
    // and the message then carries no cause because 0 is passed.
    const bool oneFolder = oldName.Root && oldName.Root == newName.Root;
    if (const int error = oneFolder ? oldName.Root->RenameNoReplace(oldName.Relative, newName.Relative) : EINVAL)
        throw EVorqError(WithCause(QStringLiteral("Nie można zmienić nazwy pliku: ") + Quoted(oldName.Path) +
                                       QStringLiteral(" na ") + Quoted(newName.Path),
                                   oneFolder ? error : 0));
}

void DeleteFileOrFail(const TBeneathPath& file)
{
    if (const int error = Beneath(file, [&](const TBeneathFolder& root) { return root.RemoveFile(file.Relative); }))
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć pliku: ") + file.Path, error));
}

} // namespace vorq
