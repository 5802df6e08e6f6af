#include "install_locks.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace vorq {

namespace {

std::mutex LocksMutex;
std::condition_variable LocksChanged;
std::multiset<QString> LockedFolders;

QString WithSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool Overlaps(const QString& folder)
{
    for (const QString& held : LockedFolders)
        if (held.startsWith(folder) || folder.startsWith(held))
            return true;
    return false;
}

} // namespace

TInstallLock::TInstallLock(const QString& folder) : FFolder(WithSeparator(folder))
{
    std::unique_lock lock(LocksMutex);
    LocksChanged.wait(lock, [&] { return !Overlaps(FFolder); });
    LockedFolders.insert(FFolder);
}

TInstallLock::~TInstallLock()
{
    {
        std::lock_guard lock(LocksMutex);
        LockedFolders.erase(LockedFolders.find(FFolder));
    }
    LocksChanged.notify_all();
}

} // namespace vorq
