#include "folder_entries.h"

#include "unique_fd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace vorq {

int ForEachFolderEntry(int folderFd, const std::function<int(const char* name)>& each)
{
    UniqueFd listFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!listFd.Valid())
        return errno;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listFd.Get()), ::closedir);
    if (!dir)
        return errno;       // the copy closes with its holder
    listFd.Release();       // the stream owns it now
    ::rewinddir(dir.get()); // the copy shares its position with folderFd
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            result = errno;
            break;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        if ((result = each(item->d_name)) != 0)
            break;
    }
    return result;
}

} // namespace vorq
