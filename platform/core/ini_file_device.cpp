#include "ini_file_device_p.h"

#include "capped_read.h"
#include "shared_folder.h"
#include "unique_fd.h"
#include "vorq_error.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

namespace {

Q_LOGGING_CATEGORY(lcIni, "vorq.ini")

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// A symbolic link is written through, to the file it names.
QByteArray ResolveTarget(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.constData(), resolved))
            return QByteArray(resolved);
    }
    return path;
}

QByteArray FolderOf(const QByteArray& path)
{
    qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Writers lock the file's folder: the file itself is replaced by every write,
// and a lock file beside it would stay behind. A lock another process keeps
// fails the write after the bounded wait.
UniqueFd TakeWriterLock(UniqueFd folder, const QString& shown)
{
    UniqueFd lock = LockExclusive(std::move(folder));
    if (!lock.Valid()) {
        const int error = errno;
        qCWarning(lcIni) << "folder not locked:" << shown << qt_error_string(error);
    }
    return lock;
}

// False, logged with the size, for a file larger than the cap.
bool WithinCap(const struct stat& st, const QString& path)
{
    if (st.st_size <= IniFileDevice::MaxFileBytes)
        return true;
    qCWarning(lcIni).nospace() << "not used: " << path << " holds " << qint64(st.st_size) << " bytes, more than "
                               << IniFileDevice::MaxFileBytes;
    return false;
}

// The bytes of an open settings file; nothing, logged with the cause, when it
// cannot be read whole (a file larger than the cap with its size). *info gets
// the file's status.
std::optional<QByteArray> ReadOpenFile(int fd, const QString& path, struct stat* info = nullptr)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        qCWarning(lcIni) << "not read:" << path << qt_error_string(errno);
        return std::nullopt;
    }
    if (info)
        *info = st;
    if (!WithinCap(st, path))
        return std::nullopt;
    int error = 0;
    std::optional<QByteArray> data = ReadUpToCap(fd, IniFileDevice::MaxFileBytes, &error);
    if (!data)
        qCWarning(lcIni) << "not read:" << path << qt_error_string(error);
    return data;
}

// The folder and the bare name of a file in a shared folder.
TSharedFolder SharedFolderOf(const QString& path)
{
    return TSharedFolder(QFileInfo(path).absolutePath());
}

QByteArray SharedName(const QString& path)
{
    return Native(QFileInfo(path).fileName());
}

// The present file, opened as its writer needs it. A group folder's file is
// replaced by a rename in the folder, so it is only read and its own write
// bit does not matter; elsewhere the file's own rights decide, as they would
// for a write in place.
UniqueFd OpenToReplace(const TSharedFolder& folder, const QByteArray& name)
{
    return folder.OpenFile(name, !folder.GroupFolder());
}

} // namespace

IniFileDevice::IniFileDevice(QString path, bool shared) : FPath(std::move(path)), FShared(shared) {}

QString IniFileDevice::LockPath(const QString& target)
{
    return QFileInfo(target).absolutePath();
}

void IniFileDevice::Fail() const
{
    throw EVorqError(QStringLiteral("Unable to write to %1").arg(FPath));
}

std::optional<QByteArray> IniFileDevice::Read() const
{
    UniqueFd fd;
    if (FShared) {
        const TSharedFolder folder = SharedFolderOf(FPath);
        fd = folder.Valid() ? folder.OpenFile(SharedName(FPath)) : UniqueFd();
        if (!folder.Valid())
            errno = folder.Error();
    } else {
        fd = OpenFd(Native(FPath).constData(), O_RDONLY | O_CLOEXEC);
    }
    if (!fd.Valid()) {
        if (errno != ENOENT)
            qCWarning(lcIni) << "not read:" << FPath << qt_error_string(errno);
        return std::nullopt;
    }
    return ReadOpenFile(fd.Get(), FPath);
}

