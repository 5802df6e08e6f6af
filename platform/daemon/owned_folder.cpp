#include "owned_folder.h"

#include "unique_fd.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

namespace vorq {

namespace {

constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

TOwnedFolder CheckOwnedFolder(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {QString(), QStringLiteral("not an absolute path")};
    QByteArrayList components = path.toUtf8().split('/');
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
    const uid_t owner = chain.back().st_uid;
    const auto trusted = [owner](uid_t uid) { return uid == 0 || uid == owner; };
    QString above = QStringLiteral("/");
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const struct stat& folder = chain[i];
        if (!trusted(folder.st_uid))
            return {QString(), QStringLiteral("\"%1\" belongs to uid %2").arg(above).arg(folder.st_uid)};
        const bool othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersWrite && !((folder.st_mode & S_ISVTX) && trusted(chain[i + 1].st_uid)))
            return {QString(), QStringLiteral("\"%1\" is writable by other users").arg(above)};
        above = (i == 0 ? QString() : above) + QLatin1Char('/') + QString::fromUtf8(components[int(i)]);
    }
    const struct stat& listed = chain.back();
    return {QString::number(static_cast<quint64>(listed.st_dev)) + QLatin1Char(':') +
                QString::number(static_cast<quint64>(listed.st_ino)),
            QString()};
}

} // namespace vorq
