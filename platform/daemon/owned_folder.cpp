/*
 * Walks an absolute path from "/" one component at a time, opening each folder beneath the
 * previous handle with O_NOFOLLOW and recording its stat. It then checks the owner and write bits
 * of each folder above the last one against the last folder's owner. When others may write the
 * last folder, it also scans that folder's entries. On success the identity is the final folder's
 * "device:inode"; on failure the identity is empty and Why holds a reason.
 */
#include "owned_folder.h"

#include "folder_entries.h"
#include "unique_fd.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

namespace vorq {

namespace {

// An O_PATH handle only serves as a base for *at calls and fstat; with O_NOFOLLOW and O_DIRECTORY,
// a link component fails with ENOTDIR or ELOOP.
constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool WritableByOthers(const struct stat& folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

TOwnedFolder CheckOwnedFolder(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {QString(), QStringLiteral("not an absolute path")};
    QByteArrayList components = path.toUtf8().split('/');
    // Dropping empty parts lets doubled or trailing slashes through; "/" alone leaves no
    // component, so chain holds only root's stat.
    components.removeAll(QByteArray());
    for (const QByteArray& name : components)
        if (name == "." || name == "..")
            return {QString(), QStringLiteral("not a clean path")};
    // Every folder from "/" down, each opened below the one before, none a link.
    std::vector<struct stat> chain(1);
    UniqueFd current = OpenFd("/", kFlags);
    if (!current.Valid() || ::fstat(current.Get(), &chain.back()) != 0)
        return {QString(), QStringLiteral("\"/\" cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno))};
    QString walked;
    for (const QByteArray& name : components) {
        walked += QLatin1Char('/') + QString::fromUtf8(name);
        UniqueFd next = OpenAtFd(current.Get(), name.constData(), kFlags);
        if (!next.Valid()) {
            const int error = errno;
            return {QString(),
                    QStringLiteral("\"%1\" %2")
                        .arg(walked,
                             error == ENOTDIR || error == ELOOP ? QStringLiteral("is a link or no folder")
                                                                : QString::fromLocal8Bit(std::strerror(error)))};
        }
        chain.emplace_back();
        if (::fstat(next.Get(), &chain.back()) != 0)
            return {QString(),
                    QStringLiteral("\"%1\" cannot be read: ").arg(walked) +
                        QString::fromLocal8Bit(std::strerror(errno))};
        current = std::move(next);
    }
    // chain[i] is the folder that holds components[i], and the last entry is the folder itself;
    // only root and its owner are trusted.
    const uid_t owner = chain.back().st_uid;
    const auto trusted = [owner](uid_t uid) { return uid == 0 || uid == owner; };
    QString above = QStringLiteral("/");
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const struct stat& folder = chain[i];
        if (!trusted(folder.st_uid))
            return {QString(), QStringLiteral("\"%1\" belongs to uid %2").arg(above).arg(folder.st_uid)};
        // below is the path of chain[i + 1], and at i == 0 the prefix is dropped so "/" is not
        // doubled: "/" then "/srv".
        const QString below = (i == 0 ? QString() : above) + QLatin1Char('/') + QString::fromUtf8(components[int(i)]);
        if (WritableByOthers(folder) && !(folder.st_mode & S_ISVTX))
            return {QString(), QStringLiteral("\"%1\" is writable by other users").arg(above)};
        // Reaching here while writable means the folder is sticky, and anyone may still create
        // entries there, so the entry below must itself be trusted.
        if (WritableByOthers(folder) && !trusted(chain[i + 1].st_uid)) // sticky: the entry's owner counts
            return {QString(), QStringLiteral("\"%1\" belongs to uid %2").arg(below).arg(chain[i + 1].st_uid)};
        above = below;
    }
    const struct stat& listed = chain.back();
    if (WritableByOthers(listed)) {
        // As a folder above: sticky, and every entry root's or the owner's.
        if (!(listed.st_mode & S_ISVTX))
            return {QString(), QStringLiteral("\"%1\" is writable by other users").arg(path)};
        const UniqueFd entries = OpenAtFd(current.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QString foreign;
        // The callback returns 0 to go on, -1 to stop at a foreign entry, or an errno; an entry
        // removed between listing and fstatat is skipped.
        const int error = !entries.Valid() ? errno : ForEachFolderEntry(entries.Get(), [&](const char* name) {
            struct stat entry {};
            if (::fstatat(entries.Get(), name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? 0 : errno;
            if (trusted(entry.st_uid))
                return 0;
            foreign =
                QStringLiteral("\"%1/%2\" belongs to uid %3").arg(path, QString::fromUtf8(name)).arg(entry.st_uid);
            return -1;
        });
        // foreign is checked before error because the scan stops at a foreign entry by returning
        // -1.
        if (!foreign.isEmpty())
            return {QString(), foreign};
        if (error != 0)
            return {QString(),
                    QStringLiteral("\"%1\" cannot be read: ").arg(path) + QString::fromLocal8Bit(std::strerror(error))};
    }
    // A folder on device 2049 with inode 131 gives "2049:131".
    return {QString::number(static_cast<quint64>(listed.st_dev)) + QLatin1Char(':') +
                QString::number(static_cast<quint64>(listed.st_ino)),
            QString()};
}

} // namespace vorq
