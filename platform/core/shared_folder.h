#pragma once
// The files of a folder that other users may write (the settings folder the
// users of one shop login share): every file is opened beneath the folder's
// descriptor without following a link and used only when it is a regular
// file; every write is a new file in the folder, synced and renamed over the
// old name, so a link planted there is replaced, never written through. In a
// group folder (set-group-id bit) a new file is readable and writable by the
// folder's group; elsewhere it gets the mode its caller gives.

#include "unique_fd.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace vorq {

// How long a writer waits for a folder lock another process holds: far longer than any write
// takes, short enough that a lock held for ever fails the write instead of stalling the writer.
inline constexpr std::chrono::milliseconds FolderLockWait{5000};

// Takes an exclusive lock on the open folder and hands it back holding it, or an invalid holder
// with errno set when the lock fails (EWOULDBLOCK: another still held it when wait ran out). The
// wait blocks in the kernel, so the lock is taken as soon as its holder lets go of it.
UniqueFd LockExclusive(UniqueFd folder, std::chrono::milliseconds wait = FolderLockWait);

class TSharedFolder {
public:
    // Opens the folder; Valid() tells whether it opened, Error() why not.
    explicit TSharedFolder(const QString& path);

    bool Valid() const { return FFd.Valid(); }
    int Error() const { return FError; }
    int Fd() const { return FFd.Get(); }
    // The set-group-id bit is set: the folder's files belong to its group.
    bool GroupFolder() const { return FGroupFolder; }

    // Opens name for reading (write too, with forWrite) when it is a regular
    // file; otherwise an invalid holder with errno set: ENOENT when missing,
    // ELOOP for a link, EINVAL for another kind of file, EACCES without rights.
    UniqueFd OpenFile(const QByteArray& name, bool forWrite = false) const;

    // The bytes of name, opened as OpenFile does, when they are at most maxBytes; otherwise
    // nothing with *error (when given) set: OpenFile's errno, or EFBIG for a larger file, which
    // is not read.
    std::optional<QByteArray> ReadFile(const QByteArray& name, qint64 maxBytes, int* error = nullptr) const;

    // Replaces name by a new file holding data: readable and writable by the
    // folder's group in a group folder, otherwise with privateMode (owner
    // and group ownerUid/ownerGid when not -1). False with errno set on failure;
    // the old file is then left as it was.
    bool Replace(const QByteArray& name, const QByteArray& data, mode_t privateMode, uid_t ownerUid = uid_t(-1),
                 gid_t ownerGid = gid_t(-1)) const;

    // An exclusive lock on the folder for the time of the holder: every writer
    // takes it, and those that read, change and replace a file lose no write.
    // Waits at most wait for another holder (LockExclusive).
    UniqueFd Lock(std::chrono::milliseconds wait = FolderLockWait) const;

private:
    UniqueFd FFd;
    int FError = 0;
    bool FGroupFolder = false;
};

} // namespace vorq
