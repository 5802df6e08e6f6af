#include "service_unit.h"

#include "daemon_files.h"
#include "folders.h"
#include "root_guarded.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace vorq {

const QString TServiceUnit::UnitName = QStringLiteral("VorqUpdate.service");
const QString TServiceUnit::DisplayName = QStringLiteral("Aktualizacje oprogramowania VORQ");
const QString TServiceUnit::LongDescription = QStringLiteral("Usługa automatycznej aktualizacji oprogramowania VORQ.");

namespace {

class TSystemServiceManager : public TServiceManager {
public:
    bool Runs() const override { return SystemdRuns(); }
    bool Systemctl(const std::vector<QByteArray>& arguments) override;
};

// Runs systemctl without a shell; true when it exits 0.
bool TSystemServiceManager::Systemctl(const std::vector<QByteArray>& arguments)
{
    std::vector<QByteArray> all{QByteArrayLiteral("systemctl")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& item : all)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    for (const char* program : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
            continue;
        int status = 0;
        pid_t waited = 0;
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return false;
}

} // namespace

TServiceManager& SystemServiceManager()
{
    static TSystemServiceManager manager;
    return manager;
}

bool SystemdRuns()
{
    return sd_booted() > 0;
}

void NotifyServiceReady()
{
    sd_notify(0, "READY=1");
}

void NotifyServiceStopping()
{
    sd_notify(0, "STOPPING=1");
}

QString TServiceUnit::UnitFolder()
{
    return PathFromEnvironment("VORQ_SYSTEMD_UNIT_DIR", QStringLiteral("/etc/systemd/system"));
}

QString TServiceUnit::UnitPath()
{
    return UnitFolder() + QLatin1Char('/') + UnitName;
}

QString TServiceUnit::UnitText(const QString& executable)
{
    // systemd ignores keys beginning with "X-"; the description travels there.
    return QStringLiteral("[Unit]\n"
                          "Description=%1\n"
                          "X-Description=%2\n"
                          "\n"
                          "[Service]\n"
                          "Type=notify\n"
                          "ExecStart=\"%3\"\n"
                          // SIGTERM lets a running install finish before the reply.
                          "TimeoutStopSec=30min\n"
                          // 512 connections, up to 512 folders held by each
                          // install at once (256 of the program folder, 256 of
                          // the source) and the files it copies: room for 30
                          // installs at once beside the service's own.
                          "LimitNOFILE=16384\n"
                          // /run/vorq holds the socket and the state lock; kept
                          // between runs so the lock still tells "stopped".
                          "RuntimeDirectory=vorq\n"
                          "RuntimeDirectoryMode=0755\n"
                          "RuntimeDirectoryPreserve=yes\n"
                          // /var/lib/vorq/update-service: journals, release records.
                          "StateDirectory=vorq/update-service\n"
                          // Off on purpose: a listed program folder may lie anywhere,
                          // /usr and /etc included (ProtectSystem); updates are
                          // unpacked in a user's private temporary folder under
                          // /tmp or their home, read and emptied by root
                          // (ProtectHome, PrivateTmp); installed files are owned
                          // by the real root and users' folders read with root's
                          // rights over them (PrivateUsers).
                          "ProtectSystem=no\n"
                          "ProtectHome=no\n"
                          "PrivateTmp=no\n"
                          "PrivateUsers=no\n"
                          // Reading users' 0700 folders, writing program folders
                          // whoever owns them, root-owned new files; reopening a
                          // folder moved away mid-install by its handle to roll
                          // it back (open_by_handle_at).
                          "CapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_CHOWN CAP_FOWNER\n"
                          "AmbientCapabilities=\n"
                          "NoNewPrivileges=yes\n"
                          // Only the service socket, the notify socket and the journal's.
                          "PrivateNetwork=yes\n"
                          "IPAddressDeny=any\n"
                          "RestrictAddressFamilies=AF_UNIX\n"
                          "PrivateDevices=yes\n"
                          "DevicePolicy=closed\n"
                          "ProtectProc=invisible\n"
                          "ProcSubset=pid\n"
                          "MemoryDenyWriteExecute=yes\n"
                          "RestrictNamespaces=yes\n"
                          "RestrictRealtime=yes\n"
                          "RestrictSUIDSGID=yes\n"
                          "LockPersonality=yes\n"
                          "RemoveIPC=yes\n"
                          "ProtectKernelTunables=yes\n"
                          "ProtectKernelModules=yes\n"
                          "ProtectKernelLogs=yes\n"
                          "ProtectControlGroups=yes\n"
                          "ProtectClock=yes\n"
                          "ProtectHostname=yes\n"
                          "SystemCallArchitectures=native\n"
                          "SystemCallFilter=@system-service open_by_handle_at\n"
                          "SystemCallErrorNumber=EPERM\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(DisplayName, LongDescription, QString(executable).replace(QLatin1Char('%'), QStringLiteral("%%")));
}

QString TServiceUnit::ExecutableRefusal(const QString& executable)
{
    const QString program = QFileInfo(executable).canonicalFilePath();
    if (program.isEmpty())
        return QStringLiteral("Nie można zarejestrować usługi: brak programu ") + executable;
    for (QString path = program;; path = QFileInfo(path).path()) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !IsRootGuardedMode(info.st_uid, info.st_mode))
            return QStringLiteral("Nie można zarejestrować usługi: program ") + program +
                QStringLiteral(" może podmienić ktoś inny niż root (") + path +
                QStringLiteral(" musi należeć do roota i nie może być zapisywalny dla grupy ani innych). "
                               "Należy zainstalować program w folderze systemowym, np. /usr/local/sbin.");
        if (path == QLatin1String("/"))
            return QString();
    }
}

void TServiceUnit::Install(const QString& executable, TServiceManager& manager)
{
    if (const QString refusal = ExecutableRefusal(executable); !refusal.isEmpty())
        throw EVorqError(refusal);
    const QString program = QFileInfo(executable).canonicalFilePath();
    const QString path = UnitPath();
    QDir().mkpath(UnitFolder());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(UnitText(program).toUtf8()) < 0 || !file.commit())
        throw EVorqError(QStringLiteral("Nie można zapisać pliku usługi: ") + path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (manager.Runs()) {
        manager.Systemctl({"daemon-reload"});
        if (!manager.Systemctl({"enable", UnitName.toUtf8()}))
            throw EVorqError(QStringLiteral("Nie można włączyć usługi: ") + UnitName);
        // Registered means running: the client finds it without a reboot.
        if (!manager.Systemctl({"start", UnitName.toUtf8()}))
            throw EVorqError(QStringLiteral("Nie można uruchomić usługi: ") + UnitName);
    }
}

void TServiceUnit::Uninstall(TServiceManager& manager)
{
    const QString path = UnitPath();
    struct stat info {};
    const bool registered = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    if (manager.Runs()) {
        // Stopped before its unit goes, so that no daemon outlives its
        // registration; a unit that cannot be stopped stays registered.
        if (!manager.Systemctl({"stop", UnitName.toUtf8()}) && registered)
            throw EVorqError(QStringLiteral("Nie można zatrzymać usługi: ") + UnitName);
        manager.Systemctl({"disable", UnitName.toUtf8()});
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw EVorqError(QStringLiteral("Nie można usunąć pliku: ") + path + DaemonErrorCause(errno));
    if (manager.Runs())
        manager.Systemctl({"daemon-reload"});
}

} // namespace vorq
