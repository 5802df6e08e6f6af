// Time from process start to the first finished load of the shop page, and
// the memory at that moment (proportional set size summed over the process
// and every process it started, the engine's own included): the viewer's own
// sequence (settings, login answered at once, main window, auto-login
// address) against a bare engine window loading the same address. Both run
// in the mode the viewer runs (pages in processes of their own), in fresh
// processes with the same environment, alternately, several times; the
// medians are reported.
#include "app_config.h"
#include "auto_login.h"
#include "browser_engine.h"
#include "frm_main.h"
#include "seal_key.h"
#include "test_shop.h"
#include "viewer_page.h"
#include "viewer_startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>

using namespace vorq;

namespace {
const char kChild[] = "VORQ_BENCH_VIEWER_CHILD";
const char kUser[] = "bench";
const char kPass[] = "bench-hasło";
constexpr int kRuns = 5;
constexpr int kChildTimeoutMs = 60000;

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

void ReportLoaded()
{
    std::printf("LOADED %lld\n", static_cast<long long>(TreePssKb(QCoreApplication::applicationPid())));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

// The viewer's sequence with the login dialog confirmed at once.
class TBenchUi : public TViewerStartupUi {
public:
    void ShowCodeWindow() override {}
    void ShowRemoteRefusal() override { std::puts("REFUSED"); }
    bool RunLoginDialog(QString&, QString&) override { return true; }
    int RunMainWindow() override
    {
        return RunMainWindowLoop([](TFrmMain& window) {
            QObject::connect(window.Page(), &QWebEnginePage::loadFinished, &window, [&window](bool ok) {
                if (ok && window.Page()->url().path().endsWith("autoconnect.aspx"))
                    ReportLoaded();
            });
        });
    }
};

int RunOurs()
{
    PrepareBrowserEngine();
    int argc = 1;
    char name[] = "ordaview";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    SetRemoteSessionProbe([] { return false; });
    TBenchUi ui;
    return RunViewerStartup(ui);
}

int RunPeer()
{
    int argc = 1;
    char name[] = "peer";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TAppConfig config;
    config.ReadConfig();
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        if (ok)
            ReportLoaded();
    });
    view.resize(1136, 738);
    view.load(QUrl(GetAutoLoginURL(config)));
    view.show();
    return QApplication::exec();
}

struct TSample {
    double Ms = -1;
    qint64 Kb = -1;
};

TSample RunChild(const QString& mode, const QString& docs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChild, mode);
    env.insert(QStringLiteral("VORQ_COMMON_DOCUMENTS"), docs);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    QByteArray out;
    TSample sample;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += child.readAllStandardOutput();
        const int at = out.indexOf("LOADED ");
        if (at >= 0 && out.indexOf('\n', at) > at && sample.Ms < 0) {
            sample.Ms = clock.nsecsElapsed() / 1e6;
            sample.Kb = out.mid(at + 7, out.indexOf('\n', at) - at - 7).toLongLong();
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kChildTimeoutMs, &loop, [&] { child.kill(); });
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    loop.exec();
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
    PrepareBrowserEngine(); // the same engine settings for both children
    QCoreApplication app(argc, argv);

    QTemporaryDir docs;
    QDir().mkpath(docs.path() + "/VORQ/OrdanaViewer");
    qputenv("VORQ_COMMON_DOCUMENTS", docs.path().toUtf8());
    const QString code = GetAuthSerial();
    test::TTestShop shop(ViewerSealKey(), {kUser, kPass, code, 0});
    {
        TAppConfig config;
        config.OrdanaAddr = shop.BaseUrl() + "/shop/";
        config.User = kUser;
        config.Pass = kPass;
        config.WriteConfig();
    }

    RunChild(QStringLiteral("peer"), docs.path()); // warms the file cache
    std::vector<double> oursMs, peerMs, oursKb, peerKb;
    for (int i = 0; i < kRuns; ++i) {
        const TSample ours = RunChild(QStringLiteral("ours"), docs.path());
        const TSample peer = RunChild(QStringLiteral("peer"), docs.path());
        if (ours.Ms < 0 || peer.Ms < 0) {
            std::fprintf(stderr, "a run did not load the page (shop faults: %s)\n",
                         qPrintable(shop.LoginFaults().join(", ")));
            return 1;
        }
        oursMs.push_back(ours.Ms);
        peerMs.push_back(peer.Ms);
        oursKb.push_back(double(ours.Kb));
        peerKb.push_back(double(peer.Kb));
    }
    const double om = Median(oursMs), pm = Median(peerMs);
    const double ok = Median(oursKb) / 1024.0, pk = Median(peerKb) / 1024.0;
    std::printf("FIGURE viewer_start_to_first_load: ours=%.0f peer=%.0f unit=ms ratio=%.2f "
                "(ours/peer)\n",
                om, pm, om / pm);
    std::printf("FIGURE viewer_memory_at_first_load_all_processes: ours=%.1f peer=%.1f unit=MiB "
                "ratio=%.2f (ours/peer)\n",
                ok, pk, ok / pk);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv(kChild);
    if (mode == "ours")
        return RunOurs();
    if (mode == "peer")
        return RunPeer();
    return RunBench(argc, argv);
}
