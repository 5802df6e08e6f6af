// VorqUpdateService: the update service. "INSTALL" and "UNINSTALL" (after "/"
// or "-", any case) register and remove the systemd unit, "SILENT" keeps them
// quiet; without a switch the service runs in the foreground.
//
// Options for running by hand: --socket PATH, --lock PATH,
// --program-folders FILE, --state-dir DIR, --keys DIR.

#include "platform/core/vorq_error.h"
#include "service_unit.h"
#include "vorq_update.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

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

int RunService(const QStringList& arguments)
{
    TServiceOptions options = TServiceOptions::FromEnvironment();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == QLatin1String("--socket"))
            options.SocketPath = value;
        else if (name == QLatin1String("--lock"))
            options.LockPath = value;
        else if (name == QLatin1String("--program-folders"))
            options.Paths.ProgramFoldersFile = value;
        else if (name == QLatin1String("--state-dir"))
            options.Paths.StateFolder = value;
        else if (name == QLatin1String("--keys"))
            options.Paths.TrustedKeysFolder = value;
        else
            continue;
        ++i;
    }
    TStopSignals stopSignals;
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
    const QStringList arguments = application.arguments();
    bool install = false, uninstall = false, silent = false;
    for (const QString& argument : arguments.mid(1)) {
        install = install || IsSwitch(argument, "INSTALL");
        uninstall = uninstall || IsSwitch(argument, "UNINSTALL");
        silent = silent || IsSwitch(argument, "SILENT");
    }
    try {
        if (install) {
            TServiceUnit::Install(QCoreApplication::applicationFilePath());
            Say(silent, stdout, QStringLiteral("Service installed successfully"));
            return 0;
        }
        if (uninstall) {
            TServiceUnit::Uninstall();
            Say(silent, stdout, QStringLiteral("Service uninstalled successfully"));
            return 0;
        }
        return RunService(arguments);
    } catch (const EVorqError& error) {
        Say(silent && (install || uninstall), stderr, error.Message());
        return 1;
    }
}
