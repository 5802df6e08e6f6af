/*
 * File-system operations for the daemon, each returning 0 or an errno value. Durable writes and
 * new copies go to a temporary name in the target's folder, are completed, and only then renamed
 * into place. A copy uses a no-replace rename so an existing name is never overwritten.
 * TBeneathFolder holds one folder's descriptor and resolves relative paths below it one component
 * at a time without following links. It keeps opened subfolder descriptors under a mutex, keyed by
 * relative path and checked by device and inode before reuse. TSyncedAppendFile appends records to
 * a new file and raises EVorqError with Polish messages.
 */
#include "daemon_files.h"

#include "folder_entries.h"
#include "folder_path.h"
#include "unique_fd.h"
#include "vorq_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace vorq {

namespace {

// O_DIRECTORY makes a non-folder fail, and O_NOFOLLOW makes a link in a folder's place fail
// instead of being walked through.
constexpr int kHeldFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Paths become UTF-8 bytes whatever the process locale.
QByteArray Native(const QString& path)
{
    return path.toUtf8();
}

// Links, FIFOs, sockets and devices count as Other; callers pass lstat results, so a link is never
// reported as its target's kind.
EPathKind KindOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return EPathKind::Folder;
    if (S_ISREG(info.st_mode))
        return EPathKind::File;
    return EPathKind::Other;
}

// A name from the file system as text, or nothing when it is not valid UTF-8.
bool NameToText(const char* name, QString* text)
{
    const QByteArray bytes(name);
    *text = QString::fromUtf8(bytes);
    return text->toUtf8() == bytes;
}

} // namespace

// A suffix appended to Polish error messages; codes with no specific text give an empty suffix.
QString DaemonErrorCause(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral(": brak miejsca na dysku");
    case EACCES:
    case EPERM: return QStringLiteral(": brak uprawnień");
    case EROFS: return QStringLiteral(": system plików tylko do odczytu");
    case ELOOP:
    case ENOTDIR: return QStringLiteral(": folder na ścieżce zastąpiono innym plikiem");
    case EMFILE:
    case ENFILE: return QStringLiteral(": zbyt wiele otwartych plików");
    default: return QString();
    }
}

int DaemonRenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to)
{
    // EINVAL or ENOSYS here means the file system or kernel lacks the no-replace flag, which is
    // the only case that takes the fallback.
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: a hard link fails when the name exists.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return errno;
    ::unlinkat(fromFolder, from, 0);
    return 0;
}

