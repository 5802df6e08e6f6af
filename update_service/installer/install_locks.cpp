/*
 * Serialises installs whose folders overlap within one process. A mutex guards a multiset of
 * locked folders, and each constructor waits on a condition variable until no held folder overlaps
 * its own. Each destructor wakes every waiter to re-check.
 */
#include "install_locks.h"

#include "folder_separator.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace vorq {

namespace {

std::mutex LocksMutex;
std::condition_variable LocksChanged;
std::multiset<QString> LockedFolders;

bool Overlaps(const QString& folder)
{
    for (const QString& held : LockedFolders)
        if (InstallFoldersOverlap(held, folder))
            return true;
    return false;
}

} // namespace

bool InstallFoldersOverlap(const QString& a, const QString& b)
{
    // The trailing separator keeps /opt/app from matching /opt/application: "/opt/app/" is not a
    // prefix of "/opt/application/".
    const QString first = WithTrailingSeparator(a), second = WithTrailingSeparator(b);
    return first.startsWith(second) || second.startsWith(first);
}

TInstallLock::TInstallLock(const QString& folder) : FFolder(WithTrailingSeparator(folder))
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
