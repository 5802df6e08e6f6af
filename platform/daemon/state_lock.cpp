#include "state_lock.h"

#include "platform/core/vorq_error.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorq {

TStateLock::TStateLock(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    FFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (FFd < 0)
        throw EVorqError(QStringLiteral("Nie można utworzyć pliku: ") + path);
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(FFd);
        FFd = -1;
        throw EVorqError(QStringLiteral("Usługa już działa: ") + path);
    }
}

TStateLock::~TStateLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString TStateLock::DefaultPath()
{
    const QByteArray env = qgetenv("VORQ_SERVICE_LOCK");
    return env.isEmpty() ? QStringLiteral("/run/vorq/VorqUpdate.lock") : QString::fromLocal8Bit(env);
}

bool TStateLock::IsHeld(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

TStopSignals::TStopSignals()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int TStopSignals::Wait()
{
    const sigset_t set = StopSet();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

} // namespace vorq
