#include "update_file_ops.h"

#include "install_file_steps.h"
#include "vorq_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vorq {

namespace {

QString UnreadableFolderMessage(const QString& folder)
{
    return QStringLiteral("Nie można odczytać folderu: ") + folder;
}

} // namespace

bool IsSourceOwnerAccepted(std::optional<unsigned> folderOwner, std::optional<unsigned> requester)
{
    if (!folderOwner || !requester)
        return false;
    return *requester == 0 || *folderOwner == *requester;
}

TSystemFileOps::TSystemFileOps(std::optional<unsigned> sourceOwner) : FSourceOwner(sourceOwner) {}
TSystemFileOps::~TSystemFileOps() = default;

void TSystemFileOps::OpenSource(const QString& sourceFolder)
{
    int error = 0;
    FSourcePath = sourceFolder;
    FSource = TBeneathFolder::Open(sourceFolder, &error);
    if (!FSource)
        throw EVorqError(UnreadableFolderMessage(sourceFolder));
    if (FSourceOwner && !IsSourceOwnerAccepted(FSource->OwnerId(), FSourceOwner)) {
        FSource.reset();
        throw EVorqError(QStringLiteral("Odmowa instalacji: folder aktualizacji \"") + sourceFolder +
                         QStringLiteral("\" należy do innego użytkownika"));
    }
}

std::vector<TDaemonEntry> TSystemFileOps::ListSource(const QString& relative)
{
    std::vector<TDaemonEntry> entries;
    if (!FSource || FSource->List(relative, entries) != 0)
        throw EVorqError(UnreadableFolderMessage(FSourcePath + relative));
    return entries;
}

EPathKind TSystemFileOps::Kind(const QString& path)
{
    return DaemonPathKind(path);
}

QString TSystemFileOps::Identity(const QString& path)
{
    return DaemonFileIdentity(path);
}

QString TSystemFileOps::FileIdentity(const QString& path)
{
    return DaemonFileIdentity(path, true);
}

void TSystemFileOps::SyncFolder(const QString& folder)
{
    if (DaemonSyncFileSystem(folder) != 0)
        throw EVorqError(QStringLiteral("Nie można zapisać plików w folderze: ") + folder);
}

void TSystemFileOps::CreateFolder(const QString& folder)
{
    CreateFolderOrFail(folder);
}

void TSystemFileOps::RemoveFolder(const QString& folder)
{
    RemoveFolderOrFail(folder);
}

void TSystemFileOps::WriteRecord(const QString& file, const std::optional<QByteArray>& bytes)
{
    WriteRecordOrFail(file, bytes);
}

void TSystemFileOps::RenameFile(const QString& oldName, const QString& newName)
{
    RenameFileOrFail(oldName, newName);
}

void TSystemFileOps::DeleteFile(const QString& file)
{
    DeleteFileOrFail(file);
}

void TSystemFileOps::CreateStage(const QString& folder)
{
    FStage = CreateStageFolderOrFail(folder);
}

void TSystemFileOps::RemoveStage(const QString& folder)
{
    if (FStage && FStage->Path() == folder)
        FStage.reset();
    RemoveStageFolderOrFail(folder, RemovalThreads());
}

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
    PlaceStagedFileOrFail(*FStage, name, sourcePath, target);
}

bool TSystemFileOps::PutAside(int folder, const char* leaf)
{
    return FStage && DaemonFileHasDataOnDisk(folder, leaf) &&
        FStage->MoveInAt(folder, leaf, QStringLiteral("old-") + QString::number(FPutAside++)) == 0;
}

void TSystemFileOps::Discard(const QString& file)
{
    if (!PutAside(AT_FDCWD, file.toUtf8().constData()))
        DeleteFileOrFail(file);
}

void TSystemFileOps::RemoveSource(const QString& relative)
{
    // A file not yet written out goes at once, before the sync would write it.
    if (!FSource || FSource->AtLeaf(relative, [this](int parent, const char* leaf) {
            return PutAside(parent, leaf) || ::unlinkat(parent, leaf, 0) == 0 ? 0 : errno;
        }) != 0)
        throw EVorqError(QStringLiteral("Nie można usunąć pliku: ") + FSourcePath + relative);
}

int TSystemFileOps::StagingThreads() const
{
    // Hashing is the larger part of a file's copy: one file per core.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

} // namespace vorq
