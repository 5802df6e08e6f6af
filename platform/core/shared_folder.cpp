#include "shared_folder.h"

#include "capped_read.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vorq {

TSharedFolder::TSharedFolder(const QString& path)
    : FFd(OpenFd(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    struct stat st {};
    if (!FFd.Valid() || ::fstat(FFd.Get(), &st) != 0) {
        FError = errno;
        FFd.Reset();
        return;
    }
    FGroupFolder = (st.st_mode & S_ISGID) != 0;
}

UniqueFd TSharedFolder::OpenFile(const QByteArray& name, bool forWrite) const
{
    // Not blocking: a FIFO planted under the name must not hold the caller.
    UniqueFd fd = OpenAtFd(FFd.Get(), name.constData(),
                           (forWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (!fd.Valid())
        return fd;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return UniqueFd();
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<QByteArray> TSharedFolder::ReadFile(const QByteArray& name, qint64 maxBytes, int* error) const
{
    const UniqueFd fd = FFd.Valid() ? OpenFile(name) : UniqueFd();
    if (!fd.Valid()) {
        if (error)
            *error = FFd.Valid() ? errno : FError;
        return std::nullopt;
    }
    return ReadUpToCap(fd.Get(), maxBytes, error);
}

bool TSharedFolder::Replace(const QByteArray& name, const QByteArray& data, mode_t privateMode, uid_t ownerUid,
                            gid_t ownerGid) const
{
    if (!FFd.Valid() || name.isEmpty() || name.contains('/')) {
        errno = EINVAL;
        return false;
    }
    QByteArray temp;
    UniqueFd out;
    for (int attempt = 0; attempt < 100 && !out.Valid(); ++attempt) {
        temp = '.' + name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".tmp";
        out = OpenAtFd(FFd.Get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (!out.Valid() && errno != EEXIST)
            return false;
    }
    if (!out.Valid())
        return false;
    // A group folder gives its group to the new file; the mode lets the group use it.
    bool ok = ::fchmod(out.Get(), FGroupFolder ? 0660 : privateMode) == 0;
    if (ok && !FGroupFolder && (ownerUid != uid_t(-1) || ownerGid != gid_t(-1)))
        (void)!::fchown(out.Get(), ownerUid, ownerGid);
    ok = ok && WriteAll(out.Get(), data) && ::fsync(out.Get()) == 0;
    ok = out.Close() && ok;
    ok = ok && ::renameat(FFd.Get(), temp.constData(), FFd.Get(), name.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlinkat(FFd.Get(), temp.constData(), 0);
        errno = error;
        return false;
    }
    ::fsync(FFd.Get());
    return true;
}

UniqueFd LockExclusive(UniqueFd folder, std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    if (!folder.Valid())
        return folder;
    // flock(2) has no time-out: tried without blocking, with pauses from 1 ms growing to 20 ms,
    // so the lock is taken soon after its holder lets go, and once more at the deadline.
    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0)
            return folder;
        const int error = errno;
        const Clock::duration left = deadline - Clock::now();
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || left <= Clock::duration::zero()) {
            folder.Reset();
            errno = error;
            return folder;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

UniqueFd TSharedFolder::Lock(std::chrono::milliseconds wait) const
{
    return LockExclusive(OpenAtFd(FFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), wait);
}

} // namespace vorq
