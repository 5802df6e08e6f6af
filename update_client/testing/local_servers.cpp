/*
 * Starts real servers as child processes for end-to-end tests and stops them in their destructors.
 * TNginxServer writes an nginx config into its own temporary prefix, binds nginx to a free
 * loopback port and retries on a new port when nginx exits or never accepts. TServiceProcess
 * starts a given service program on the paths of a TServicePathsForTest, and WaitReady polls until
 * the service reports ready. Both pass their QProcess through DieWithParent before starting it, so
 * a crashed run leaves no server behind.
 */
#include "local_servers.h"

#include "service_state.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace vorq::test {

void DieWithParent(QProcess& process)
{
    // The modifier runs in the child between fork and exec; PR_SET_PDEATHSIG, a Linux call, has
    // the kernel send SIGKILL to the child when its parent dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the kernel pick a free port. The probe closes when it goes out of scope, so
    // another process may take the port before nginx binds it, which is why the constructor
    // retries.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port");
    return probe.serverPort();
}

TNginxServer::TNginxServer(const QString& root)
{
    const QString prefix = FPrefix.path();
    // Up to five attempts, each on a freshly probed port; a failed attempt kills nginx and
    // rewrites the config with the new port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        FPort = FreeLoopbackPort();
        // %1 is the prefix, %2 the port, %3 a user line added only when running as root, and %4
        // the served folder. "daemon off" keeps nginx as the QProcess child so that terminate and
        // kill reach it, and every temp and log path stays inside the prefix.
        QString config = QStringLiteral("worker_processes 1;\n"
                                        "daemon off;\n"
                                        "pid %1/nginx.pid;\n"
                                        "error_log %1/error.log;\n"
                                        "%3"
                                        "events { worker_connections 64; }\n"
                                        "http {\n"
                                        "  access_log off;\n"
                                        "  client_body_temp_path %1/body;\n"
                                        "  proxy_temp_path %1/proxy;\n"
                                        "  fastcgi_temp_path %1/fastcgi;\n"
                                        "  uwsgi_temp_path %1/uwsgi;\n"
                                        "  scgi_temp_path %1/scgi;\n"
                                        "  types { application/x-7z-compressed 7z; }\n"
                                        "  default_type application/octet-stream;\n"
                                        "  sendfile on;\n"
                                        "  server { listen 127.0.0.1:%2; root %4; }\n"
                                        "}\n")
                             .arg(prefix)
                             .arg(FPort)
                             .arg(::geteuid() == 0 ? QStringLiteral("user root root;\n") : QString())
                             .arg(root);
        QFile file(prefix + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0)
            throw std::runtime_error("cannot write nginx.conf");
        file.close();
        DieWithParent(FProcess);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(QStringLiteral("/usr/sbin/nginx"),
                       {QStringLiteral("-p"), prefix, QStringLiteral("-e"), prefix + QStringLiteral("/error.log"),
                        QStringLiteral("-c"), prefix + QStringLiteral("/nginx.conf")});
        if (!FProcess.waitForStarted(5000))
            throw std::runtime_error("nginx does not start");
        const QDeadlineTimer deadline(10000);
        // Polls for at most 10 s, about every 50 ms plus up to 200 ms per connect, and stops early
        // when nginx exits, for example because the port was taken meanwhile.
        while (!deadline.hasExpired() && FProcess.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, FPort);
            if (socket.waitForConnected(200))
                return;
            QThread::msleep(50);
        }
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
    throw std::runtime_error("nginx does not listen");
}

TNginxServer::~TNginxServer()
{
    // SIGTERM first, then SIGKILL if nginx has not exited within 5 s.
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
}

QString TNginxServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

TServiceProcess::TServiceProcess(const QString& program, const TServicePathsForTest& paths) : FPaths(paths)
{
    DieWithParent(FProcess);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // No wait for the start here; WaitReady returns false once the process is not running.
    FProcess.start(program,
                   {QStringLiteral("--socket"), paths.Socket, QStringLiteral("--lock"), paths.Lock,
                    QStringLiteral("--program-folders"), paths.ProgramFolders, QStringLiteral("--state-dir"),
                    paths.StateFolder, QStringLiteral("--keys"), paths.KeysFolder});
}

TServiceProcess::~TServiceProcess()
{
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
}

bool TServiceProcess::WaitReady(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && FProcess.state() != QProcess::NotRunning) {
        // Ready means the state read from the lock file is 4 and the socket file exists.
        if (ServiceStateFromLock(FPaths.Lock) == 4 && QFileInfo(FPaths.Socket).exists())
            return true;
        // Acts as a 50 ms sleep that returns at once when the service exits.
        FProcess.waitForFinished(50);
    }
    return false;
}

QString TServiceProcess::Output()
{
    // Returns and consumes whatever merged stdout and stderr output has been buffered so far.
    return QString::fromUtf8(FProcess.readAll());
}

} // namespace vorq::test
