/*
 * Decides whether settings files can be trusted by their owner and mode, and reads them only
 * through a folder descriptor opened without following links. IsTrustedOwner and IsRootGuardedMode
 * hold the ownership rule. TRootGuardedFolder::Open checks the folder once and keeps its
 * descriptor; Read opens each file relative to it, checks with fstat the very file it then reads,
 * and caps the size. ReadRootGuardedFile joins the two for a single path.
 */
#include "root_guarded.h"

#include "capped_read.h"
#include "folder_entries.h"
#include "folder_separator.h"
#include "unique_fd.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

Q_LOGGING_CATEGORY(lcRootGuarded, "vorq.trust")

bool IsTrustedOwner(unsigned uid)
{
    if (uid == 0)
        return true;
    const unsigned self = ::geteuid();
    // A uid other than 0 is trusted only when it is both the effective and the real user of a
    // process that is not root.
    if (self == 0 || uid != self || ::getuid() != self)
        return false;
    bool ok = false;
    const unsigned named = qEnvironmentVariable("VORQ_TRUSTED_OWNER").toUInt(&ok);
    // The variable must also parse to that same number; an unset or non-numeric value fails
    // toUInt.
    return ok && named == self;
}

bool IsRootGuardedMode(unsigned uid, unsigned mode)
{
    // Only the write bits of group and others count: 0644 and 0600 pass, 0664 and 0646 fail.
    return IsTrustedOwner(uid) && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::unique_ptr<TRootGuardedFolder> TRootGuardedFolder::Open(const QString& path)
{
    const QString bare = WithoutTrailingSeparator(path); // a trailing "/" would follow a link
    if (bare.isEmpty())
        return nullptr;
    // O_NOFOLLOW refuses a link as the last component and O_DIRECTORY anything that is not a
    // folder.
    UniqueFd fd = OpenFd(QFile::encodeName(bare).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.Valid())
        return nullptr;
    struct stat info {};
    // fstat on the open descriptor checks the object that was actually opened, without looking up
    // the path again.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || !IsRootGuardedMode(info.st_uid, info.st_mode)) {
        qCWarning(lcRootGuarded) << "folder not trusted:" << bare;
        return nullptr;
    }
    return std::unique_ptr<TRootGuardedFolder>(new TRootGuardedFolder(std::move(fd)));
}

TRootGuardedFolder::~TRootGuardedFolder() = default;

QStringList TRootGuardedFolder::Names(const QString& suffix) const
{
    QStringList names;
    ForEachFolderEntry(FFd.Get(), [&](const char* entry) {
        const QString name = QFile::decodeName(entry);
        if (name.endsWith(suffix))
            names.append(name);
        return 0;
    });
    // Sorted so callers get the same order whatever order the folder lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<QByteArray> TRootGuardedFolder::Read(const QString& name, qint64 maxBytes) const
{
    // A name with '/' is refused, so every read stays inside this folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    const UniqueFd fd =
        OpenAtFd(FFd.Get(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd.Valid())
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || !IsRootGuardedMode(info.st_uid, info.st_mode) ||
        info.st_size > maxBytes) {
        qCWarning(lcRootGuarded) << "file not trusted:" << name;
        return std::nullopt;
    }
    return ReadUpToCap(fd.Get(), maxBytes);
}

std::optional<QByteArray> ReadRootGuardedFile(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    // The file's own folder, made absolute, must pass the same checks first.
    const std::unique_ptr<TRootGuardedFolder> folder = TRootGuardedFolder::Open(info.absolutePath());
    if (!folder)
        return std::nullopt;
    return folder->Read(info.fileName(), maxBytes);
}

} // namespace vorq
