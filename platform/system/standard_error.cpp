#include "standard_error.h"

#include "capped_read.h"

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

void TStandardErrorAside::Write(const QByteArray& bytes) const
{
    // Nowhere left to say so when it fails.
    (void)WriteAll(Descriptor(), bytes);
}

int TStandardErrorAside::Descriptor() const
{
    return FKept.Valid() ? FKept.Get() : STDERR_FILENO;
}

} // namespace vorq
