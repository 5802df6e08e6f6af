#pragma once
// File primitives for a root daemon that handles folders other users can
// write: nothing follows a link, new files are created exclusively, renames
// never replace.

#include "descriptor_budget.h"
#include "unique_fd.h"
#include <QByteArray>

#include <QString>

#include <QByteArrayList>
#include <cstddef>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vorq {

enum class EPathKind { Missing, Folder, File, Other };

// The Polish cause of a failed file step, as a message ends with it: ": brak
// miejsca na dysku", ": brak uprawnień", ": system plików tylko do odczytu",
// ": folder na ścieżce zastąpiono innym plikiem" (a link or file met where a
// folder stood) or ": zbyt wiele otwartych plików"; empty for any other error.
QString DaemonErrorCause(int error);

// Each returns 0 or the errno of the failure.
// Renames between names relative to folder descriptors; fails when to exists.
int DaemonRenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to);
// Whether the regular file leaf of folder has data
// written out to the disk, so that deleting it waits for the disk to free
// its blocks; false for a file whose data is still only in memory, for an
// empty file, and when the file system cannot tell.
bool DaemonFileHasDataOnDisk(int folder, const char* leaf);
int DaemonRemoveFileAt(int folder, const char* leaf); // a file or link, never a folder
// Replaces the file at path with bytes (mode 0600) so that it is on disk, the
// new name included, when it returns: a new sibling written and synced, then
// renamed over path, then the folder synced. A file that already holds
// bytes is left as it is. 0 or errno.
int DaemonWriteFileDurably(const QString& path, const QByteArray& bytes);
// Removes the file at path and puts the removal on disk; 0 also when it was
// missing, else errno.
int DaemonRemoveFileDurably(const QString& path);

struct TDaemonEntry {
    QString Name;
    EPathKind Kind = EPathKind::Other;
};

// Appends everything read from sourceFd to outFd, a chunk at a time, each
// chunk given to sink before it is written; a sink that returns false stops
// the copy and sets *rejected. With startWriteback, writing the copied data
// out to the disk is started as the copy goes (a later sync finds little left).
// Returns 0 (also when rejected) or errno.
int DaemonCopyData(int sourceFd, int outFd, const std::function<bool(const char*, std::size_t)>& sink,
                   bool startWriteback, bool* rejected);

// Reads a file from fd into a new file at target: created exclusively as a
// hidden sibling, owned by root when running as root, mode (mode & 0755),
// then renamed to target without replacing. Every chunk goes to sink; when
// sink returns false, or accept() is false at the end, the new file is
// removed and *rejected set. The data is not synced (see TBeneathFolder::SyncFileSystem). Returns 0 or errno (EEXIST
// when target exists).
int DaemonCopyIntoNewFile(int sourceFd, const QString& target, unsigned mode,
                          const std::function<bool(const char*, std::size_t)>& sink,
                          const std::function<bool()>& accept, bool* rejected);

// The hidden sibling DaemonCopyIntoNewFile writes before renaming it to target.
QString DaemonPartialFilePath(const QString& target);

// A folder as it was found: its device and inode, and a handle that opens it
// again wherever it was moved to on its file system.
struct TFolderMark {
    QString Identity;  // device and inode, as TBeneathFolder::Identity gives them
    QByteArray Handle; // a struct file_handle; empty when the file system gives none
    unsigned Owner = 0;
    unsigned Mode = 0; // permission bits
};

// A folder opened without following links; paths below it are walked one
// component at a time, none of them followed when it is a link, so swapping a
// subfolder for a link never leads outside. Each folder below it is opened
// once, at its first step, and later steps on the names inside it are done on
// that descriptor while the folder's name still leads to it (one lstat a
// level); a folder swapped since is walked again. The folders held count in
// the process's descriptor budget (descriptor_budget.h).
class TBeneathFolder {
public:
    // Nothing when path is not a folder or it or a folder above it is a link
    // ("." and ".." taken away first); *error gets errno.
    static std::unique_ptr<TBeneathFolder> Open(const QString& path, int* error);
    ~TBeneathFolder();
    TBeneathFolder(const TBeneathFolder&) = delete;
    TBeneathFolder& operator=(const TBeneathFolder&) = delete;

