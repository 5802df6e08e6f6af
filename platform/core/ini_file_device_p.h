#pragma once
// The file under an IniFile: reads it whole, and replaces it atomically under a
// lock on its folder that every writer takes, so that no write is lost or torn.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vorq {

class IniFileDevice {
public:
    // shared: the file lives in a folder other users may write (see
    // shared_folder.h): no link is followed, only a regular file is used, a
    // write replaces another kind of file (a FIFO, a socket) and fails on a
    // link, whose keys it could not read.
    explicit IniFileDevice(QString path, bool shared = false);

    // Far above any real settings file: a larger one counts as unreadable,
    // is never read, and no write makes one.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

    // The file's bytes; nothing when it is missing, unreadable or larger than
    // MaxFileBytes (logged with the cause, or the size, unless it is missing).
    std::optional<QByteArray> Read() const;

    // Runs edit on the current bytes while holding the writers' lock, and
    // replaces the file with its result unless it returns nothing (an edit
    // that returns nothing for the bytes as they are now is not retried under
    // the lock and needs no write rights). Raises
    // "Unable to write to <path>" when the file cannot be read whole or
    // replaced, the result would exceed MaxFileBytes, or another process keeps
    // the lock beyond the bounded wait (FolderLockWait).
    using Edit = std::function<std::optional<QByteArray>(const QByteArray& current)>;
    void Update(const Edit& edit) const;

    // Shared files: raises "Unable to write to <path>" when the file is there
    // but the user cannot read it whole or replace it, or a link stands at its
    // name: in a group folder the
    // folder's rights decide the replacing, elsewhere the file's own.
    void CheckReplaceable() const;

    // What writers lock: the file's folder (an flock leaves nothing behind).
    static QString LockPath(const QString& target);

private:
    [[noreturn]] void Fail() const;
    void UpdateShared(const Edit& edit) const;

    QString FPath;
    bool FShared = false;
};

} // namespace vorq
