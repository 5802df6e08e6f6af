/*
 * Manages a private staging folder made beneath an open parent handle. Create makes it 0700,
 * checks that it belongs to the effective user and, under root, to root's group, and keeps its
 * handle. CopyIn writes new files into it, and MoveOut, MoveInAt and TakeOut rename entries
 * between it and a TBeneathFolder. Remove or RemoveCreated empty the folder and delete it. Each
 * name is one plain level, and the folder's name is removed only while it still refers to the held
 * folder.
 */
#include "stage_folder.h"

#include "daemon_files.h"
#include "file_tree.h"
#include "folder_entries.h"
#include "parallel_work.h"
#include "unique_fd.h"

#include <atomic>
#include <string>
#include <vector>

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
    // mkdirat fails with EEXIST on a name already there, so a folder that is returned was always
    // made by this call.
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
    // Under root, a group other than 0, such as one inherited from a setgid parent, is changed to
    // root's. When fchown fails the folder is removed; a folder that does not look like ours is
    // left where it is.
    if (!mine || (::geteuid() == 0 && info.st_gid != 0 && ::fchown(fd.Get(), 0, 0) != 0)) {
        *error = mine ? errno : EPERM;
        fd.Reset();
        if (mine)
            ::unlinkat(parentFd, leaf.constData(), AT_REMOVEDIR);
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<TStageFolder>(new TStageFolder(path, leaf, std::move(fd)));
}

namespace {

// Removes what the folder open at held contains, then the folder name of
// parentFd, but only while name is still that folder (same device and
// inode): a folder put in its place is left alone (ESTALE).
int RemoveHeldFolder(int parentFd, const char* name, const UniqueFd& held, int threads,
                     const std::function<void(int parentFd, const char* name)>& beforeFolder)
{
    // own is read first so that, once the contents are gone, the name can be compared with the
    // held folder.
    struct stat own {};
    if (::fstat(held.Get(), &own) != 0)
        return errno;
    std::vector<std::string> names;
    // first keeps the earliest error: the listing's, and afterwards note sets it only while it is
    // still 0.
    std::atomic<int> first{ForEachFolderEntry(held.Get(), [&](const char* entry) {
        names.emplace_back(entry);
        return 0;
    })};
    TTreeRemoval how;
    how.BeforeFolder = beforeFolder;
    const auto note = [&](int error) {
        int none = 0;
        first.compare_exchange_strong(none, error);
    };
    // Entries are removed across threads; unlinkat without AT_REMOVEDIR fails with EISDIR on a
    // folder, which is then removed as a tree.
    RunInParallel(names.size(), threads, false, [&](std::size_t i) {
        const char* entry = names[i].c_str();
        if (::unlinkat(held.Get(), entry, 0) == 0 || errno == ENOENT)
            return;
        if (errno != EISDIR)
            return note(errno);
        if (const int error = RemoveFolderTreeAt(held.Get(), entry, how))
            note(error);
    });
    if (beforeFolder)
        beforeFolder(parentFd, name);
    struct stat named {};
    // A name already gone counts as removed, so only the contents' error is returned.
    if (::fstatat(parentFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? first.load() : errno;
    // A different device or inode means another folder now has the name; it is left alone.
    if (named.st_dev != own.st_dev || named.st_ino != own.st_ino)
        return first.load() != 0 ? first.load() : ESTALE;
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return errno;
    return first.load();
}

} // namespace

int TStageFolder::Remove(int parentFd, const QString& name, int threads,
                         const std::function<void(int parentFd, const char* name)>& beforeFolder)
{
    const QByteArray leaf = name.toUtf8();
    if (!IsPlainName(leaf))
        return EINVAL;
    // beforeFolder sees the name once before it is opened and again inside RemoveHeldFolder before
    // it is unlinked.
    if (beforeFolder)
        beforeFolder(parentFd, leaf.constData());
    const UniqueFd fd = OpenAtFd(parentFd, leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.Valid())
        return errno == ENOENT ? 0 : errno;
    // Only a folder as Create makes it: another's folder renamed to the
    // name is not a stage folder.
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return errno;
    // Only exactly 0700 with no special bits is accepted: 0750 or 01700 is refused with ESTALE.
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700)
        return ESTALE;
    return RemoveHeldFolder(parentFd, leaf.constData(), fd, threads, beforeFolder);
}

int TStageFolder::RemoveCreated(int parentFd, int threads,
                                const std::function<void(int parentFd, const char* name)>& beforeFolder)
{
    // The handle is reset after the first call, so any later call returns 0.
    if (!FFd.Valid())
        return 0;
    const int error = RemoveHeldFolder(parentFd, FName.constData(), FFd, threads, beforeFolder);
    FFd.Reset();
    return error;
}

int TStageFolder::MoveOut(const QString& name, const TBeneathFolder& folder, const QString& relative) const
{
    const QByteArray own = name.toUtf8();
    if (!IsPlainName(own))
        return EINVAL;
    // AtLeaf resolves the parent of relative and passes its handle and last name; the rename's
    // result is returned.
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
        // A file with data on disk is kept by moving it into the stage folder under name;
        // otherwise, or when that move fails, it is deleted where it is.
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
    // O_EXCL with O_NOFOLLOW fails on any existing name or link, so only a fresh file is written.
    UniqueFd out = OpenAtFd(FFd.Get(), leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, wanted);
    if (out.Get() < 0)
        return errno;
    // fail closes the file and then unlinks it, so no partial copy stays behind; it returns the
    // code it was given.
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
    // A copy rejected by sink returns error 0 with *rejected set, and the file is removed.
    if (const int error = DaemonCopyData(sourceFd, out.Get(), sink, true, rejected); error != 0 || *rejected)
        return fail(error);
    // accept runs only after all the data is written; false rejects the file with 0 and removes
    // it.
    if (!accept()) {
        *rejected = true;
        return fail(0);
    }
    // fchmod runs only when the created mode differs: a umask of 077 turns 0755 into 0700, so the
    // mode is set again.
    if ((made.st_mode & 07777) != wanted && ::fchmod(out.Get(), wanted) != 0)
        return fail(errno);
    out.Close();
    return 0;
}

} // namespace vorq
