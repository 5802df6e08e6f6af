#include "stage_folder.h"

#include "daemon_files.h"
#include "file_tree.h"
#include "folder_entries.h"
#include "parallel_work.h"
#include "unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vorq {

namespace {

// A name of the folder's own: one level, not "." or "..".
bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

} // namespace

std::unique_ptr<TStageFolder> TStageFolder::Create(const QString& path, int* error)
{
    const QByteArray native = path.toUtf8();
    if (::mkdir(native.constData(), 0700) != 0) {
        *error = errno;
        return nullptr;
    }
    UniqueFd fd = OpenFd(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.Valid()) {
        *error = errno;
        ::rmdir(native.constData());
        return nullptr;
    }
    struct stat info {};
    const bool mine = ::fstat(fd.Get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
    if (!mine || (::geteuid() == 0 && info.st_gid != 0 && ::fchown(fd.Get(), 0, 0) != 0)) {
        *error = mine ? errno : EPERM;
        fd.Reset();
        if (mine)
            ::rmdir(native.constData());
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<TStageFolder>(new TStageFolder(path, std::move(fd)));
}

int TStageFolder::Remove(const QString& path, int threads)
{
    const QByteArray native = path.toUtf8();
    const UniqueFd fd = OpenFd(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.Valid())
        return errno == ENOENT ? 0 : errno;
    std::vector<QByteArray> names;
    if (const int error = ForEachFolderEntry(fd.Get(), [&](const char* name) {
            names.emplace_back(name);
            return 0;
        }))
        return error;
    std::atomic<int> result{0};
    RunInParallel(names.size(), threads, false, [&](std::size_t i) {
        const char* name = names[i].constData();
        if (::unlinkat(fd.Get(), name, 0) == 0 || errno == ENOENT)
            return;
        if (errno == EISDIR) {
            RemoveFolderTreeNoFollow(path + QLatin1Char('/') + QString::fromUtf8(names[i]));
            if (::unlinkat(fd.Get(), name, AT_REMOVEDIR) == 0 || errno == ENOENT)
                return;
        }
        int none = 0;
        result.compare_exchange_strong(none, errno);
    });
    if (::rmdir(native.constData()) != 0 && errno != ENOENT && result == 0)
        result = errno;
    return result;
}

int TStageFolder::MoveOut(const QString& name, const QString& target) const
{
    return DaemonRenameNoReplaceAt(FFd.Get(), name.toUtf8().constData(), AT_FDCWD, target.toUtf8().constData());
}

int TStageFolder::MoveIn(const QString& file, const QString& name) const
{
    return MoveInAt(AT_FDCWD, file.toUtf8().constData(), name);
}

int TStageFolder::MoveInAt(int folderFd, const char* leaf, const QString& name) const
{
    const QByteArray own = name.toUtf8();
    if (!IsPlainName(own))
        return EINVAL;
    return DaemonRenameNoReplaceAt(folderFd, leaf, FFd.Get(), own.constData());
}

TStageFolder::~TStageFolder() = default;

int TStageFolder::CopyIn(int sourceFd, const QString& name, unsigned mode,
                         const std::function<bool(const char*, std::size_t)>& sink, const std::function<bool()>& accept,
                         bool* rejected) const
{
    *rejected = false;
    const QByteArray leaf = name.toUtf8();
    if (!IsPlainName(leaf))
        return EINVAL;
    // The folder is root's alone, so the file may carry its final mode at once.
    const mode_t wanted = mode & 0755;
    UniqueFd out = OpenAtFd(FFd.Get(), leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, wanted);
    if (out.Get() < 0)
        return errno;
    auto fail = [&](int error) {
        out.Close();
        ::unlinkat(FFd.Get(), leaf.constData(), 0);
        return error;
    };
    struct stat made {};
    if (::fstat(out.Get(), &made) != 0)
        return fail(errno);
    // Each change of the new file's owner or mode is a journal entry of its own: only when needed.
    if (::geteuid() == 0 && (made.st_uid != 0 || made.st_gid != 0) && ::fchown(out.Get(), 0, 0) != 0)
        return fail(errno);
    if (const int error = DaemonCopyData(sourceFd, out.Get(), sink, true, rejected); error != 0 || *rejected)
        return fail(error);
    if (!accept()) {
        *rejected = true;
        return fail(0);
    }
    if ((made.st_mode & 07777) != wanted && ::fchmod(out.Get(), wanted) != 0)
        return fail(errno);
    out.Close();
    return 0;
}

} // namespace vorq
