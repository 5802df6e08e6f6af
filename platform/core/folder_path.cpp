#include "folder_path.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorq {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::atomic<bool> NoOpenat2{false}; // the kernel (or a filter) refused it once

// The whole walk in one call: never outside root, no link followed. Invalid
// with *tried false when the kernel cannot do it (the walk then does).
UniqueFd OpenBeneath(int root, const QByteArrayList& components, bool* tried)
{
    *tried = false;
    if (NoOpenat2.load(std::memory_order_relaxed))
        return UniqueFd();
    const QByteArray relative = components.join('/');
    struct open_how how {};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how);
    if (fd >= 0) {
        *tried = true;
        return UniqueFd(static_cast<int>(fd));
    }
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
        NoOpenat2 = true;
        return UniqueFd();
    }
    if (errno == EAGAIN) // a rename raced with the lookup: the walk settles it
        return UniqueFd();
    if (errno == ELOOP)
        errno = ENOTDIR; // as the walk reports a link
    *tried = true;
    return UniqueFd();
}

} // namespace

UniqueFd OpenFolderPath(int root, const QByteArrayList& components, bool create)
{
    for (const QByteArray& name : components) {
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/')) {
            errno = EINVAL;
            return UniqueFd();
        }
    }
    if (!create && !components.isEmpty()) {
        bool tried = false;
        UniqueFd opened = OpenBeneath(root, components, &tried);
        if (tried)
            return opened;
    }
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.Valid())
        return current;
    for (const QByteArray& name : components) {
        UniqueFd next = OpenAtFd(current.Get(), name.constData(), kFolderFlags);
        if (!next.Valid() && errno == ENOENT && create) {
            if (::mkdirat(current.Get(), name.constData(), 0755) != 0 && errno != EEXIST)
                return UniqueFd();
            next = OpenAtFd(current.Get(), name.constData(), kFolderFlags);
        }
        if (!next.Valid())
            return next;
        current = std::move(next);
    }
    return current;
}

} // namespace vorq
