#pragma once
// The file operations the installer performs, behind one interface so that
// tests can make any step fail.

#include "daemon_files.h"
#include "install_file_steps.h"
#include "stage_folder.h"
#include "update_manifest.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vorq {

class IUpdateFileOps {
public:
    virtual ~IUpdateFileOps() = default;

    // Opens the unpacked update folder; raises when it is missing, a link or
    // unreadable.
    virtual void OpenSource(const QString& sourceFolder) = 0;
    // Entries of a folder below the source ("" for the source itself); raises
    // when it cannot be read.
    virtual std::vector<TDaemonEntry> ListSource(const QString& relative) = 0;
    // Opens the program folder (full paths below it are the paths of the
    // steps that follow): every step inside it goes through its descriptor,
    // no link followed, so that a folder inside swapped for a link makes the
    // step fail and never leads outside. Raises when it is missing or a link.
    virtual void OpenDestination(const QString& programFolder) = 0;
    // Kind of a path in the program folder.
    virtual EPathKind Kind(const QString& path) = 0;
    // Identity of a file (device and inode); empty when missing.
    virtual QString Identity(const QString& path) = 0;
    // The same, empty also when path is not a regular file.
    virtual QString FileIdentity(const QString& path)
    {
        return Kind(path) == EPathKind::File ? Identity(path) : QString();
    }
    // Puts every new file below folder on disk; raises on failure.
    virtual void SyncFolder(const QString& folder) = 0;
    virtual void CreateFolder(const QString& folder) = 0;
    // Removes an empty folder this install created.
    virtual void RemoveFolder(const QString& folder) = 0;
    // Replaces a record file of the state folder with bytes (removes it when
    // there are none); on disk when it returns. A file that already holds
    // them is left as it is.
    virtual void WriteRecord(const QString& file, const std::optional<QByteArray>& bytes) = 0;
    virtual void RenameFile(const QString& oldName, const QString& newName) = 0;
    virtual void DeleteFile(const QString& file) = 0;
    // Creates the stage folder (which must not exist) for the files of one
    // install; RemoveStage removes it with what is inside (nothing when
    // missing), and returns false when what stands at its name is not the
    // stage folder: that is left in place.
    virtual void CreateStage(const QString& folder) = 0;
    virtual bool RemoveStage(const QString& folder) = 0;
    // Reads the source file (relative to the source folder, full path for
    // messages) into the new file name of the stage folder, checking it
    // against expected; target names the file's destination in messages.
    // Safe to call from several threads at once when StagingThreads() > 1.
    virtual void StageFile(const QString& relative, const QString& sourcePath, const QString& name,
                           const QString& target, const TManifestFile& expected) = 0;
    // Moves a staged file to target (which must not exist); the message names
    // sourcePath.
    virtual void MoveStaged(const QString& name, const QString& sourcePath, const QString& target) = 0;
    // Takes a replaced file out of the program folder for good once the
    // install stands; raises on failure. By default it is deleted at once.
    virtual void Discard(const QString& file) { DeleteFile(file); }
    // Removes a source file once every file is read in; raises on failure.
    // Safe to call beside the other steps.
    virtual void RemoveSource(const QString& relative) = 0;
    // Notes where folder (the program folder or one below it) lies now; a
    // folder noted before keeps its first note. Raises for a folder below
    // the program folder that belongs to a user other than root and the
    // program folder's owner, or that others may write and is not sticky:
    // nothing is put into it.
    virtual void NoteFolder(const QString& /*folder*/) {}
    // Whether folder, when noted, still lies where it was noted.
    virtual bool FolderInPlace(const QString& /*folder*/) { return true; }
    // Raises when a folder noted no longer lies where it was noted.
    virtual void CheckFoldersInPlace() {}
    // In target's folder as noted, wherever it lies now: removes the file at
    // target's name while it is placed (its identity), then renames backup
    // (in the same folder; empty for none) back to target's name while it is
    // old. Raises when that fails.
    virtual void UndoInMovedFolder(const QString& /*target*/, const QString& /*placed*/, const QString& /*backup*/,
                                   const QString& /*old*/)
    {}
    // Lets go of the folders held open between steps and holds none from
    // here on, so that the steps that follow (a rollback) find descriptors.
    virtual void HoldNoFolders() {}
    // Files staged at once, and files removed at once (a removal mostly
    // waits for the file system, so more of them overlap well). Above 1 the
    // calls must be safe from several threads.
    virtual int StagingThreads() const { return 1; }
    virtual int RemovalThreads() const { return 1; }
};

