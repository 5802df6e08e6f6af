#include "folder_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorq {

UniqueFd OpenFolderPath(int root, const QByteArrayList& components, bool create)
{
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.Valid())
        return current;
    for (const QByteArray& name : components) {
        if (name == "." || name == "..") {
            errno = EINVAL;
            return UniqueFd();
        }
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
