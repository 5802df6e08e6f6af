#include "file_tree.h"

#include "folder_entries.h"
#include "unique_fd.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vorq {

namespace {

std::vector<std::string> EntryNames(int folderFd)
{
    std::vector<std::string> names;
    ForEachFolderEntry(folderFd, [&](const char* name) {
        names.emplace_back(name);
        return 0;
    });
    return names;
}

void RemoveContents(int folderFd, int depth)
{
    if (depth > 256)
        return;
    for (const std::string& name : EntryNames(folderFd)) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            UniqueFd sub = OpenAtFd(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (!sub.Valid())
                continue;
            RemoveContents(sub.Get(), depth + 1);
            sub.Reset();
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        } else if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            continue; // read-only
        } else {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
}

} // namespace

void RemoveFolderTreeNoFollow(const QString& folder)
{
    QByteArray path = QFile::encodeName(folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    UniqueFd top = OpenFd(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!top.Valid())
        return;
    RemoveContents(top.Get(), 0);
    top.Reset();
    ::rmdir(path.constData());
}

} // namespace vorq
