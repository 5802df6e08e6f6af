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

constexpr std::size_t Chunk = 1 << 20;
// Written bytes after which their writing out is started.
constexpr off_t WritebackStep = 8 << 20;


int WriteAll(int fd, const char* data, std::size_t count)
{
    for (std::size_t done = 0; done < count;) {
        const ssize_t put = ::write(fd, data + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        done += std::size_t(put);
    }
    return 0;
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
    if (own.isEmpty() || own.contains('/') || own == "." || own == "..")
        return EINVAL;
    return DaemonRenameNoReplaceAt(folderFd, leaf, FFd.Get(), own.constData());
}

TStageFolder::~TStageFolder() = default;

int TStageFolder::CopyIn(int sourceFd, const QString& name, unsigned mode,
                         const std::function<bool(const char*, std::size_t)>& sink,
                         const std::function<bool()>& accept, bool* rejected) const
{
    *rejected = false;
    const QByteArray leaf = name.toUtf8();
    if (leaf.isEmpty() || leaf.contains('/') || leaf == "." || leaf == "..")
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
    thread_local std::unique_ptr<char[]> buffer(new char[Chunk]);
    off_t written = 0, started = 0;
    for (;;) {
        const ssize_t got = ::read(sourceFd, buffer.get(), Chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno);
        if (got == 0)
            break;
        if (!sink(buffer.get(), std::size_t(got))) {
            *rejected = true;
            return fail(0);
        }
        if (const int error = WriteAll(out.Get(), buffer.get(), std::size_t(got)))
            return fail(error);
        written += got;
        if (written - started >= WritebackStep) {
            ::sync_file_range(out.Get(), started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
    }
    if (!accept()) {
        *rejected = true;
        return fail(0);
    }
    if ((made.st_mode & 07777) != wanted && ::fchmod(out.Get(), wanted) != 0)
        return fail(errno);
    if (written > started && written >= off_t(Chunk))
        ::sync_file_range(out.Get(), started, written - started, SYNC_FILE_RANGE_WRITE);
    out.Close();
    return 0;
}

} // namespace vorq
