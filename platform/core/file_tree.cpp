/*
 * Removes a folder tree through descriptors. TTreeRemover opens each folder relative to its
 * parent, collects its names, removes each entry relative to that folder, then removes the emptied
 * folder from its parent. A failure never stops the walk; the first errno is kept through an
 * atomic compare-exchange, which lets the top folder's entries be removed on several threads. Only
 * the top level runs in parallel, and deeper folders go on one thread. RemoveFolderTreeNoFollow
 * splits a path into parent and leaf and runs the same removal while keeping read-only files.
 */
#include "file_tree.h"

#include "folder_entries.h"
#include "folder_separator.h"
#include "parallel_work.h"
#include "unique_fd.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorq {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxDepth = 256; // each level holds a descriptor

class TTreeRemover {
public:
    explicit TTreeRemover(const TTreeRemoval& how) : FHow(how) {}

    void RemoveFolder(int parentFd, const char* name, int depth, int threads)
    {
        if (depth > kMaxDepth)
            return Note(ELOOP);
        if (FHow.BeforeFolder)
            FHow.BeforeFolder(parentFd, name);
        UniqueFd folder = OpenAtFd(parentFd, name, kFolderFlags);
        // A folder that is already gone is not a failure.
        if (!folder.Valid())
            return errno == ENOENT ? void() : Note(errno);
        std::vector<std::string> names;
        // Names are collected before anything is removed; if the listing fails, the error is noted
        // and the names found so far are still removed.
        if (const int error = ForEachFolderEntry(folder.Get(), [&](const char* entry) {
                names.emplace_back(entry);
                return 0;
            }))
            Note(error);
        const auto each = [&](std::size_t i) { RemoveEntry(folder.Get(), names[i].c_str(), depth); };
        if (threads > 1 && names.size() > 1) {
            RunInParallel(names.size(), threads, false, each);
        } else {
            for (std::size_t i = 0; i < names.size(); ++i)
                each(i);
        }
        folder.Reset();
        // A folder that still holds a kept read-only file fails here; that error is noted as the
        // first failure if none came before.
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
            Note(errno);
    }

    int First() const { return FFirst; }

private:
    void RemoveEntry(int folderFd, const char* name, int depth)
    {
        if (FHow.KeepReadOnlyFiles) {
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW means a link to a read-only file is not kept; the link itself is
            // removed.
            if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                (info.st_mode & S_IWUSR) == 0)
                return;
        }
        // Most entries are files: one call each; a folder answers EISDIR.
        if (::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT)
            return;
        if (errno != EISDIR)
            return Note(errno);
        // Nested folders always use one thread.
        RemoveFolder(folderFd, name, depth + 1, 1);
    }

    void Note(int error)
    {
        int none = 0;
        // The exchange succeeds only while the value is still 0, so of several concurrent failures
        // the first one stays.
        FFirst.compare_exchange_strong(none, error);
    }

    const TTreeRemoval& FHow;
    std::atomic<int> FFirst{0};
};

} // namespace

int RemoveFolderTreeAt(int parentFd, const char* name, const TTreeRemoval& how)
{
    TTreeRemover remover(how);
    remover.RemoveFolder(parentFd, name, 0, how.Threads);
    return remover.First();
}

void RemoveFolderTreeNoFollow(const QString& folder)
{
    const QByteArray path = QFile::encodeName(WithoutTrailingSeparator(folder));
    const qsizetype slash = path.lastIndexOf('/');
    // "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray leaf = path.mid(slash + 1);
    // "." and ".." and an empty leaf are refused, so nothing outside the named folder is removed.
    if (leaf.isEmpty() || leaf == "." || leaf == "..")
        return;
    const UniqueFd parentFd = OpenFd(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!parentFd.Valid())
        return;
    TTreeRemoval how;
    how.KeepReadOnlyFiles = true;
    RemoveFolderTreeAt(parentFd.Get(), leaf.constData(), how); // what stays is the caller's to see
}

} // namespace vorq
