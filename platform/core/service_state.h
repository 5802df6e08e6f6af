#pragma once
// The state of a service, in the service control manager's codes.
//
// Where systemd runs, the state of the unit "<service>.service" over sd-bus.
// Where it does not, or when VORQ_SERVICE_STATE=lock, the state lock that the
// running update service holds (path from VORQ_SERVICE_LOCK, by default
// /run/vorq/VorqUpdate.lock): no lock file gives 0, a free lock 1 (stopped),
// a held lock 4 (running).

#include <QString>

namespace vorq {

enum ServiceStateCode : int {
    SERVICE_STATE_UNKNOWN = 0,
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTINUE_PENDING = 5,
    SERVICE_PAUSE_PENDING = 6,
    SERVICE_PAUSED = 7,
};

// An empty machine name, or this computer's own name, means this computer;
// any other machine gives 0, as does every failure.
int QueryServiceState(const QString& machine, const QString& service);

QString ServiceStateLockPath();

// The state that the lock file at path shows: 0, 1 or 4.
int ServiceStateFromLock(const QString& path);

// The state of a systemd unit from its load, active and freezer states.
int ServiceStateFromUnit(const QString& loadState, const QString& activeState, const QString& freezerState);

} // namespace vorq
