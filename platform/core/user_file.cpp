/*
 * Opens the path without following a final link and without blocking, checks through that same
 * descriptor that it is a regular file, then reads at most maxBytes.
 */
#include "user_file.h"

#include "capped_read.h"
#include "unique_fd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

std::optional<QByteArray> ReadUserFile(const QString& path, qint64 maxBytes, int* error)
{
    int ignored = 0;
    // Every failure branch writes errno here, whether or not the caller asked for it.
    int& result = error ? *error : ignored;
    const UniqueFd fd = OpenFd(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd.Valid()) {
        result = errno;
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        result = errno;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        result = EINVAL;
        return std::nullopt;
    }
    return ReadUpToCap(fd.Get(), maxBytes, &result);
}

} // namespace vorq
