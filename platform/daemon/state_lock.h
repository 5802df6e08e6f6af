#pragma once
// The service state lock: held with an exclusive flock for the whole life of
// the running service, so that the state query can tell stopped from running.

#include "unique_fd.h"

#include <QString>

namespace vorq {

class TStateLock {
public:
    // Creates the lock file (and its folder) when missing and takes the lock;
    // raises EVorqError when another process holds it or it cannot be made.
    explicit TStateLock(const QString& path);
    ~TStateLock();
    TStateLock(const TStateLock&) = delete;
    TStateLock& operator=(const TStateLock&) = delete;

    // env VORQ_SERVICE_LOCK, else /run/vorq/VorqUpdate.lock.
    static QString DefaultPath();
    // True when some process holds the lock at path.
    static bool IsHeld(const QString& path);

private:
    UniqueFd FFd;
};

} // namespace vorq
