#include "shared_folder.h"

#include "capped_read.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
    if (!fd.Valid()) {
        // A socket (ENXIO), a device or a folder may refuse to open at all: it is no regular file.
        const int error = errno;
        struct stat st {};
        const bool other = error != ENOENT && error != ELOOP &&
            ::fstatat(FFd.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
            !S_ISLNK(st.st_mode);
        errno = other ? EINVAL : error;
        return fd;
    }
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

namespace {

// The child of WaitForLock: blocks in flock(2) on the descriptor it is given. Plain system calls
// only: it is a copy of a process that may run other threads.
int TakeLockInChild(void* descriptor)
{
    const int fd = *static_cast<const int*>(descriptor);
    long result;
    do
        result = ::syscall(SYS_flock, fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    ::syscall(SYS_exit_group, result == 0 ? 0 : 1);
    return 0;
}

// Waits in the kernel for an exclusive flock on fd's open file description, at most wait: a child
// that shares the caller's descriptor table blocks in flock(2) on fd, so the lock it takes is the
// caller's, and the kernel lets it in as soon as the holder lets go. Sharing the table, the child
// holds no copy of another descriptor, which would keep another lock alive. The child is ended at
// the deadline. 0 when the description holds the lock afterwards, else the errno of the failure
// (EWOULDBLOCK: still held).
int WaitForLock(int fd, std::chrono::milliseconds wait)
{
    alignas(64) char stack[16384];
    const pid_t child = ::clone(TakeLockInChild, stack + sizeof stack, CLONE_FILES | SIGCHLD, &fd);
    if (child < 0)
        return errno;
    const UniqueFd ended(int(::syscall(SYS_pidfd_open, child, 0)));
    const int waitError = ended.Valid() ? EWOULDBLOCK : errno;
    if (ended.Valid()) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + wait;
        pollfd ready{ended.Get(), POLLIN, 0};
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const int got = ::poll(&ready, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (got >= 0 || errno != EINTR)
                break;
        }
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    // The child may have taken the lock just before it was ended: the description tells.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : waitError;
}

} // namespace

UniqueFd LockExclusive(UniqueFd folder, std::chrono::milliseconds wait)
{
    if (!folder.Valid())
        return folder;
    int result;
    do
        result = ::flock(folder.Get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return folder;
    int error = errno;
    if (error == EWOULDBLOCK && wait > std::chrono::milliseconds::zero()) {
        error = WaitForLock(folder.Get(), wait);
        if (error == 0)
            return folder;
    }
    folder.Reset();
    errno = error;
    return folder;
}

UniqueFd TSharedFolder::Lock(std::chrono::milliseconds wait) const
{
    return LockExclusive(OpenAtFd(FFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), wait);
}

} // namespace vorq
