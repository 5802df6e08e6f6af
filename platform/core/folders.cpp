/*
 * Maps shell folder numbers and the program's own location onto paths on this system, and creates
 * the per-user private temporary folder. User folders come from QStandardPaths with the trailing
 * "/" removed; the common documents folder can be redirected by an environment variable.
 * PrivateTempFolder creates or checks "vorq-<uid>". MakePrivateTempSubfolder builds on it with
 * mkdtemp. Both throw EVorqError on failure.
 */
#include "folders.h"

#include "folder_separator.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

QString PathFromEnvironment(const char* variable, const QString& builtIn)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? builtIn : value;
}

namespace {

QString UserFolder(QStandardPaths::StandardLocation location)
{
    return WithoutTrailingSeparator(QStandardPaths::writableLocation(location));
}

[[noreturn]] void BadTempFolder(const QString& path)
{
    throw EVorqError(QStringLiteral("Nieprawidłowy folder tymczasowy: %1").arg(path));
}

} // namespace

QString ProgramFile()
{
    char buf[PATH_MAX];
    // readlink does not add a terminating NUL, so the byte count n sets the length of the
    // QByteArray.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buf, n));
}

QString ProgramFolder()
{
    const QString exe = ProgramFile();
    if (exe.isEmpty())
        return QString();
    // qMax keeps the root for a program directly under it: for "/prog", lastIndexOf gives 0 and
    // left(1) gives "/".
    return exe.left(qMax<qsizetype>(1, exe.lastIndexOf(u'/')));
}

QString CommonDocumentsFolder()
{
    return WithoutTrailingSeparator(PathFromEnvironment("VORQ_COMMON_DOCUMENTS", QStringLiteral("/var/lib")));
}

QString ShellFolderPath(int csidl)
{
    switch (csidl) {
    case CSIDL_DESKTOP: return UserFolder(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL: return UserFolder(QStandardPaths::DocumentsLocation);
    case CSIDL_APPDATA: return UserFolder(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA: return UserFolder(QStandardPaths::GenericDataLocation);
    // Unlike the common documents folder, this path has no environment override.
    case CSIDL_COMMON_APPDATA: return QStringLiteral("/var/lib");
    case CSIDL_PROFILE: return UserFolder(QStandardPaths::HomeLocation);
    case CSIDL_COMMON_DOCUMENTS: return CommonDocumentsFolder();
    default: return QString();
    }
}

QString PrivateTempFolder()
{
    QString base = qEnvironmentVariable("TMPDIR");
    // A relative TMPDIR is not used; /tmp takes its place.
    if (base.isEmpty() || !base.startsWith(u'/'))
        base = QStringLiteral("/tmp");
    const uid_t uid = ::geteuid();
    const QString path = WithoutTrailingSeparator(base) + QStringLiteral("/vorq-%1").arg(uid);
    const QByteArray native = QFile::encodeName(path);

    // EEXIST is accepted here; an existing entry is then checked below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        BadTempFolder(path);
    struct stat st {};
    // lstat describes the entry itself, so a link in its place fails the directory check. The
    // owner must be the effective uid.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        BadTempFolder(path);
    // The mask keeps the setuid, setgid and sticky bits as well, so any mode other than exactly
    // 0700 (for example 0755) is set back to 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        BadTempFolder(path);
    return path;
}

QString MakePrivateTempSubfolder(const QString& prefix)
{
    // A "/" in the prefix would put the new folder somewhere other than directly inside the
    // private folder.
    if (prefix.contains(u'/'))
        throw EVorqError(QStringLiteral("Nieprawidłowa nazwa folderu tymczasowego: %1").arg(prefix));
    // mkdtemp replaces the six X characters inside templ itself, so templ holds the created path
    // afterwards.
    QByteArray templ = QFile::encodeName(PrivateTempFolder() + u'/' + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(templ.data()))
        throw EVorqError(
            QStringLiteral("Nie można utworzyć wymaganego folderu tymczasowego: %1").arg(QFile::decodeName(templ)));
    return QFile::decodeName(templ);
}

} // namespace vorq
