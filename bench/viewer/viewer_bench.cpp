// Time from process start to the first finished load of the shop page, and
// the memory at that moment (proportional set size summed over the process
// and every process it started, the engine's own included): the real ordaview
// program (its settings, its login dialog confirmed at once by the program's
// test hook, its main window and the auto-login address) against a bare
// engine window loading the same address. Both run in the mode the viewer
// runs (pages in processes of their own) as fresh processes with the same
// environment, alternately and each first in turn, kRuns times; the medians
// are reported. The load's end is when the shop gets the page's beacon,
// which the page asks for from its load event.
#include "app_config.h"
#include "auto_login.h"
#include "seal_key.h"
#include "test_shop.h"
#include "viewer_startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace vorq;

namespace {
const char kChild[] = "VORQ_BENCH_VIEWER_CHILD";
const char kUser[] = "bench";
const char kPass[] = "bench-hasło";
const char kBeacon[] = "/loaded";
constexpr int kRuns = 11;
constexpr int kChildTimeoutMs = 60000;
constexpr int kEndMs = 10000;

// Proportional set size of the process and all its descendants, in KiB.
qint64 TreePssKb(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the name: the state, then the parent's id.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields[1].toLongLong()].append(pid);
    }
    qint64 total = 0;
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        pending += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

// A bare engine window on the same address.
int RunPeer()
{
    int argc = 1;
    char name[] = "peer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TAppConfig config;
    config.ReadConfig();
    QWebEngineView view;
    view.resize(1136, 738);
    view.load(QUrl(GetAutoLoginURL(config)));
    view.show();
    return QApplication::exec();
}

struct TSample {
    double Ms = -1;
    qint64 Kb = -1;
};

// One run: the program or the peer, from its start until the shop gets the
// beacon of its first page; then it is ended.
TSample RunChild(const QString& program, const QString& mode, test::TTestShop& shop)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!mode.isEmpty())
        env.insert(kChild, mode);
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    TSample sample;
    QEventLoop loop;
    const QMetaObject::Connection beacon =
        QObject::connect(&shop, &test::TTestShop::Requested, &loop, [&](const QUrl& url) {
            if (url.path() != QLatin1String(kBeacon) || sample.Ms >= 0)
                return;
            sample.Ms = clock.nsecsElapsed() / 1e6;
            sample.Kb = TreePssKb(child.processId());
            loop.quit();
        });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kChildTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    child.start(program, {});
    loop.exec();
    QObject::disconnect(beacon);
    child.terminate();
    if (!child.waitForFinished(kEndMs))
        child.kill();
    child.waitForFinished(kEndMs);
    return sample;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

int RunBench(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The viewer's own mode (no --single-process); only what a machine
    // without a display or network services needs.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update --disable-sync");
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A local session, and the program's login dialog confirmed at once.
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION"})
        qunsetenv(name);
    qputenv(kConfirmLoginVariable, "1");
    QCoreApplication app(argc, argv);

    QTemporaryDir docs;
    QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer");
    qputenv("VORQ_COMMON_DOCUMENTS", docs.path().toUtf8());
    const QString code = GetAuthSerial();
    test::TTestShop shop(ViewerSealKey(), {kUser, kPass, code, 0});
    shop.SetLoadBeacon(QString::fromLatin1(kBeacon));
    {
        TAppConfig config;
        config.OrdanaAddr = shop.BaseUrl() + "/shop/";
        config.User = kUser;
        config.Pass = kPass;
        config.WriteConfig();
    }

    const QString ours = QStringLiteral(ORDAVIEW_PATH);
    const QString self = QCoreApplication::applicationFilePath();
    auto runOurs = [&] { return RunChild(ours, QString(), shop); };
    auto runPeer = [&] { return RunChild(self, QStringLiteral("peer"), shop); };
    // Warms the file cache for both.
    runPeer();
    runOurs();
    std::vector<double> oursMs, peerMs, oursKb, peerKb;
    for (int i = 0; i < kRuns; ++i) {
        TSample o, p;
        if (i % 2 == 0) {
            o = runOurs();
            p = runPeer();
        } else {
            p = runPeer();
            o = runOurs();
        }
        if (o.Ms < 0 || p.Ms < 0) {
            std::fprintf(stderr, "a run did not load the page (shop faults: %s)\n",
                         qPrintable(shop.LoginFaults().join(", ")));
            return 1;
        }
        oursMs.push_back(o.Ms);
        peerMs.push_back(p.Ms);
        oursKb.push_back(double(o.Kb));
        peerKb.push_back(double(p.Kb));
    }
    const double om = Median(oursMs), pm = Median(peerMs);
    const double ok = Median(oursKb) / 1024.0, pk = Median(peerKb) / 1024.0;
    std::printf("FIGURE viewer_start_to_first_load: ours=%.0f peer=%.0f unit=ms ratio=%.2f "
                "(ours/peer, median of %d)\n",
                om, pm, om / pm, kRuns);
    std::printf("FIGURE viewer_memory_at_first_load_all_processes: ours=%.1f peer=%.1f unit=MiB "
                "ratio=%.2f (ours/peer)\n",
                ok, pk, ok / pk);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv(kChild);
    if (mode == "peer")
        return RunPeer();
    return RunBench(argc, argv);
}
