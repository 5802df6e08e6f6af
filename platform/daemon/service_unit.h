#pragma once
// The service's registration with systemd: the unit file, its enabling and
// starting.

#include <QByteArray>
#include <QString>

#include <vector>

namespace vorq {

// What the registration asks of the service manager.
class TServiceManager {
public:
    virtual ~TServiceManager() = default;
    // True when the system was booted with systemd.
    virtual bool Runs() const = 0;
    // Runs systemctl with the arguments; true when it succeeded.
    virtual bool Systemctl(const std::vector<QByteArray>& arguments) = 0;
};

// The system's: sd_booted, and systemctl run without a shell.
TServiceManager& SystemServiceManager();

class TServiceUnit {
public:
    static const QString UnitName;    // "VorqUpdate.service"
    static const QString DisplayName; // the unit's Description
    static const QString LongDescription;

    // The unit folder: env VORQ_SYSTEMD_UNIT_DIR, else /etc/systemd/system.
    static QString UnitFolder();
    static QString UnitPath();
    // The unit's text for the program at executable.
    static QString UnitText(const QString& executable);

    // Empty when only root can replace executable: it and every folder above
    // it (links resolved) are owned by root and writable by neither group nor
    // others. Otherwise the refusal, naming what is wrong.
    static QString ExecutableRefusal(const QString& executable);
    // Writes the unit for executable (links resolved) and, when systemd runs,
    // reloads it, enables the unit and starts it. Raises EVorqError, also when
    // ExecutableRefusal is not empty (nothing is written then).
    static void Install(const QString& executable, TServiceManager& manager = SystemServiceManager());
    // Stops and disables the unit when systemd runs and removes the unit
    // file. Raises EVorqError when the unit file is there and the service
    // cannot be stopped (nothing is changed then) or the file cannot be
    // removed.
    static void Uninstall(TServiceManager& manager = SystemServiceManager());
};

// True when the system was booted with systemd.
bool SystemdRuns();

// Readiness and stopping reported to the service manager; nothing when not
// started by it.
void NotifyServiceReady();
void NotifyServiceStopping();

} // namespace vorq
