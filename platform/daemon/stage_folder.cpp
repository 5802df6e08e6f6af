#include "stage_folder.h"

#include "daemon_files.h"
#include "file_tree.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

namespace {

// A name of the folder's own: one level, not "." or "..".
bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

} // namespace

std::unique_ptr<TStageFolder> TStageFolder::Create(int parentFd, const QString& name, const QString& path, int* error)
{
    const QByteArray leaf = name.toUtf8();
    if (!IsPlainName(leaf)) {
        *error = EINVAL;
        return nullptr;
    }
    if (::mkdirat(parentFd, leaf.constData(), 0700) != 0) {
        *error = errno;
        return nullptr;
    }
    UniqueFd fd = OpenAtFd(parentFd, leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.Valid()) {
        *error = errno;
        ::unlinkat(parentFd, leaf.constData(), AT_REMOVEDIR);
        return nullptr;
    }
    struct stat info {};
    const bool mine = ::fstat(fd.Get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
    if (!mine || (::geteuid() == 0 && info.st_gid != 0 && ::fchown(fd.Get(), 0, 0) != 0)) {
        *error = mine ? errno : EPERM;
        fd.Reset();
        if (mine)
            ::unlinkat(parentFd, leaf.constData(), AT_REMOVEDIR);
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<TStageFolder>(new TStageFolder(path, std::move(fd)));
}

int TStageFolder::Remove(int parentFd, const QString& name, int threads,
                         const std::function<void(int parentFd, const char* name)>& beforeFolder)
{
    const QByteArray leaf = name.toUtf8();
    if (!IsPlainName(leaf))
        return EINVAL;
    TTreeRemoval how;
    how.Threads = threads;
    how.BeforeFolder = beforeFolder;
    return RemoveFolderTreeAt(parentFd, leaf.constData(), how);
}

int TStageFolder::MoveOut(const QString& name, const TBeneathFolder& folder, const QString& relative) const
{
    const QByteArray own = name.toUtf8();
    if (!IsPlainName(own))
        return EINVAL;
    return folder.AtLeaf(relative, [&](int parent, const char* leaf) {
        return DaemonRenameNoReplaceAt(FFd.Get(), own.constData(), parent, leaf);
    });
}

int TStageFolder::MoveInAt(int folderFd, const char* leaf, const QString& name) const
{
    const QByteArray own = name.toUtf8();
    if (!IsPlainName(own))
        return EINVAL;
    return DaemonRenameNoReplaceAt(folderFd, leaf, FFd.Get(), own.constData());
}

int TStageFolder::TakeOut(const TBeneathFolder& folder, const QString& relative, const QString& name) const
{
    return folder.AtLeaf(relative, [&](int parent, const char* leaf) {
        if (DaemonFileHasDataOnDisk(parent, leaf) && MoveInAt(parent, leaf, name) == 0)
            return 0;
        return DaemonRemoveFileAt(parent, leaf);
    });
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
