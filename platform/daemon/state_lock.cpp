#include "state_lock.h"

#include "service_state.h"
#include "vorq_error.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorq {

TStateLock::TStateLock(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    FFd = OpenFd(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (!FFd.Valid())
        throw EVorqError(QStringLiteral("Nie można utworzyć pliku: ") + path);
    // A state query takes the lock shared for a moment: try again briefly
    // before taking it for another running copy.
    bool locked = false;
    for (int attempt = 0; attempt < 20 && !locked; ++attempt) {
        locked = ::flock(FFd.Get(), LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            ::usleep(25'000);
    }
    if (!locked) {
        FFd.Reset();
        throw EVorqError(QStringLiteral("Usługa już działa: ") + path);
    }
}

TStateLock::~TStateLock() = default;

QString TStateLock::DefaultPath()
{
    return ServiceStateLockPath();
}

bool TStateLock::IsHeld(const QString& path)
{
    return ServiceStateFromLock(path) == SERVICE_RUNNING;
}

} // namespace vorq
