#include "ini_file_device_p.h"

#include "capped_read.h"
#include "shared_folder.h"
#include "unique_fd.h"
#include "vorq_error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Settings files have no cap but the memory.
constexpr qint64 NoCap = std::numeric_limits<qint64>::max();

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
// and a lock file beside it would stay behind.
UniqueFd TakeWriterLock(const QByteArray& folder)
{
    return LockExclusive(OpenFd(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    UniqueFd fd = FShared ? SharedFolderOf(FPath).OpenFile(SharedName(FPath))
                          : OpenFd(Native(FPath).constData(), O_RDONLY | O_CLOEXEC);
    if (!fd.Valid())
        return std::nullopt;
    return ReadUpToCap(fd.Get(), NoCap);
}

void IniFileDevice::CheckReplaceable() const
{
    if (!FShared)
        return;
    const TSharedFolder folder = SharedFolderOf(FPath);
    if (!folder.Valid())
        return;
    const UniqueFd file = folder.OpenFile(SharedName(FPath), true);
    if (!file.Valid() && errno == EACCES)
        Fail();
    // A file there is replaced by a rename in the folder.
    if (file.Valid() && ::faccessat(folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        Fail();
}

void IniFileDevice::UpdateShared(const Edit& edit) const
{
    const TSharedFolder folder = SharedFolderOf(FPath);
    const QByteArray name = SharedName(FPath);
    if (!folder.Valid() || name.isEmpty())
        Fail();
    const UniqueFd lock = folder.Lock();
    if (!lock.Valid())
        Fail();
    QByteArray current;
    struct stat old {};
    bool exists = false;
    {
        // A link or another kind of file under the name is not used: the
        // new file takes its place.
        const UniqueFd in = folder.OpenFile(name, true);
        if (in.Valid()) {
            std::optional<QByteArray> read;
            if (::fstat(in.Get(), &old) != 0 || !(read = ReadUpToCap(in.Get(), NoCap)))
                Fail();
            current = std::move(*read);
            exists = true;
        } else if (errno != ENOENT && errno != ELOOP && errno != EINVAL) {
            Fail();
        }
    }
    const std::optional<QByteArray> next = edit(current);
    if (!next)
        return;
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
    UniqueFd lock = TakeWriterLock(Native(LockPath(QFile::decodeName(target))));
    if (!lock.Valid())
        Fail();

    QByteArray current;
    struct stat old {};
    bool exists = false;
    {
        UniqueFd in = OpenFd(target.constData(), O_RDONLY | O_CLOEXEC);
        if (in.Valid()) {
            std::optional<QByteArray> read;
            if (::fstat(in.Get(), &old) != 0 || !(read = ReadUpToCap(in.Get(), NoCap)))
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
