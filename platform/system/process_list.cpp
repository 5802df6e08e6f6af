/*
 * Lists and inspects processes through /proc, and kills one of the caller's own processes through
 * a pidfd. ListProcesses takes every numeric /proc folder and names it by its exe link.
 * TerminateOwnProcess opens the pidfd first, then checks the owner uids and image path from /proc,
 * and signals through that pidfd.
 */
#include "process_list.h"

#include "unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

namespace vorq {
namespace {

UniqueFd OpenPidFd(pid_t pid)
{
    // The syscall returns -1 on failure, which callers detect as Get() < 0.
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool SendKill(int pidFd)
{
    // The signal goes through the descriptor, not the numeric id.
    return ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0;
}

QString ProcPath(qint64 pid, const char* leaf)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(leaf));
}

// Real and effective uid from /proc/PID/status.
bool ReadUids(qint64 pid, long& real, long& effective)
{
    QFile status(ProcPath(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // readLine returns an empty array at end of file, which ends the loop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (!line.startsWith("Uid:"))
            continue;
        // The line lists the real, effective, saved and filesystem uids. For example,
        // "Uid:\t1000\t1001\t…" gives real 1000 and effective 1001.
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        if (fields.size() < 2)
            return false;
        bool okReal = false;
        bool okEffective = false;
        real = fields.at(0).toLong(&okReal);
        effective = fields.at(1).toLong(&okEffective);
        return okReal && okEffective;
    }
    return false;
}

} // namespace

std::vector<ProcessEntry> ListProcesses()
{
    std::vector<ProcessEntry> entries;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // Skips non-numeric folders such as "self".
        if (!ok || pid <= 0)
            continue;
        ProcessEntry entry;
        entry.Pid = pid;
        // A process whose exe link cannot be read is still listed, with an empty name.
        const QString image = ReadProcessImagePath(pid);
        if (!image.isEmpty())
            entry.ExeName = QFileInfo(image).fileName();
        entries.push_back(entry);
    }
    // QDir sorts by name by default, which puts "10" before "9", so entries are sorted again by
    // number.
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.Pid < b.Pid; });
    return entries;
}

qint64 CurrentProcessId()
{
    return ::getpid();
}

QString CurrentExecutablePath()
{
    return ReadProcessImagePath(CurrentProcessId());
}

QString ReadProcessImagePath(qint64 pid, int* error)
{
    if (error)
        *error = 0;
    // pid_t is an int, so larger ids are refused with ESRCH before any lookup.
    if (pid <= 0 || pid > INT_MAX) {
        if (error)
            *error = ESRCH;
        return {};
    }
    const QByteArray link = ProcPath(pid, "exe").toLocal8Bit();
    // readlink adds no terminator. A result that fills the whole buffer may have been cut off, so
    // it counts as too long.
    QByteArray buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (n < 0 || n >= buffer.size()) {
        if (error)
            *error = n < 0 ? errno : ENAMETOOLONG;
        return {};
    }
    buffer.truncate(n);
    // Turns the bytes into a QString with the encoding Qt uses for file names.
    return QFile::decodeName(buffer);
}

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool TerminateOwnProcess(qint64 pid, const QString& expectedImagePath)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    const UniqueFd fd = OpenPidFd(static_cast<pid_t>(pid));
    if (fd.Get() < 0)
        return false;
    // The pidfd refers to the process that had the id when it was opened; if
    // that process ends while the checks below read a newcomer's files, the
    // signal goes nowhere.
    long real = -1;
    long effective = -1;
    const long self = static_cast<long>(::getuid());
    // Both the real and the effective uid must equal the caller's real uid.
    if (!ReadUids(pid, real, effective) || real != self || effective != self)
        return false;
    // The path is compared exactly, as a string.
    if (!expectedImagePath.isEmpty() && ReadProcessImagePath(pid) != expectedImagePath)
        return false;
    return SendKill(fd.Get());
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace vorq
