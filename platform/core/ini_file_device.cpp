#include "ini_file_device_p.h"

#include "capped_read.h"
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

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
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
// and a lock file beside it would stay behind.
UniqueFd TakeWriterLock(const QByteArray& folder)
{
    UniqueFd fd = OpenFd(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd.Valid())
        return fd;
    while (::flock(fd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            fd.Reset();
            break;
        }
    }
    return fd;
}

} // namespace

IniFileDevice::IniFileDevice(QString path) : FPath(std::move(path)) {}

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
    UniqueFd fd = OpenFd(Native(FPath).constData(), O_RDONLY | O_CLOEXEC);
    if (!fd.Valid())
        return std::nullopt;
    return ReadUpToCap(fd.Get(), NoCap);
}

void IniFileDevice::Update(const Edit& edit) const
{
    if (FPath.isEmpty())
        Fail();
    // An edit that changes nothing needs neither the lock nor write rights.
    if (!edit(Read().value_or(QByteArray())))
        return;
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
