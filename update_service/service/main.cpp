// VorqUpdateService: the update service. "INSTALL" and "UNINSTALL" (after "/"
// or "-", any case) register and remove the systemd unit, "SILENT" keeps them
// quiet; without a switch the service runs in the foreground.
//
// Options for running by hand: --socket PATH, --lock PATH,
// --program-folders FILE, --state-dir DIR, --keys DIR. "--help" prints the
// usage; any other argument prints it too and ends with status 2.

#include "descriptor_limit.h"
#include "service_log.h"
#include "service_unit.h"
#include "stop_signals.h"
#include "vorq_error.h"
#include "vorq_update.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace vorq;

namespace {

bool IsSwitch(const QString& argument, const char* name)
{
    return (argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-'))) &&
        argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

void Say(bool silent, FILE* stream, const QString& text)
{
    if (!silent)
        std::fprintf(stream, "%s\n", text.toUtf8().constData());
}

const char* const Usage =
    "Użycie: VorqUpdateService -INSTALL [-SILENT]    zapisuje, włącza i uruchamia jednostkę systemd\n"
    "        VorqUpdateService -UNINSTALL [-SILENT]  zatrzymuje, wyłącza i usuwa jednostkę\n"
    "        VorqUpdateService [--socket ŚCIEŻKA] [--lock ŚCIEŻKA] [--program-folders PLIK]\n"
    "                          [--state-dir FOLDER] [--keys FOLDER]\n"
    "                                                uruchamia usługę na pierwszym planie\n"
    "Przełączniki zaczynają się od \"/\" lub \"-\"; wielkość liter nie ma znaczenia.\n";

struct TCommandLine {
    bool Install = false, Uninstall = false, Silent = false, Help = false;
    TServiceOptions Options = TServiceOptions::FromEnvironment();
};

// False for an argument the service does not know or an option without its value.
bool ParseCommandLine(const QStringList& arguments, TCommandLine& line)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (IsSwitch(argument, "INSTALL")) {
            line.Install = true;
            continue;
        }
        if (IsSwitch(argument, "UNINSTALL")) {
            line.Uninstall = true;
            continue;
        }
        if (IsSwitch(argument, "SILENT")) {
            line.Silent = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") || IsSwitch(argument, "HELP") ||
            IsSwitch(argument, "?")) {
            line.Help = true;
            continue;
        }
        QString* target = nullptr;
        if (argument == QLatin1String("--socket"))
            target = &line.Options.SocketPath;
        else if (argument == QLatin1String("--lock"))
            target = &line.Options.LockPath;
        else if (argument == QLatin1String("--program-folders"))
            target = &line.Options.Paths.ProgramFoldersFile;
        else if (argument == QLatin1String("--state-dir"))
            target = &line.Options.Paths.StateFolder;
        else if (argument == QLatin1String("--keys"))
            target = &line.Options.Paths.TrustedKeysFolder;
        if (!target || i + 1 >= arguments.size())
            return false;
        *target = arguments[++i];
    }
    return true;
}

int RunService(const TServiceOptions& options)
{
    // Connections and the folders of installs running at once need more
    // descriptors than the soft limit a service is given by default.
    if (RaiseDescriptorLimit() < 0)
        qCWarning(lcService) << "descriptor limit not raised: errno" << errno << std::strerror(errno);
    TStopSignals stopSignals;
    stopSignals.BlockOutsideWait();
    TVorqUpdate service(options);
    service.ServiceStart();
    NotifyServiceReady();
    stopSignals.Wait();
    NotifyServiceStopping();
    service.ServiceStop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TCommandLine line;
    if (!ParseCommandLine(application.arguments(), line)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (line.Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const bool install = line.Install, uninstall = line.Uninstall, silent = line.Silent;
    try {
        if (install) {
            TServiceUnit::Install(QCoreApplication::applicationFilePath());
            if (SystemdRuns())
                Say(silent, stdout, QStringLiteral("Usługa została zainstalowana."));
            else
                Say(silent, stdout,
                    QStringLiteral("Zapisano jednostkę %1; systemd nie działa, więc niczego nie włączono. "
                                   "Gdy zacznie działać, włącz ją poleceniem: systemctl daemon-reload && "
                                   "systemctl enable %2")
                        .arg(TServiceUnit::UnitPath(), TServiceUnit::UnitName));
            return 0;
        }
        if (uninstall) {
            TServiceUnit::Uninstall();
            Say(silent, stdout, QStringLiteral("Usługa została odinstalowana."));
            return 0;
        }
        return RunService(line.Options);
    } catch (const EVorqError& error) {
        Say(silent && (install || uninstall), stderr, error.Message());
        return 1;
    }
}
