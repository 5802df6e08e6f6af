#include "capped_read.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

std::optional<QByteArray> ReadUpToCap(int fd, qint64 maxBytes, int* error)
{
    int ignored = 0;
    int& result = error ? *error : ignored;
    // Room for a regular file's size and one byte more, so a whole file comes in one read and the
    // read that gives 0 after it. A read may give less than asked before the end (a network or
    // FUSE file system, /proc): only 0 ends the data. The buffer grows for a file that grew and
    // for what has no size (a pipe).
    struct stat info {};
    const qint64 known = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    if (known > maxBytes) {
        result = EFBIG;
        return std::nullopt;
    }
    const qint64 limit = std::clamp<qint64>(maxBytes, 0, std::numeric_limits<qsizetype>::max() / 2) + 1;
    qint64 capacity = std::min(limit, known > 0 ? known + 1 : qint64(16384));
    QByteArray data(qsizetype(capacity), Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity == limit) {
                result = EFBIG;
                return std::nullopt;
            }
            capacity = std::min(limit, capacity * 2);
            data.resize(qsizetype(capacity));
        }
        const ssize_t got = ::read(fd, data.data() + size, size_t(capacity - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = errno;
            return std::nullopt;
        }
        if (got == 0)
            break;
        size += got;
    }
    data.truncate(qsizetype(size));
    result = 0;
    return data;
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace vorq
