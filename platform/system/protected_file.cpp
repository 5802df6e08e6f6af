/*
 * Reads a file only when both it and its folder are owned by root and not writable by group or
 * others. The folder is checked by path. The file is opened without following a final link, then
 * checked through that open descriptor, so the checks and the read concern the same file. Reading
 * gives nothing once the bytes pass maxBytes, even if the file grew after fstat.
 */
#include "protected_file.h"

#include "file_descriptor_p.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {
namespace {

bool OwnedByRootAndLocked(const struct stat& st)
{
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::optional<QByteArray> ReadRootOwnedFile(const QString& path, qint64 maxBytes)
{
    const QByteArray folder = QFileInfo(path).absolutePath().toLocal8Bit();
    struct stat folderStat {};
    if (::stat(folder.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)
        || !OwnedByRootAndLocked(folderStat))
        return std::nullopt;

    // O_NONBLOCK keeps open from waiting on a FIFO at this path; such a file is then refused by
    // S_ISREG.
    const FileDescriptor fd(::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByRootAndLocked(st)
        || st.st_size > maxBytes)
        return std::nullopt;

    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        data.append(buffer, n);
        if (data.size() > maxBytes)
            return std::nullopt;
    }
    return data;
}

} // namespace vorq
