#pragma once
// Whether a folder is one that only its owner and root can swap: reached from
// "/" without following a link, every folder above it owned by root or by
// that owner and writable by no one else (a sticky folder counts when the
// entry below it belongs to root or to that owner). The folder itself, when
// others may write it, counts only as a folder above it does: sticky, and
// every entry in it root's or the owner's.

#include <QString>

namespace vorq {

struct TOwnedFolder {
    QString Identity; // device and inode; empty when the check failed
    QString Why;      // what failed, for a log line
};

// path is absolute and clean (no "." or ".." component, no doubled "/").
TOwnedFolder CheckOwnedFolder(const QString& path);

} // namespace vorq
