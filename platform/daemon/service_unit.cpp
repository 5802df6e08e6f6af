#include "service_unit.h"

#include "folders.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>

#include <vector>

extern char** environ;

namespace vorq {

const QString TServiceUnit::UnitName = QStringLiteral("VorqUpdate.service");
const QString TServiceUnit::DisplayName = QStringLiteral("Aktualizacje oprogramowania VORQ");
const QString TServiceUnit::LongDescription = QStringLiteral("Usługa automatycznej aktualizacji oprogramowania VORQ.");

namespace {

// Runs systemctl with the arguments, without a shell; true when it exits 0.
bool RunSystemctl(const std::vector<QByteArray>& arguments)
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
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return false;
}

} // namespace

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
                          // /run/vorq holds the socket and the state lock; kept
                          // between runs so the lock still tells "stopped".
                          "RuntimeDirectory=vorq\n"
                          "RuntimeDirectoryMode=0755\n"
                          "RuntimeDirectoryPreserve=yes\n"
                          // /var/lib/vorq/update-service: journal, backups, release records.
                          "StateDirectory=vorq/update-service\n"
                          // Installing files anywhere among the program folders
                          // rules out a read-only system and a private /tmp
                          // (updates are unpacked in the user's temporary folder);
                          // what the service never needs goes.
                          "NoNewPrivileges=yes\n"
                          "RestrictAddressFamilies=AF_UNIX\n"
                          "RestrictNamespaces=yes\n"
                          "RestrictRealtime=yes\n"
                          "RestrictSUIDSGID=yes\n"
                          "LockPersonality=yes\n"
                          "ProtectKernelTunables=yes\n"
                          "ProtectKernelModules=yes\n"
                          "ProtectKernelLogs=yes\n"
                          "ProtectControlGroups=yes\n"
                          "ProtectClock=yes\n"
                          "ProtectHostname=yes\n"
                          "SystemCallArchitectures=native\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(DisplayName, LongDescription, QString(executable).replace(QLatin1Char('%'), QStringLiteral("%%")));
}

void TServiceUnit::Install(const QString& executable)
{
    const QString path = UnitPath();
    QDir().mkpath(UnitFolder());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(UnitText(executable).toUtf8()) < 0 || !file.commit())
        throw EVorqError(QStringLiteral("Nie można zapisać pliku usługi: ") + path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (SystemdRuns()) {
        RunSystemctl({"daemon-reload"});
        if (!RunSystemctl({"enable", UnitName.toUtf8()}))
            throw EVorqError(QStringLiteral("Nie można włączyć usługi: ") + UnitName);
    }
}

void TServiceUnit::Uninstall()
{
    if (SystemdRuns())
        RunSystemctl({"disable", UnitName.toUtf8()});
    const QString path = UnitPath();
    if (QFile::exists(path) && !QFile::remove(path))
        throw EVorqError(QStringLiteral("Nie można usunąć pliku: ") + path);
    if (SystemdRuns())
        RunSystemctl({"daemon-reload"});
}

} // namespace vorq