    // relative uses "/" and may be empty for the folder itself. Each returns 0
    // or errno; a name that is not valid UTF-8 gives EILSEQ.
    int List(const QString& relative, std::vector<TDaemonEntry>& entries) const;
    // Opens a regular file for reading without waiting (a FIFO is refused);
    // *fd receives it, *mode its permission bits, *size (when given) its size.
    int OpenFile(const QString& relative, UniqueFd* fd, unsigned* mode, qint64* size = nullptr) const;
    // A file or link, never a folder.
    int RemoveFile(const QString& relative) const;
    // Runs step on the folder that holds relative's last component and on
    // that component; EISDIR when relative names the folder itself.
    int AtLeaf(const QString& relative, const std::function<int(int parentFd, const char* leaf)>& step) const;
    // The user id owning the folder itself; nothing when it cannot be read.
    std::optional<unsigned> OwnerId() const;

    // Kind of relative itself (a link is Other; so is a path whose folders
    // cannot be walked for another reason than a missing one).
    EPathKind Kind(const QString& relative) const;
    // Device and inode of relative itself, as text; empty when it does not
    // exist (or, with regularFileOnly, is not a regular file).
    QString Identity(const QString& relative, bool regularFileOnly = false) const;
    // One level, mode 0755 whatever the umask.
    int MakeFolder(const QString& relative) const;
    // An empty folder, never a link.
    int RemoveFolder(const QString& relative) const;
    // Fails when to exists.
    int RenameNoReplace(const QString& from, const QString& to) const;
    // Writes every changed file of the folder's file system to disk.
    int SyncFileSystem() const;
    // The folder's own descriptor, for steps relative to it; stays this object's.
    int Fd() const { return FFd.Get(); }
    // Marks the folder relative ("" for this folder itself); 0 or errno.
    int Mark(const QString& relative, TFolderMark* mark) const;
    // The folder marked, wherever it lies now on this folder's file system
    // (opening by handle needs CAP_DAC_READ_SEARCH); invalid with errno set
    // when it cannot be opened or is another folder.
    UniqueFd OpenMarked(const TFolderMark& mark) const;
    // Lets go of every folder held and holds none from here on: each step
    // opens its folders and closes them (a rollback that must not run out
    // of descriptors).
    void HoldNoFolders() const;

private:
    explicit TBeneathFolder(UniqueFd fd) : FFd(std::move(fd)) {}
    // The folder below this one, opened at its first use; nothing on failure
    // (*error gets errno).
    std::shared_ptr<const UniqueFd> Folder(const QByteArrayList& components, int* error) const;
    static constexpr std::size_t MaxHeldFolders = 256; // descriptors held at most
    // A folder removed: its descriptor (and those below it) are let go.
    void ForgetFolder(const QString& relative) const;
    int OpenParent(const QString& relative, QByteArray* leaf, std::shared_ptr<const UniqueFd>* parent) const;
    UniqueFd FFd;
    mutable std::mutex FFoldersMutex;
    struct THeldFolder {
        std::shared_ptr<const UniqueFd> Fd;
        dev_t Device = 0;
        ino_t Inode = 0;
        TBudgetSlot Slot;
    };
    mutable std::map<QByteArray, THeldFolder> FFolders; // "/"-joined path -> folder
    mutable bool FHoldNone = false;
};

// An append-only file; Sync puts what was appended on disk.
class TSyncedAppendFile {
public:
    // Raises EVorqError when the file cannot be created (it must not exist).
    explicit TSyncedAppendFile(const QString& path);
    ~TSyncedAppendFile();
    TSyncedAppendFile(const TSyncedAppendFile&) = delete;
    TSyncedAppendFile& operator=(const TSyncedAppendFile&) = delete;
    // Raise EVorqError on failure.
    void Append(const QByteArray& record);
    void Sync();

private:
    QString FPath;
    UniqueFd FFd;
};

} // namespace vorq
