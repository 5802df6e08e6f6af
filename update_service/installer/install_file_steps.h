#pragma once
// The service's file routines: each performs one file-system step and raises
// EVorqError with its Polish message when the step fails.

#include "update_manifest.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorq {

class TBeneathFolder;
class TStageFolder;

// A place below a folder reached without following a link: the folder, the
// "/" separated path below it, and the full path for messages.
struct TBeneathPath {
    const TBeneathFolder* Root = nullptr;
    QString Relative;
    QString Path;
};

// A file to move out of an unpacked update: read through its source folder
// (no link followed) and checked against its signed manifest entry.
struct TMoveSource {
    const TBeneathFolder* Root = nullptr;
    QString Relative; // below Root, "/" separated
    QString Path;     // full path, for messages
    const TManifestFile* Expected = nullptr;
};

// Reads the source once into a new root-owned file at target (which must not
// exist), checking every byte against the manifest, then removes the source.
// The new file gets InstalledFileMode of the source's mode.
// "Nie udało się przenieść pliku z "<source>" do "<target>"" on failure
// (with the cause when it is lack of space, rights or a read-only file system);
// "Plik nie zgadza się z podpisem aktualizacji: <source>" when the bytes differ.
void MoveFileOrFail(const TMoveSource& source, const QString& target);
// The two halves of a move through a stage folder: the read into the new file
// name of stage, then its rename to target (never replacing). Both fail with
// the move's message for source and target.
void StageFileOrFail(const TMoveSource& source, const TStageFolder& stage, const QString& name, const QString& target);
void PlaceStagedFileOrFail(const TStageFolder& stage, const QString& name, const QString& sourcePath,
                           const TBeneathPath& target);
// When it exists or cannot be made: "Nie można zapisać plików w folderze:
// <program folder>" with the cause (the hidden stage folder is never named);
// "Nie można usunąć folderu: <folder>".
// The stage folder is one level below its program folder.
std::unique_ptr<TStageFolder> CreateStageFolderOrFail(const TBeneathPath& folder);
// beforeFolder, when set, runs before each folder of the removal is opened.
// With created (the stage folder made by this run at folder), it is emptied
// through its own descriptor and its name removed only while it is still that
// folder; without, the folder is removed only when it is a stage folder.
// False when what stands at folder's name is not the stage folder (left in
// place; the stage folder, when created, emptied).
bool RemoveStageFolderOrFail(const TBeneathPath& folder, int threads = 1,
                             const std::function<void(int parentFd, const char* name)>& beforeFolder = {},
                             TStageFolder* created = nullptr);
// One folder level: "Nie można utworzyć folderu: <folder>", with the cause
// when it is lack of space, rights or a read-only file system.
void CreateFolderOrFail(const TBeneathPath& folder);
// An empty folder: "Nie można usunąć folderu: <folder>" with the cause.
void RemoveFolderOrFail(const TBeneathPath& folder);
// Replaces file with bytes (removes it when there are none), on disk when it
// returns (a file that already holds bytes is left as it is, so that putting
// back an unchanged file never fails on a full disk): "Nie można zapisać
// pliku: <file>" with the cause. file lies in the service's own state folder.
void WriteRecordOrFail(const QString& file, const std::optional<QByteArray>& bytes);
// Never replaces: "Nie można zmienić nazwy pliku: "<old>" na "<new>"" with
// the cause.
void RenameFileOrFail(const TBeneathPath& oldName, const TBeneathPath& newName);
// "Nie można usunąć pliku: <file>" with the cause.
void DeleteFileOrFail(const TBeneathPath& file);

// message followed by the Polish cause of error (DaemonErrorCause), such as
// ": brak miejsca na dysku" or ": brak uprawnień".
QString WithCause(QString message, int error);
// error: the errno of the failed step (0 when none applies).
QString MoveFailedMessage(const QString& source, const QString& target, int error = 0);
// 0755 when the source has any execute bit, 0644 otherwise.
unsigned InstalledFileMode(unsigned sourceMode);
QString TamperedFileMessage(const QString& source);

} // namespace vorq