// True only for a non-empty regular file whose first extent has neither the delayed-allocation
// flag nor the unknown flag. A missing or empty file, a non-regular file and any failed call all
// give false. O_NONBLOCK keeps a FIFO swapped in after the stat from blocking the open.
bool DaemonFileHasDataOnDisk(int folder, const char* leaf)
{
    // Only a regular file is opened (and checked again once open).
    struct stat info {};
    if (::fstatat(folder, leaf, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return false;
    const UniqueFd file = OpenAtFd(folder, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The first extent tells: a file written in one go is either still
    // waiting for its blocks or has them.
    alignas(struct fiemap) unsigned char request[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
    // The request buffer holds the header plus room for exactly one extent.
    auto* map = reinterpret_cast<struct fiemap*>(request);
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 1;
    if (::ioctl(file.Get(), FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
        return false;
    return (map->fm_extents[0].fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN)) == 0;
}

int DaemonRemoveFileAt(int folder, const char* leaf)
{
    // Only a non-folder name is removed, since AT_REMOVEDIR is not passed.
    return ::unlinkat(folder, leaf, 0) == 0 ? 0 : errno;
}

namespace {

int SyncFolderOf(const QFileInfo& file)
{
    // The folder's own fsync makes a rename or unlink in it persist; this opens the folder by its
    // path.
    const UniqueFd folder = OpenFd(Native(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folder.Valid())
        return errno;
    return ::fsync(folder.Get()) == 0 ? 0 : errno;
}

} // namespace

namespace {

// Whether the regular file at path holds exactly bytes.
bool HoldsBytes(const QByteArray& path, const QByteArray& bytes)
{
    // O_NONBLOCK stops a FIFO at the path from blocking; the size check after fstat rejects a FIFO
    // or a file of a different length before any read.
    const UniqueFd file = OpenFd(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != bytes.size())
        return false;
    // One byte more than expected: a file that grew after fstat reads past the size, and the
    // length check then fails.
    QByteArray held(bytes.size() + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < held.size()) {
        const ssize_t read = ::read(file.Get(), held.data() + got, static_cast<std::size_t>(held.size() - got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += read;
    }
    return got == bytes.size() && held.left(got) == bytes;
}

} // namespace

// The order of steps matters. Identical contents return at once. The temporary file sits in the
// same folder, so the rename stays within one file system. Data is fsynced before the rename so
// the name never points at unwritten blocks, and the folder is synced after it. On any failure the
// temporary file is removed and the old file is left as it was. Example: /a/b.txt is written
// through /a/.b.txt.new.
int DaemonWriteFileDurably(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (HoldsBytes(Native(path), bytes))
        return 0; // nothing to write, even on a full disk
    const QByteArray temp =
        Native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new"));
    ::unlink(temp.constData()); // left by an interrupted write
    UniqueFd out = OpenFd(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!out.Valid())
        return errno;
    auto fail = [&](int error) {
        out.Reset();
        ::unlink(temp.constData());
        return error;
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(out.Get(), bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that reports zero bytes is treated as a full disk.
        if (put <= 0)
            return fail(put < 0 ? errno : ENOSPC);
        done += put;
    }
    if (::fsync(out.Get()) != 0)
        return fail(errno);
    out.Reset();
    if (::rename(temp.constData(), Native(path).constData()) != 0)
        return fail(errno);
    return SyncFolderOf(info);
}

int DaemonRemoveFileDurably(const QString& path)
{
    // A missing file counts as removed and skips the folder sync.
    if (::unlink(Native(path).constData()) != 0)
        return errno == ENOENT ? 0 : errno;
    return SyncFolderOf(QFileInfo(path));
}

// Reads 1 MiB chunks and hands each to sink before writing it. A sink returning false leaves that
// chunk unwritten, sets rejected and returns 0. With startWriteback, writing out begins for every
// 8 MiB written. Example: a 20 MiB copy starts ranges 0–8 and 8–16 in the loop and 16–20 after it.
// A total below one chunk gets no final range.
int DaemonCopyData(int sourceFd, int outFd, const std::function<bool(const char*, std::size_t)>& sink,
                   bool startWriteback, bool* rejected)
{
    constexpr std::size_t Chunk = 1 << 20;
    constexpr off_t WritebackStep = 8 << 20; // written bytes after which their writing out starts
    // One buffer per thread, allocated on that thread's first call and reused by every later one.
    thread_local const std::unique_ptr<char[]> buffer(new char[Chunk]);
    *rejected = false;
    off_t written = 0, started = 0;
    for (;;) {
        const ssize_t got = ::read(sourceFd, buffer.get(), Chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        if (!sink(buffer.get(), std::size_t(got))) {
            *rejected = true;
            return 0;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(outFd, buffer.get() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of zero bytes is reported as EIO.
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
        written += got;
        if (startWriteback && written - started >= WritebackStep) {
            ::sync_file_range(outFd, started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
    }
    if (startWriteback && written > started && written >= off_t(Chunk))
        ::sync_file_range(outFd, started, written - started, SYNC_FILE_RANGE_WRITE);
    return 0;
}

// The name is the first 32 hex digits of the SHA-256 of the target's file name, in the target's
// folder. The same target always maps to the same partial name, so a copy left by an interrupted
// run is found and removed.
QString DaemonPartialFilePath(const QString& target)
{
    const QFileInfo info(target);
    // A fixed-length name, whatever the length of the target's.
    const QByteArray key =
        QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return info.absolutePath() + QStringLiteral("/.vorq-part-") + QString::fromLatin1(key);
}

// Fails with EEXIST when the target name already exists; lstat is used, so a dangling link also
// counts. It then creates the partial file with mode 0600, gives it to root when running as root,
// copies without writeback, asks accept, applies mode & 0755 and renames without replacing. A
// refusal by sink or accept returns 0 with rejected set, and the partial file is removed. Example:
// mode 04777 becomes 0755.
int DaemonCopyIntoNewFile(int sourceFd, const QString& target, unsigned mode,
                          const std::function<bool(const char*, std::size_t)>& sink,
                          const std::function<bool()>& accept, bool* rejected)
{
    *rejected = false;
    const QFileInfo info(target);
    const QByteArray folder = Native(info.absolutePath());
    const QByteArray name = Native(info.fileName());
    UniqueFd dir = OpenFd(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.Get() < 0)
        return errno;
    struct stat existing {};
    if (::fstatat(dir.Get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    const QByteArray temp = Native(QFileInfo(DaemonPartialFilePath(target)).fileName());
    ::unlinkat(dir.Get(), temp.constData(), 0); // left by an interrupted copy
    UniqueFd out = OpenAtFd(dir.Get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.Get() < 0)
        return errno;
    auto fail = [&](int error) {
        out.Reset();
        ::unlinkat(dir.Get(), temp.constData(), 0);
        return error;
    };
    if (::geteuid() == 0 && ::fchown(out.Get(), 0, 0) != 0)
        return fail(errno);
    if (const int error = DaemonCopyData(sourceFd, out.Get(), sink, false, rejected); error != 0 || *rejected)
        return fail(error);
    if (!accept()) {
        *rejected = true;
        return fail(0);
    }
    if (::fchmod(out.Get(), mode & 0755) != 0)
        return fail(errno);
    out.Reset();
    const int error = DaemonRenameNoReplaceAt(dir.Get(), temp.constData(), dir.Get(), name.constData());
    if (error != 0) {
        ::unlinkat(dir.Get(), temp.constData(), 0);
        return error;
    }
    return 0;
}

// The cleaned path loses empty components, so "//a/./b/" walks "a" then "b". A relative path
// starts from the working folder. On failure error holds errno and nothing is returned.
std::unique_ptr<TBeneathFolder> TBeneathFolder::Open(const QString& path, int* error)
{
    // Walked from "/" (or the working folder), no component followed when it
    // is a link.
    QByteArrayList components = Native(QDir::cleanPath(path)).split('/');
    components.removeAll(QByteArray());
    const UniqueFd start = OpenFd(path.startsWith(QLatin1Char('/')) ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    UniqueFd fd = start.Valid() ? OpenFolderPath(start.Get(), components) : UniqueFd();
    if (!fd.Valid()) {
        *error = errno;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<TBeneathFolder>(new TBeneathFolder(std::move(fd)));
}

TBeneathFolder::~TBeneathFolder() = default;

// An empty list gives the held folder itself, through an aliasing pointer with no owner, so
// releasing it never closes that descriptor. Each name must be one plain component, or the walk
// fails with EINVAL. The key grows as "a", "a/b" and so on, naming the cache entry for the walk so
// far.
std::shared_ptr<const UniqueFd> TBeneathFolder::Folder(const QByteArrayList& components, int* error) const
{
    *error = 0;
    // The folder's own descriptor, not owned.
    std::shared_ptr<const UniqueFd> current(std::shared_ptr<void>(), &FFd);
    QByteArray key;
    for (const QByteArray& name : components) {
        if (name.isEmpty() || name == "." || name == ".." || name.contains('/')) {
            *error = EINVAL;
            return nullptr;
        }
        key += key.isEmpty() ? name : '/' + name;
        // A folder opened before counts while its name still leads to it
        // (one lstat); a folder swapped since is opened again, and a link
        // in its place fails as it would on the first walk.
        struct stat named {};
        const bool found = ::fstatat(current->Get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        // A missing name goes on to the open, which then reports its own error.
        if (!found && errno != ENOENT) {
            *error = errno;
            return nullptr;
        }
        {
            // The lock covers only the cache lookup, so no system call runs while it is held.
            std::lock_guard lock(FFoldersMutex);
            const auto held = FFolders.find(key);
            if (held != FFolders.end() && found && held->second.Device == named.st_dev &&
                held->second.Inode == named.st_ino) {
                current = held->second.Fd;
                continue;
            }
            if (held != FFolders.end())
                FFolders.erase(held);
        }
        // Opened relative to the previous step's descriptor, with O_NOFOLLOW and O_DIRECTORY, so a
        // link or file in a folder's place fails.
        auto opened = std::make_shared<const UniqueFd>(OpenAtFd(current->Get(), name.constData(), kHeldFolderFlags));
        struct stat info {};
        if (!opened->Valid() || ::fstat(opened->Get(), &info) != 0) {
            *error = errno;
            return nullptr;
        }
        std::lock_guard lock(FFoldersMutex);
        // A tree of many folders, or a budget spent: the rest are opened for each step.
        if (!FHoldNone && FFolders.size() < MaxHeldFolders)
            if (TBudgetSlot slot = TBudgetSlot::Take(TDescriptorBudget::Shared()); slot.Held())
                FFolders[key] = THeldFolder{opened, info.st_dev, info.st_ino, std::move(slot)};
        current = std::move(opened);
    }
    return current;
}

void TBeneathFolder::ForgetFolder(const QString& relative) const
{
    // Empty parts are dropped, so the key matches Folder's: "/a//b/" becomes "a/b".
    QByteArrayList parts = Native(relative).split('/');
    parts.removeAll(QByteArray());
    const QByteArray key = parts.join('/');
    std::lock_guard lock(FFoldersMutex);
    for (auto it = FFolders.begin(); it != FFolders.end();)
        it = it->first == key || it->first.startsWith(key + '/') ? FFolders.erase(it) : std::next(it);
}

void TBeneathFolder::HoldNoFolders() const
{
    // Declared before the lock, so the old descriptors close after the lock is released. After
    // this, Folder never caches again.
    std::map<QByteArray, THeldFolder> held;
    std::lock_guard lock(FFoldersMutex);
    FHoldNone = true;
    held.swap(FFolders);
}

int TBeneathFolder::OpenParent(const QString& relative, QByteArray* leaf, std::shared_ptr<const UniqueFd>* parent) const
{
    QByteArrayList parts = Native(relative).split('/');
    parts.removeAll(QByteArray());
    *leaf = parts.isEmpty() ? QByteArray() : parts.takeLast();
    if (*leaf == "." || *leaf == "..")
        return EINVAL;
    int error = 0;
    *parent = Folder(parts, &error);
    return *parent ? 0 : error;
}

int TBeneathFolder::List(const QString& relative, std::vector<TDaemonEntry>& entries) const
{
    entries.clear();
    QByteArray leaf;
    std::shared_ptr<const UniqueFd> parentFd;
    if (const int error = OpenParent(relative, &leaf, &parentFd))
        return error;
    // A descriptor of its own: reading the entries moves its offset.
    const UniqueFd folder = OpenFolderPath(parentFd->Get(), leaf.isEmpty() ? QByteArrayList() : QByteArrayList{leaf});
    if (!folder.Valid())
        return errno;
    // A name that is not valid UTF-8 or cannot be stat'ed returns its error from the callback.
    // Entries gathered before that stay in the list.
    return ForEachFolderEntry(folder.Get(), [&](const char* name) {
        TDaemonEntry entry;
        if (!NameToText(name, &entry.Name))
            return EILSEQ;
        struct stat info {};
        if (::fstatat(folder.Get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        entry.Kind = KindOf(info);
        entries.push_back(std::move(entry));
        return 0;
    });
}

// Runs step on the parent descriptor and leaf name of relative. A single name uses the held folder
// directly; "a/b" walks to "a" and passes "b". An empty path, or one of only slashes, gives
// EISDIR. A trailing slash is dropped, so "a/" acts as "a".
int TBeneathFolder::AtLeaf(const QString& relative, const std::function<int(int, const char*)>& step) const
{
    const QByteArray native = Native(relative);
    if (!native.isEmpty() && !native.contains('/')) { // a name of the folder itself: no walk
        if (native == "." || native == "..")
            return EINVAL;
        return step(FFd.Get(), native.constData());
    }
    QByteArray leaf;
    std::shared_ptr<const UniqueFd> parentFd;
    if (const int error = OpenParent(relative, &leaf, &parentFd))
        return error;
    if (leaf.isEmpty())
        return EISDIR;
    return step(parentFd->Get(), leaf.constData());
}

int TBeneathFolder::OpenFile(const QString& relative, UniqueFd* fd, unsigned* mode, qint64* size) const
{
    // Only a regular file is accepted: a link fails at the open, and a folder or FIFO gives
    // EINVAL. fd, mode and size are written only on success, and mode keeps only permission and
    // special bits.
    return AtLeaf(relative, [&](int parent, const char* leaf) {
        UniqueFd file = OpenAtFd(parent, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file.Get() < 0)
            return errno;
        struct stat info {};
        if (::fstat(file.Get(), &info) != 0)
            return errno;
        if (!S_ISREG(info.st_mode))
            return EINVAL;
        *mode = info.st_mode & 07777;
        if (size)
            *size = static_cast<qint64>(info.st_size);
        *fd = std::move(file);
        return 0;
    });
}

int TBeneathFolder::RemoveFile(const QString& relative) const
{
    return AtLeaf(relative, DaemonRemoveFileAt);
}

namespace {

// lstat of relative below folder: 0 or errno.
int StatBeneath(const TBeneathFolder& folder, const QString& relative, struct stat* info)
{
    // EISDIR from AtLeaf means relative names the held folder itself, so the held descriptor is
    // stat'ed instead.
    const int error = folder.AtLeaf(relative, [&](int parent, const char* leaf) {
        return ::fstatat(parent, leaf, info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    });
    if (error == EISDIR) // the folder itself
        return ::fstat(folder.Fd(), info) == 0 ? 0 : errno;
    return error;
}

} // namespace

EPathKind TBeneathFolder::Kind(const QString& relative) const
{
    struct stat info {};
    if (const int error = StatBeneath(*this, relative, &info))
        return error == ENOENT ? EPathKind::Missing : EPathKind::Other;
    return KindOf(info);
}

// Device and inode as "dev:ino", empty when the stat fails or, with regularFileOnly, when the path
// is not a regular file.
QString TBeneathFolder::Identity(const QString& relative, bool regularFileOnly) const
{
    struct stat info {};
    if (StatBeneath(*this, relative, &info) != 0 || (regularFileOnly && !S_ISREG(info.st_mode)))
        return QString();
    return QString::number(static_cast<quint64>(info.st_dev)) + QLatin1Char(':') +
        QString::number(static_cast<quint64>(info.st_ino));
}

int TBeneathFolder::MakeFolder(const QString& relative) const
{
    // mkdirat fails with EEXIST for an existing name. fchmod then sets 0755 exactly whatever the
    // umask removed.
    return AtLeaf(relative, [](int parent, const char* leaf) {
        if (::mkdirat(parent, leaf, 0755) != 0)
            return errno;
        const UniqueFd made = OpenAtFd(parent, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!made.Valid() || ::fchmod(made.Get(), 0755) != 0) { // the umask may have taken bits
            // A failed step makes nothing: the caller does not count the
            // folder as its own, so no rollback would take it away.
            const int error = errno;
            ::unlinkat(parent, leaf, AT_REMOVEDIR);
            return error;
        }
        return 0;
    });
}

int TBeneathFolder::RemoveFolder(const QString& relative) const
{
    // Only an empty folder is removed; on success its cached descriptors and those below it are
    // dropped.
    const int error = AtLeaf(
        relative, [](int parent, const char* leaf) { return ::unlinkat(parent, leaf, AT_REMOVEDIR) == 0 ? 0 : errno; });
    if (error == 0)
        ForgetFolder(relative);
    return error;
}

int TBeneathFolder::RenameNoReplace(const QString& from, const QString& to) const
{
    // Same slash position, same prefix and a usable target leaf mean one parent folder: "a/x" to
    // "a/y" walks "a" once. Otherwise both paths are walked, one inside the other.
    const qsizetype fromSlash = from.lastIndexOf(QLatin1Char('/')), toSlash = to.lastIndexOf(QLatin1Char('/'));
    const QByteArray toLeaf = Native(to.mid(toSlash + 1));
    if (fromSlash == toSlash && from.left(fromSlash) == to.left(toSlash) && !toLeaf.isEmpty() && toLeaf != "." &&
        toLeaf != "..") // one folder: walked once
        return AtLeaf(from, [&](int parent, const char* fromLeaf) {
            return DaemonRenameNoReplaceAt(parent, fromLeaf, parent, toLeaf.constData());
        });
    return AtLeaf(from, [&](int fromParent, const char* fromLeaf) {
        return AtLeaf(to, [&](int toParent, const char* toLeaf) {
            return DaemonRenameNoReplaceAt(fromParent, fromLeaf, toParent, toLeaf);
        });
    });
}

int TBeneathFolder::SyncFileSystem() const
{
    // The folder opened again from its descriptor, never by its path.
    const UniqueFd folder = OpenAtFd(FFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folder.Valid())
        return errno;
    return ::syncfs(folder.Get()) == 0 ? 0 : errno;
}

namespace {

// Same "dev:ino" form as Identity, so a mark's identity compares with a later stat.
QString IdentityOf(const struct stat& info)
{
    return QString::number(static_cast<quint64>(info.st_dev)) + QLatin1Char(':') +
        QString::number(static_cast<quint64>(info.st_ino));
}

} // namespace

// Records identity, owner and permission bits of a folder, plus a file handle when the file system
// gives one. Without a handle, Handle stays empty and OpenMarked later fails. An empty path marks
// the held folder through AT_EMPTY_PATH, and a non-folder gives ENOTDIR.
int TBeneathFolder::Mark(const QString& relative, TFolderMark* mark) const
{
    *mark = {};
    const auto take = [&](int parent, const char* leaf, int flags) {
        struct stat info {};
        if (::fstatat(parent, leaf, &info, AT_SYMLINK_NOFOLLOW | flags) != 0)
            return errno;
        if (!S_ISDIR(info.st_mode))
            return ENOTDIR;
        mark->Identity = IdentityOf(info);
        mark->Owner = info.st_uid;
        mark->Mode = info.st_mode & 07777;
        QByteArray handle(sizeof(struct file_handle) + MAX_HANDLE_SZ, '\0');
        auto* fh = reinterpret_cast<struct file_handle*>(handle.data());
        fh->handle_bytes = MAX_HANDLE_SZ;
        int mountId = 0;
        if (::name_to_handle_at(parent, leaf, fh, &mountId, flags) == 0) {
            // The buffer is trimmed to the handle's real size.
            handle.resize(qsizetype(sizeof(struct file_handle) + fh->handle_bytes));
            mark->Handle = handle;
        }
        return 0;
    };
    if (relative.isEmpty())
        return take(FFd.Get(), "", AT_EMPTY_PATH);
    return AtLeaf(relative, [&](int parent, const char* leaf) { return take(parent, leaf, 0); });
}

// Opens the marked folder from its handle, using the held descriptor to name the mount. A folder
// whose device and inode differ from the mark is closed and reported as ESTALE; a failed open
// keeps its own errno.
UniqueFd TBeneathFolder::OpenMarked(const TFolderMark& mark) const
{
    if (mark.Handle.size() < qsizetype(sizeof(struct file_handle))) {
        errno = EOPNOTSUPP;
        return UniqueFd();
    }
    QByteArray handle = mark.Handle; // the call may write to it
    UniqueFd fd(::open_by_handle_at(FFd.Get(), reinterpret_cast<struct file_handle*>(handle.data()),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (fd.Valid() && (::fstat(fd.Get(), &info) != 0 || IdentityOf(info) != mark.Identity)) {
        fd.Reset();
        errno = ESTALE;
    }
    return fd;
}

// The held folder's owner uid, or nothing when fstat fails.
std::optional<unsigned> TBeneathFolder::OwnerId() const
{
    struct stat info {};
    if (::fstat(FFd.Get(), &info) != 0)
        return std::nullopt;
    return static_cast<unsigned>(info.st_uid);
}

TSyncedAppendFile::TSyncedAppendFile(const QString& path) : FPath(path)
{
    // O_EXCL makes an existing file or link at the path fail instead of being appended to.
    FFd = OpenFd(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!FFd.Valid())
        throw EVorqError(QStringLiteral("Nie można utworzyć pliku: ") + path + DaemonErrorCause(errno));
}

TSyncedAppendFile::~TSyncedAppendFile() = default;

// Writes until the whole record is written. A zero-byte write raises as a full disk, and any part
// written before a failure stays in the file.
void TSyncedAppendFile::Append(const QByteArray& record)
{
    qsizetype done = 0;
    while (done < record.size()) {
        const ssize_t put =
            ::write(FFd.Get(), record.constData() + done, static_cast<std::size_t>(record.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw EVorqError(QStringLiteral("Nie można zapisać pliku: ") + FPath +
                             DaemonErrorCause(put < 0 ? errno : ENOSPC));
        done += put;
    }
}

void TSyncedAppendFile::Sync()
{
    // fdatasync makes the appended data durable; records are durable only after this returns.
    if (::fdatasync(FFd.Get()) != 0)
        throw EVorqError(QStringLiteral("Nie można zapisać pliku: ") + FPath + DaemonErrorCause(errno));
}

} // namespace vorq
