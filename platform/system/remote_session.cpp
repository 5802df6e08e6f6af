/*
 * Decides whether the process runs in a remote session. It first asks logind for its session's
 * remote flag, then looks for SSH or XRDP variables. Last, it compares the host part of DISPLAY
 * with local names and with this machine's name.
 */
#include "remote_session.h"

#include <QSysInfo>

#include <cstdlib>

#include <systemd/sd-login.h>

namespace vorq {
namespace {

bool IsLocalHost(const QString& host, const QString& localHostName)
{
    // An empty host, as in ":0", or one that starts with a slash, as in a socket path, means a
    // local connection.
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        return true;
    const QString h = host.toLower();
    if (h == QLatin1String("unix") || h == QLatin1String("localhost") || h == QLatin1String("::1") ||
        h.startsWith(QLatin1String("127.")) || h == QLatin1String("localhost.localdomain"))
        return true;
    const QString local = localHostName.toLower();
    // Also matches on the first label alone, so with local name "box" a host "BOX.lan" lowers to
    // first label "box" and counts as local.
    return !local.isEmpty() &&
        (h == local || h.section(QLatin1Char('.'), 0, 0) == local.section(QLatin1Char('.'), 0, 0));
}

// The host part of an X display name: "host:0.0", "[::1]:0", "host::0" (DECnet).
QString DisplayHost(const QString& display)
{
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    QString host = display.left(colon);
    // "host::0" leaves "host:" here, with one colon and no bracket, and is chopped to "host";
    // "[::1]:0" leaves "[::1]", which keeps its colons and only loses its brackets below.
    if (host.endsWith(QLatin1Char(':')) && !host.contains(QLatin1Char('[')) && host.count(QLatin1Char(':')) == 1)
        host.chop(1);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host;
}

} // namespace

bool LogindSessionIsRemote()
{
    char* session = nullptr;
    // A pid of 0 means the calling process; a negative result, when there is no session or no
    // logind, gives false.
    if (sd_pid_get_session(0, &session) < 0 || session == nullptr)
        return false;
    const int remote = sd_session_is_remote(session);
    std::free(session);
    return remote > 0;
}

bool EnvironmentShowsRemoteSession(const QProcessEnvironment& environment, const QString& localHostName)
{
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION"})
        if (!environment.value(QLatin1String(name)).isEmpty())
            return true;
    const QString display = environment.value(QStringLiteral("DISPLAY")).trimmed();
    // A DISPLAY without a colon, such as a Wayland socket name, is not read as an X display and
    // counts as local.
    if (display.isEmpty() || !display.contains(QLatin1Char(':')))
        return false;
    return !IsLocalHost(DisplayHost(display), localHostName);
}

bool ProbeRemoteSession()
{
    return LogindSessionIsRemote() ||
        EnvironmentShowsRemoteSession(QProcessEnvironment::systemEnvironment(), QSysInfo::machineHostName());
}

} // namespace vorq
