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

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

QString WithCause(QString message, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: message += QStringLiteral(": brak miejsca na dysku"); break;
    case EACCES:
    case EPERM: message += QStringLiteral(": brak uprawnień"); break;
    case EROFS: message += QStringLiteral(": system plików tylko do odczytu"); break;
    default: break;
    }
    return message;
}

QString MoveFailedMessage(const QString& source, const QString& target, int error)
{
    return WithCause(QStringLiteral("Nie udało się przenieść pliku z ") + Quoted(source) + QStringLiteral(" do ") +
                         Quoted(target),
                     error);
}

unsigned InstalledFileMode(unsigned sourceMode)
{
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
    if (!source.Root || !source.Expected)
        throw EVorqError(MoveFailedMessage(source.Path, target));
    UniqueFd held;
    unsigned mode = 0;
    qint64 size = 0;
    if (const int error = source.Root->OpenFile(source.Relative, &held, &mode, &size))
        throw EVorqError(MoveFailedMessage(source.Path, target, error));
    if (size != source.Expected->Size)
        throw EVorqError(TamperedFileMessage(source.Path));
    TManifestFileCheck check(*source.Expected);
    bool rejected = false;
    const int error = copy(
        held.Get(), InstalledFileMode(mode),
        [&](const char* data, std::size_t count) { return check.Update(data, count); }, [&] { return check.Finish(); },
        &rejected);
    if (rejected)
        throw EVorqError(TamperedFileMessage(source.Path));
    if (error != 0)
        throw EVorqError(MoveFailedMessage(source.Path, target, error));
}

} // namespace

void MoveFileOrFail(const TMoveSource& source, const QString& target)
{
    CopyCheckedOrFail(source, target,
                      [&](int fd, unsigned mode, const auto& update, const auto& finish, bool* rejected) {
                          return DaemonCopyIntoNewFile(fd, target, mode, update, finish, rejected);
                      });
    // The file is in place; what is left in the update folder is the caller's.
    source.Root->RemoveFile(source.Relative);
}

void StageFileOrFail(const TMoveSource& source, const TStageFolder& stage, const QString& name, const QString& target)
{
    CopyCheckedOrFail(source, target,
                      [&](int fd, unsigned mode, const auto& update, const auto& finish, bool* rejected) {
                          return stage.CopyIn(fd, name, mode, update, finish, rejected);
                      });
}

void PlaceStagedFileOrFail(const TStageFolder& stage, const QString& name, const QString& sourcePath,
                           const QString& target)
{
    if (const int error = stage.MoveOut(name, target))
        throw EVorqError(MoveFailedMessage(sourcePath, target, error));
}

std::unique_ptr<TStageFolder> CreateStageFolderOrFail(const QString& folder)
{
    int error = 0;
    std::unique_ptr<TStageFolder> stage = TStageFolder::Create(folder, &error);
    if (!stage) // the stage folder is the install's own business: the message names the program folder
        throw EVorqError(WithCause(
            QStringLiteral("Nie można zapisać plików w folderze: ") + QFileInfo(folder).absolutePath(), error));
    return stage;
}

void RemoveStageFolderOrFail(const QString& folder, int threads)
{
    if (TStageFolder::Remove(folder, threads) != 0)
        throw EVorqError(QStringLiteral("Nie można usunąć folderu: ") + folder);
}

void CreateFolderOrFail(const QString& folder)
{
    if (const int error = DaemonMakeFolder(folder))
        throw EVorqError(WithCause(QStringLiteral("Nie można utworzyć folderu: ") + folder, error));
}

void RemoveFolderOrFail(const QString& folder)
{
    if (const int error = DaemonRemoveFolder(folder))
        throw EVorqError(WithCause(QStringLiteral("Nie można usunąć folderu: ") + folder, error));
}

void WriteRecordOrFail(const QString& file, const std::optional<QByteArray>& bytes)
{
    if (const int error = bytes ? DaemonWriteFileDurably(file, *bytes) : DaemonRemoveFileDurably(file))
        throw EVorqError(WithCause(QStringLiteral("Nie można zapisać pliku: ") + file, error));
}

void RenameFileOrFail(const QString& oldName, const QString& newName)
{
    if (DaemonRenameNoReplace(oldName, newName) != 0)
        throw EVorqError(QStringLiteral("Nie można zmienić nazwy pliku: ") + Quoted(oldName) + QStringLiteral(" na ") +
                         Quoted(newName));
}

void DeleteFileOrFail(const QString& file)
{
    if (DaemonPathKind(file) == EPathKind::Folder || DaemonRemoveFile(file) != 0)
        throw EVorqError(QStringLiteral("Nie można usunąć pliku: ") + file);
}

} // namespace vorq
