#pragma once
// Trust in settings that only root may change. One rule for every such file:
// it is read through one descriptor opened without following a link, and the
// file and its folder are owned by root and writable by neither group nor
// others. A step that cannot be checked does not count.

#include "unique_fd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace vorq {

// The one owner trusted with such settings (the only place it is compared):
// root. A process that is not root may also trust its own user, when
// VORQ_TRUSTED_OWNER holds that user's id, so that a developer without root
// runs the tests of the programs that rely on such settings; a process of root
// trusts only root whatever the variable says.
bool IsTrustedOwner(unsigned uid);
// The owner is trusted and neither group nor others may write.
bool IsRootGuardedMode(unsigned uid, unsigned mode);

// A folder of such settings, held open so that every file read from it is
// read from this very folder.
class TRootGuardedFolder {
public:
    // Nothing when path is missing, a link, not a folder or not guarded.
    static std::unique_ptr<TRootGuardedFolder> Open(const QString& path);
    ~TRootGuardedFolder();
    TRootGuardedFolder(const TRootGuardedFolder&) = delete;
    TRootGuardedFolder& operator=(const TRootGuardedFolder&) = delete;

    // Names of the folder's entries that end with suffix (every entry when
    // empty), sorted; "." and ".." left out.
    QStringList Names(const QString& suffix = QString()) const;
    // The bytes of the entry name when it is a guarded regular file of at most
    // maxBytes; nothing otherwise (a link, FIFO or larger file included).
    std::optional<QByteArray> Read(const QString& name, qint64 maxBytes) const;

private:
    explicit TRootGuardedFolder(UniqueFd fd) : FFd(std::move(fd)) {}
    UniqueFd FFd;
};

// The bytes of a guarded file in a guarded folder, at most maxBytes.
std::optional<QByteArray> ReadRootGuardedFile(const QString& path, qint64 maxBytes);

} // namespace vorq