// Whether a source folder owned by folderOwner (nothing when its owner could
// not be read) may be installed for requester: root may use any folder, other
// users only their own; an unknown owner is refused.
bool IsSourceOwnerAccepted(std::optional<unsigned> folderOwner, std::optional<unsigned> requester);

// The refusal of a program folder that is not (or no longer) allowed.
QString NotAllowedFolderMessage(const QString& folder);

// The operations on the real file system, through the file routines.
class TSystemFileOps : public IUpdateFileOps {
public:
    // With sourceOwner, OpenSource refuses a source folder that belongs to
    // another user (unless sourceOwner is root): files are moved out of it.
    explicit TSystemFileOps(std::optional<unsigned> sourceOwner = std::nullopt);
    ~TSystemFileOps() override;

    // OpenDestination then refuses a program folder whose device and inode
    // are not identity (the folder checked before the install began).
    void ExpectDestination(const QString& identity) { FExpectedDestination = identity; }

    void OpenSource(const QString& sourceFolder) override;
    std::vector<TDaemonEntry> ListSource(const QString& relative) override;
    void OpenDestination(const QString& programFolder) override;
    EPathKind Kind(const QString& path) override;
    QString Identity(const QString& path) override;
    QString FileIdentity(const QString& path) override;
    void SyncFolder(const QString& folder) override;
    void CreateFolder(const QString& folder) override;
    void RemoveFolder(const QString& folder) override;
    void WriteRecord(const QString& file, const std::optional<QByteArray>& bytes) override;
    void RenameFile(const QString& oldName, const QString& newName) override;
    void DeleteFile(const QString& file) override;
    void CreateStage(const QString& folder) override;
    bool RemoveStage(const QString& folder) override;
    void StageFile(const QString& relative, const QString& sourcePath, const QString& name, const QString& target,
                   const TManifestFile& expected) override;
    void MoveStaged(const QString& name, const QString& sourcePath, const QString& target) override;
    // Deleting a file whose data is on disk waits for the disk: such a file
    // is moved into the stage folder and deleted with it.
    void Discard(const QString& file) override;
    void RemoveSource(const QString& relative) override;
    void HoldNoFolders() override;
    void NoteFolder(const QString& folder) override;
    bool FolderInPlace(const QString& folder) override;
    void CheckFoldersInPlace() override;
    void UndoInMovedFolder(const QString& target, const QString& placed, const QString& backup,
                           const QString& old) override;
    int StagingThreads() const override;
    int RemovalThreads() const override { return 16; }

    // Runs before each folder of the stage folder's removal is opened, the
    // stage folder included: a test changes the tree at an exact step.
    std::function<void(int parentFd, const char* name)> BeforeStageFolderOpened;

private:
    // path below the program folder; Root is null when it lies outside.
    TBeneathPath InDestination(const QString& path) const;
    // 0 when the folder at path (noted or not) lies where it was noted,
    // ESTALE when it does not, or the errno that keeps it from being told.
    int FolderState(const QString& path) const;
    // Takes file (relative to folder) out of folder: into the stage folder
    // when deleting it would wait for the disk, else deleted. 0 or errno.
    int TakeOut(const TBeneathFolder& folder, const QString& relative);

    std::optional<unsigned> FSourceOwner;
    QString FSourcePath;
    std::unique_ptr<TBeneathFolder> FSource;
    QString FExpectedDestination;
    QString FDestinationPath; // with one trailing "/"
    std::unique_ptr<TBeneathFolder> FDestination;
    std::unique_ptr<TStageFolder> FStage;
    std::map<QString, TFolderMark> FMarks; // folders noted, by path without a trailing "/"
    std::atomic<unsigned> FPutAside{0};
};

} // namespace vorq
