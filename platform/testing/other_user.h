#pragma once
// Test helpers: work done as other users of one group on one folder, in
// forked children (root only; the uids need no entry in the user database).

#include "unique_fd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorq::test {

// Two throw-away users and their group.
constexpr uid_t kFirstMember = 64101;
constexpr uid_t kSecondMember = 64102;
constexpr gid_t kShopGroup = 64100;

// Starts body in a forked child as uid with gid as its only group; the
// child's pid, or -1. The child's exit code is body's result (125 when the
// user could not be taken, 126 when body raised). The child runs no event
// loop and starts no thread.
inline pid_t StartAsUser(uid_t uid, gid_t gid, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const gid_t groups[] = {gid};
    if (::setgroups(1, groups) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(125);
    int code = 126;
    try {
        code = body();
    } catch (...) {}
    ::_exit(code);
}

// Waits for a child of StartAsUser to end, at most seconds (-1: without a
// limit); its exit code, or -1 when it did not end normally or was still
// running at the deadline (it is killed then).
inline int WaitForUser(pid_t pid, int seconds = -1)
{
    if (pid < 0)
        return -1;
    if (seconds >= 0) {
        const int process = int(::syscall(SYS_pidfd_open, pid, 0));
        pollfd ready{process, POLLIN, 0};
        int got = 0;
        while (process >= 0 && (got = ::poll(&ready, 1, seconds * 1000)) < 0 && errno == EINTR) {}
        if (process >= 0)
            ::close(process);
        if (got == 0)
            ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body as StartAsUser does and waits for it to end.
inline int RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& body)
{
    return WaitForUser(StartAsUser(uid, gid, body));
}

// A member who keeps an exclusive flock on a folder, in a forked child, until
// Release() or the end of the object.
class TMemberHoldingLock {
public:
    TMemberHoldingLock(uid_t uid, gid_t gid, const QString& folder)
    {
        int fds[4];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        UniqueFd releaseIn(fds[0]);
        FRelease = UniqueFd(fds[1]);
        if (::pipe2(fds + 2, O_CLOEXEC) != 0)
            return;
        UniqueFd heldIn(fds[2]), heldOut(fds[3]);
        const QByteArray path = QFile::encodeName(folder);
        // Released by a byte, not by the pipe's end: other children hold copies of it.
        FPid = StartAsUser(uid, gid, [&] {
            const UniqueFd lock = OpenFd(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (!lock.Valid() || ::flock(lock.Get(), LOCK_EX) != 0 || ::write(heldOut.Get(), "L", 1) != 1)
                return 1;
            char byte = 0;
            return ::read(releaseIn.Get(), &byte, 1) == 1 ? 0 : 2;
        });
        heldOut.Reset();
        char byte = 0;
        FHeld = FPid > 0 && ::read(heldIn.Get(), &byte, 1) == 1;
    }
    TMemberHoldingLock(const TMemberHoldingLock&) = delete;
    TMemberHoldingLock& operator=(const TMemberHoldingLock&) = delete;
    ~TMemberHoldingLock() { Release(); }

    bool Held() const { return FHeld; }
    // Lets go of the lock; the child's exit code (0 when it held the lock to the end).
    int Release()
    {
        if (FPid <= 0)
            return -1;
        (void)!::write(FRelease.Get(), "R", 1);
        const int code = WaitForUser(FPid, 60);
        FPid = -1;
        return code;
    }

private:
    UniqueFd FRelease;
    pid_t FPid = -1;
    bool FHeld = false;
};

// A member who takes a folder's exclusive flock again and again, in a forked
// child: holds it for hold, lets go of it for gap, at most rounds times or
// until the end of the object. uid the caller's own: no user is taken.
class TMemberTakingLockInTurns {
public:
    TMemberTakingLockInTurns(uid_t uid, gid_t gid, const QString& folder, std::chrono::milliseconds hold,
                             std::chrono::milliseconds gap, int rounds)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        UniqueFd heldIn(fds[0]), heldOut(fds[1]);
        const QByteArray path = QFile::encodeName(folder);
        const auto body = [&] {
            for (int round = 0; round < rounds; ++round) {
                const UniqueFd lock = OpenFd(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (!lock.Valid() || ::flock(lock.Get(), LOCK_EX) != 0)
                    return 1;
                if (round == 0 && ::write(heldOut.Get(), "L", 1) != 1)
                    return 2;
                ::usleep(useconds_t(std::chrono::microseconds(hold).count()));
                ::flock(lock.Get(), LOCK_UN);
                ::usleep(useconds_t(std::chrono::microseconds(gap).count()));
            }
            return 0;
        };
        if (uid == ::geteuid()) {
            FPid = ::fork();
            if (FPid == 0)
                ::_exit(body());
        } else {
            FPid = StartAsUser(uid, gid, body);
        }
        heldOut.Reset();
        char byte = 0;
        FHeld = FPid > 0 && ::read(heldIn.Get(), &byte, 1) == 1;
    }
    TMemberTakingLockInTurns(const TMemberTakingLockInTurns&) = delete;
    TMemberTakingLockInTurns& operator=(const TMemberTakingLockInTurns&) = delete;
    ~TMemberTakingLockInTurns()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            WaitForUser(FPid);
        }
    }

    // The first hold has begun.
    bool Held() const { return FHeld; }

private:
    pid_t FPid = -1;
    bool FHeld = false;
};

// True once a process waits for the flock on folder (a blocked request in
// /proc/locks), false when none does within seconds.
inline bool WaitUntilLockAwaited(const QString& folder, int seconds)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // "1: -> FLOCK  ADVISORY  WRITE 123 08:01:456 0 EOF": device in hexadecimal, then the inode.
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!deadline.hasExpired()) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : locks.readAll().split('\n')) {
            if (line.contains("-> FLOCK") && line.contains(inode))
                return true;
        }
        ::usleep(1000);
    }
    return false;
}

// Makes path a group folder of group as the package makes the shared one
// (root, the group, 2770); every folder above it up to top (which must exist)
// is made passable for all. False when a step fails.
inline bool MakeGroupFolder(const QString& top, const QString& path, gid_t group)
{
    for (QString folder = path; folder.startsWith(top) && folder.size() >= top.size();
         folder = folder.left(folder.lastIndexOf(QLatin1Char('/')))) {
        const QByteArray native = QFile::encodeName(folder);
        // Owner first: a change of owner may clear the set-group-id bit.
        if (folder == path && ::chown(native.constData(), 0, group) != 0)
            return false;
        if (::chmod(native.constData(), folder == path ? 02770 : 0755) != 0)
            return false;
        if (folder == top)
            break;
    }
    return true;
}

} // namespace vorq::test
