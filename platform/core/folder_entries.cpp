#include "folder_entries.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace vorq {

int ForEachFolderEntry(int folderFd, const std::function<int(const char* name)>& each)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return errno;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    ::rewinddir(dir); // the copy shares its position with folderFd
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item) {
            result = errno;
            break;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        if ((result = each(item->d_name)) != 0)
            break;
    }
    ::closedir(dir);
    return result;
}

} // namespace vorq
