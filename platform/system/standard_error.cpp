#include "standard_error.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vorq {

namespace {
Q_LOGGING_CATEGORY(lcStandardError, "vorq.platform.stderr")
} // namespace

TStandardErrorAside::TStandardErrorAside()
{
    UniqueFd kept(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!kept.Valid()) {
        qCWarning(lcStandardError) << "cannot keep the standard error:" << std::strerror(errno);
        return;
    }
    const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null.Valid() || ::dup2(null.Get(), STDERR_FILENO) < 0) {
        qCWarning(lcStandardError) << "cannot set the standard error aside:" << std::strerror(errno);
        return;
    }
    FKept = std::move(kept);
}

TStandardErrorAside::~TStandardErrorAside()
{
    if (FKept.Valid() && ::dup2(FKept.Get(), STDERR_FILENO) < 0)
        qCWarning(lcStandardError) << "cannot restore the standard error:" << std::strerror(errno);
}

void TStandardErrorAside::Write(QByteArrayView bytes) const
{
    const int fd = FKept.Valid() ? FKept.Get() : STDERR_FILENO;
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nowhere left to say so
        at += written;
        left -= written;
    }
}

} // namespace vorq
