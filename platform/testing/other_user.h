#pragma once
// Test helpers: work done as other users of one group on one folder, in
// forked children (root only; the uids need no entry in the user database).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorq::test {

// Two throw-away users and their group.
constexpr uid_t kFirstMember = 64101;
constexpr uid_t kSecondMember = 64102;
constexpr gid_t kShopGroup = 64100;

// Runs body in a forked child as uid with gid as its only group; the child's
// exit code is body's result (125 when the user could not be taken, 126 when
// body raised), -1 when the child did not end normally. The child runs no
// event loop and starts no thread.
inline int RunAsUser(uid_t uid, gid_t gid, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const gid_t groups[] = {gid};
        if (::setgroups(1, groups) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(125);
        int code = 126;
        try {
            code = body();
        } catch (...) {}
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