void IniFileDevice::CheckReplaceable() const
{
    if (!FShared)
        return;
    const TSharedFolder folder = SharedFolderOf(FPath);
    if (!folder.Valid())
        return;
    // Missing or another kind of file: the write puts a new file in its place.
    // A link is not read, so a write would lose what it names.
    const UniqueFd file = OpenToReplace(folder, SharedName(FPath));
    if (!file.Valid()) {
        if (errno == EACCES || errno == ELOOP)
            Fail();
        return;
    }
    // What the file holds is kept by the write, so it must be read whole.
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || !WithinCap(st, FPath))
        Fail();
    // It is replaced by a rename in the folder.
    if (::faccessat(folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        Fail();
}

void IniFileDevice::UpdateShared(const Edit& edit) const
{
    const TSharedFolder folder = SharedFolderOf(FPath);
    const QByteArray name = SharedName(FPath);
    if (!folder.Valid() || name.isEmpty())
        Fail();
    const UniqueFd lock =
        TakeWriterLock(OpenAtFd(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), QFileInfo(FPath).absolutePath());
    if (!lock.Valid())
        Fail();
    QByteArray current;
    struct stat old {};
    bool exists = false;
    {
        // Another kind of file under the name is not used: the new file takes
        // its place. A link is not read, and what it names would be lost.
        const UniqueFd in = OpenToReplace(folder, name);
        if (in.Valid()) {
            std::optional<QByteArray> read = ReadOpenFile(in.Get(), FPath, &old);
            if (!read)
                Fail();
            current = std::move(*read);
            exists = true;
        } else if (errno == ELOOP) {
            qCWarning(lcIni) << "not replaced, a link stands at the name:" << FPath;
            Fail();
        } else if (errno != ENOENT && errno != EINVAL) {
            Fail();
        }
    }
    const std::optional<QByteArray> next = edit(current);
    if (!next)
        return;
    if (next->size() > MaxFileBytes)
        Fail();
    // Outside a group folder the file stays as private as it was; a new one
    // is its owner's alone.
    const bool keepOwner = exists && ::geteuid() == 0 && old.st_uid != 0;
    if (!folder.Replace(name, *next, exists ? (old.st_mode & 0777) : 0600, keepOwner ? old.st_uid : uid_t(-1),
                        keepOwner ? old.st_gid : gid_t(-1)))
        Fail();
}

void IniFileDevice::Update(const Edit& edit) const
{
    if (FPath.isEmpty())
        Fail();
    // An edit that changes nothing needs neither the lock nor write rights.
    if (!edit(Read().value_or(QByteArray())))
        return;
    if (FShared) {
        UpdateShared(edit);
        return;
    }
    const QByteArray target = ResolveTarget(Native(FPath));
    const QByteArray lockPath = Native(LockPath(QFile::decodeName(target)));
    UniqueFd lock =
        TakeWriterLock(OpenFd(lockPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), QFile::decodeName(lockPath));
    if (!lock.Valid())
        Fail();

    QByteArray current;
    struct stat old {};
    bool exists = false;
    {
        UniqueFd in = OpenFd(target.constData(), O_RDONLY | O_CLOEXEC);
        if (in.Valid()) {
            std::optional<QByteArray> read = ReadOpenFile(in.Get(), FPath, &old);
            if (!read)
                Fail();
            current = std::move(*read);
            // The file's own rights decide, as they would for a write in place.
            if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
                Fail();
            exists = true;
        } else if (errno != ENOENT) {
            Fail();
        }
    }
    std::optional<QByteArray> next = edit(current);
    if (!next)
        return;
    if (next->size() > MaxFileBytes)
        Fail();

    // The new file is made beside the old one and takes its place in one rename.
    QByteArray temp;
    UniqueFd out;
    for (int attempt = 0; attempt < 100 && !out.Valid(); ++attempt) {
        temp = target + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".tmp";
        out = OpenFd(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (!out.Valid() && errno != EEXIST)
            break;
    }
    if (!out.Valid())
        Fail();
    bool ok = true;
    if (exists) {
        ok = ::fchmod(out.Get(), old.st_mode & 07777) == 0;
        if (ok && ::geteuid() == 0 && old.st_uid != 0)
            (void)!::fchown(out.Get(), old.st_uid, old.st_gid);
    }
    ok = ok && WriteAll(out.Get(), *next) && ::fsync(out.Get()) == 0;
    ok = out.Close() && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        Fail();
    }
    UniqueFd folder = OpenFd(FolderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.Valid())
        ::fsync(folder.Get());
}

} // namespace vorq
