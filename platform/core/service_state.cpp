/*
 * Reports the state of a service on this computer as one of the ServiceStateCode values.
 * QueryServiceState first turns away other machines and empty names. When VORQ_SERVICE_STATE is
 * "lock", or the system did not boot under systemd, it answers only for the update service, by
 * probing its lock file with a shared flock. Otherwise it loads the unit over the system bus and
 * maps its load, active and freezer properties through ServiceStateFromUnit. Every failure on
 * either path gives SERVICE_STATE_UNKNOWN.
 */
#include "service_state.h"

#include "folders.h"
#include "unique_fd.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-daemon.h>

namespace vorq {

namespace {

// The only service the lock path can report on; it is compared ignoring case.
const QString kLockedService = QStringLiteral("VorqUpdate");

bool IsThisComputer(QString machine)
{
    // Leading backslashes are stripped, so a name written as \\HOST is treated the same as HOST,
    // and a name of only backslashes means this computer.
    while (machine.startsWith(u'\\'))
        machine.remove(0, 1);
    return machine.isEmpty() || machine.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0 ||
        machine.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// Owns the sd-bus objects of one query.
struct BusQuery {
    sd_bus* bus = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // This runs on every early return from StateOverBus, so each exit releases the error, the
    // reply and the connection.
    ~BusQuery()
    {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }

    // Any failure, including a null value, gives an empty string. For LoadState that fails the
    // "loaded" test; for the other properties it matches no state. The string sd-bus allocates is
    // released with free.
    QString Property(const char* path, const char* name)
    {
        char* value = nullptr;
        sd_bus_error propertyError = SD_BUS_ERROR_NULL;
        int r = sd_bus_get_property_string(bus, "org.freedesktop.systemd1", path, "org.freedesktop.systemd1.Unit", name,
                                           &propertyError, &value);
        sd_bus_error_free(&propertyError);
        QString result = r >= 0 && value ? QString::fromUtf8(value) : QString();
        std::free(value);
        return result;
    }
};

int StateOverBus(const QString& service)
{
    QString unit = service;
    // For example, "VorqUpdate" becomes "VorqUpdate.service", while "x.service" is left as it is.
    if (!unit.endsWith(QStringLiteral(".service")))
        unit += QStringLiteral(".service");
    BusQuery q;
    if (sd_bus_open_system(&q.bus) < 0)
        return SERVICE_STATE_UNKNOWN;
    const QByteArray unitName = unit.toUtf8();
    if (sd_bus_call_method(q.bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "LoadUnit", &q.error, &q.reply, "s",
                           unitName.constData()) < 0)
        return SERVICE_STATE_UNKNOWN;
    const char* path = nullptr;
    // The reply carries a single object path ("o").
    if (sd_bus_message_read(q.reply, "o", &path) < 0 || !path)
        return SERVICE_STATE_UNKNOWN;
    // Copies the path out of the reply message, whose memory it points into.
    const QByteArray objectPath(path);
    return ServiceStateFromUnit(q.Property(objectPath.constData(), "LoadState"),
                                q.Property(objectPath.constData(), "ActiveState"),
                                q.Property(objectPath.constData(), "FreezerState"));
}

} // namespace

QString ServiceStateLockPath()
{
    return PathFromEnvironment("VORQ_SERVICE_LOCK", QStringLiteral("/run/vorq/VorqUpdate.lock"));
}

int ServiceStateFromLock(const QString& path)
{
    // O_NONBLOCK keeps a FIFO at the path from stalling the query; a missing file gives 0.
    UniqueFd fd = OpenFd(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd.Valid())
        return SERVICE_STATE_UNKNOWN;
    // A shared, non-blocking lock fails with EWOULDBLOCK only while another open description holds
    // an exclusive lock, as the running service does. That failure reads as running; any other
    // error reads as unknown.
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) == 0)
        return SERVICE_STOPPED; // closing the descriptor frees it again
    return errno == EWOULDBLOCK ? SERVICE_RUNNING : SERVICE_STATE_UNKNOWN;
}

int ServiceStateFromUnit(const QString& loadState, const QString& activeState, const QString& freezerState)
{
    // Freezer states are checked before the active state, because a frozen unit still reports
    // "active". For example, ("loaded", "active", "frozen") gives 7, not 4.
    if (loadState != QStringLiteral("loaded"))
        return SERVICE_STATE_UNKNOWN;
    if (freezerState == QStringLiteral("frozen"))
        return SERVICE_PAUSED;
    if (freezerState == QStringLiteral("freezing"))
        return SERVICE_PAUSE_PENDING;
    if (freezerState == QStringLiteral("thawing"))
        return SERVICE_CONTINUE_PENDING;
    // "reloading" counts as running and "failed" as stopped. An active state not listed here, such
    // as "maintenance", gives 0.
    if (activeState == QStringLiteral("active") || activeState == QStringLiteral("reloading"))
        return SERVICE_RUNNING;
    if (activeState == QStringLiteral("inactive") || activeState == QStringLiteral("failed"))
        return SERVICE_STOPPED;
    if (activeState == QStringLiteral("activating"))
        return SERVICE_START_PENDING;
    if (activeState == QStringLiteral("deactivating"))
        return SERVICE_STOP_PENDING;
    return SERVICE_STATE_UNKNOWN;
}

int QueryServiceState(const QString& machine, const QString& service)
{
    if (!IsThisComputer(machine) || service.isEmpty())
        return SERVICE_STATE_UNKNOWN;
    // sd_booted returns a positive value only under systemd; zero or an error falls back to the
    // lock file.
    const bool useLock = qEnvironmentVariable("VORQ_SERVICE_STATE") == QStringLiteral("lock") || sd_booted() <= 0;
    if (useLock)
        return service.compare(kLockedService, Qt::CaseInsensitive) == 0 ? ServiceStateFromLock(ServiceStateLockPath())
                                                                         : SERVICE_STATE_UNKNOWN;
    return StateOverBus(service);
}

} // namespace vorq
