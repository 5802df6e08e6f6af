// The update client against the tools a user would reach for, side by side
// in one run on loopback: the download thread against curl, unpacking
// through the 7-Zip loader against "7z x", and the whole sequence (check,
// download, verify, unpack, durable install) against curl + 7z x + cp -a +
// sync. Every timing starts after a `sync`, ours and the peers' alike.
//
// VORQ_BENCH_CLIENT_MB (default 200) sets the archive's size,
// VORQ_BENCH_CLIENT_RUNS (default 3) the runs; each figure is the median.

#include "auto_updater.h"
#include "download_thread.h"
#include "frm_download_update.h"
#include "ini_file.h"
#include "local_servers.h"
#include "sevenzip_archive.h"
#include "sevenzip_library.h"
#include "update_fixtures.h"
#include "update_job_ui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <unistd.h>
#include <vector>

using namespace vorq;
using namespace vorq::test;

namespace {

// kApp names the application both in the config path under the docs folder and in every Publish
// call, and TAutoUpdater is built with the same name.
const QString kApp = QStringLiteral("BenchApp");
// The archive is encrypted with this password by MakeSevenZip; the loader receives it through
// SetPassword, and 7z reads it from standard input via stdinPassword.
const QString kPassword = QStringLiteral("Tiva1987Melnor");

// Takes the vector by value so sorting leaves the caller's copy alone; for an even count it picks
// the upper middle, so {1, 2, 3, 4} gives 3. main clamps runs to at least 1, so values is never
// empty here.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds of work, timed from a flushed page cache.
double Seconds(const std::function<void()>& work)
{
    ::sync();
    // The timer starts only after sync returns, so flushing earlier writes is not counted.
    QElapsedTimer timer;
    timer.start();
    work();
    // Nanoseconds to seconds, e.g. 1500000000 ns gives 1.5.
    return double(timer.nsecsElapsed()) / 1e9;
}

// Runs program to completion; any failure aborts the whole benchmark through qFatal, so a figure
// is never printed from a failed run.
void Run(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray(),
         const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel gives the child end of input, so 7z sees the end of the password
    // line instead of waiting for more.
    process.closeWriteChannel();
    // Waits at most 600000 ms (ten minutes); a timeout or a nonzero exit code is fatal and prints
    // the child's standard error.
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
}

// The ratio is oriented so that above 1 favours ours: for MB/s it is ours/peer, for seconds
// peer/ours; ours 2.0 s against peer 3.0 s gives 1.500.
void Figure(const QString& name, double ours, double peer, const char* unit, bool higherIsBetter)
{
    std::printf("FIGURE %s: ours=%.3f peer=%.3f unit=%s ratio=%.3f (%s)\n", qPrintable(name), ours, peer, unit,
                higherIsBetter ? ours / peer : peer / ours, higherIsBetter ? "ours/peer" : "peer/ours");
    // Flushed so each FIGURE line appears at once even when stdout is a pipe.
    std::fflush(stdout);
}

// A UI that answers yes to every question, aborts on any error and never starts the program, so
// TheJob runs through without a person.
class TYesUi : public TUpdateJobUi {
public:
    bool AskYesNo(const QString&, const QString&) override { return true; }
    void ShowError(const QString& text) override { qFatal("%s", qPrintable(text)); }
    // The download window runs modally, and its exec result is passed back to the updater.
    int ShowDownloadWindow(TFrmDownloadUpdate& window) override { return window.exec(); }
    TDownloadPrompts* DownloadPrompts() override { return &FPrompts; }
    void StartProgram(const QString&) override {}

private:
    // Download errors abort the process, and any cancel confirmation is accepted.
    class TFailPrompts : public TDownloadPrompts {
        void ShowError(QWidget*, const QString& text) override { qFatal("%s", qPrintable(text)); }
        bool ConfirmCancel(QWidget*) override { return true; }
    } FPrompts;
};

// Writes 20 equal files of pseudo-random 64-bit words from a fixed seed, so every run builds the
// same content; random data barely compresses, which keeps the archive close to the requested
// size. With 200 MB each file is 10485760 bytes, or 1310720 words.
void MakeTree(const QString& folder, qint64 megabytes)
{
    std::mt19937_64 random(20261216);
    const int files = 20;
    const qint64 each = megabytes * 1024 * 1024 / files;
    for (int i = 0; i < files; ++i) {
        QByteArray data(each, Qt::Uninitialized);
        auto* words = reinterpret_cast<quint64*>(data.data());
        for (qint64 w = 0; w < each / 8; ++w)
            words[w] = random();
        // Files are named part00 to part19, zero-padded to two digits, under data/.
        WriteFileBytes(QStringLiteral("%1/data/part%2.bin").arg(folder).arg(i, 2, 10, QLatin1Char('0')), data);
    }
    WriteFileBytes(folder + QStringLiteral("/bench-app"), "#!/bin/sh\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The download window is a real widget, so without a display Qt falls back to the offscreen
    // platform unless the caller chose one.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qint64 megabytes =
        qEnvironmentVariableIsSet("VORQ_BENCH_CLIENT_MB") ? qEnvironmentVariableIntValue("VORQ_BENCH_CLIENT_MB") : 200;
    // At least one run, so Median always has a value.
    const int runs = std::max(1,
                              qEnvironmentVariableIsSet("VORQ_BENCH_CLIENT_RUNS")
                                  ? qEnvironmentVariableIntValue("VORQ_BENCH_CLIENT_RUNS")
                                  : 3);

    QTemporaryDir work;
    const QString W = work.path();
    // Adds read and search permission for group and others to the temporary folder, so accounts
    // other than the owner can enter it.
    QFile::setPermissions(
        W, QFile::permissions(W) | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    for (const char* folder : {"tree", "site", "tmp", "docs", "registry", "run", "state", "program", "etc", "out"})
        QDir().mkpath(W + QLatin1Char('/') + QLatin1String(folder));
    // Each VORQ_ variable and TMPDIR is set to a path under W before any client object is created.
    qputenv("TMPDIR", (W + "/tmp").toUtf8());
    qputenv("VORQ_COMMON_DOCUMENTS", (W + "/docs").toUtf8());
    qputenv("VORQ_REGISTRY_DIR", (W + "/registry").toUtf8());
    qputenv("VORQ_SERVICE_STATE", "lock");
    qputenv("VORQ_SERVICE_LOCK", (W + "/run/service.lock").toUtf8());
    qputenv("VORQ_SERVICE_SOCKET", (W + "/run/service.sock").toUtf8());
    qputenv("VORQ_UPDATE_KEYS", (W + "/keys").toUtf8());

    std::printf("preparing a %lld MB archive\n", megabytes);
    std::fflush(stdout);
    const QString tree = W + "/tree";
    const QString archive = W + "/site/update.7z";
    MakeTree(tree, megabytes);
    // -mhe=on also encrypts the headers and -mx=1 is 7-Zip's fastest compression level.
    MakeSevenZip(tree, archive, kPassword, {"-mhe=on", "-mx=1"});
    TPublisher publisher;
    // The keys land in W/keys, the same path given in VORQ_UPDATE_KEYS and later to the service.
    publisher.WriteKeyFolder(W + "/keys");
    TNginxServer nginx(W + "/site");
    const QString url = nginx.Url("/update.7z");
    // Password plus newline, as 7z reads it from its prompt.
    const QByteArray stdinPassword = (kPassword + QLatin1Char('\n')).toUtf8();
    // Archive size in MiB; a 200 MiB archive fetched in 1.6 s gives 125 MB/s.
    const double archiveMb = double(QFileInfo(archive).size()) / 1048576.0;

    // Download: the client's thread against curl, MB/s.
    std::vector<double> ours, peer;
    for (int run = 0; run < runs; ++run) {
        const QString file = W + "/out/thread.7z";
        // Removed before each run so the download starts from nothing.
        QFile::remove(file);
        // The thread is constructed inside the timed region; wait blocks until it ends, and the
        // DownloadFailed flag turns a failure into an abort.
        ours.push_back(archiveMb / Seconds([&] {
                           TIndyInAThread thread(url, file, 0);
                           bool failed = false;
                           QObject::connect(&thread, &TIndyInAThread::DownloadFailed, [&failed] { failed = true; });
                           thread.Start();
                           thread.wait();
                           if (failed)
                               qFatal("download failed");
                       }));
        QFile::remove(W + "/out/curl.7z");
        // -f makes curl exit nonzero on an HTTP error, which Run then treats as fatal.
        peer.push_back(archiveMb / Seconds([&] { Run("curl", {"-s", "-f", "-o", W + "/out/curl.7z", url}); }));
    }
    Figure(QStringLiteral("client download %1MB loopback").arg(megabytes), Median(ours), Median(peer), "MB/s", true);

    // Unpacking: the loader against 7z x (password on its standard input), s.
    ours.clear();
    peer.clear();
    // The library is loaded once, outside every timing.
    SevenZipLibrary library;
    for (int run = 0; run < runs; ++run) {
        // A fresh, empty target folder for each run.
        QDir(W + "/out/loader").removeRecursively();
        QDir().mkpath(W + "/out/loader");
        ours.push_back(Seconds([&] {
            SevenZipArchive reader(library, archive);
            reader.SetPassword(kPassword);
            reader.ExtractAll(W + "/out/loader");
        }));
        // 7z x creates the -o folder itself; -bso0 and -bsp0 silence its output and progress.
        QDir(W + "/out/7z").removeRecursively();
        peer.push_back(Seconds([&] {
            Run("7z", {"x", "-bso0", "-bsp0", "-o" + W + "/out/7z", archive}, stdinPassword);
        }));
    }
    Figure(QStringLiteral("client unpack %1MB 7z loader vs 7z x").arg(megabytes), Median(ours), Median(peer), "s",
           false);

    // The whole sequence against curl + 7z x + cp -a.
    if (::geteuid() != 0) {
        // Everything after this needs the service, so non-root runs stop after the first two
        // figures.
        std::printf("whole road skipped: the update service runs only as root\n");
        return 0;
    }
    // The only program folder the service is given is W/program/.
    WriteFileBytes(W + "/etc/ProgramFolders", (W + "/program/").toUtf8() + "\n");
    // Socket and lock paths match VORQ_SERVICE_SOCKET and VORQ_SERVICE_LOCK, and the keys folder
    // matches the publisher's.
    TServiceProcess service(
        QStringLiteral(VORQ_SERVICE_EXE),
        {W + "/run/service.sock", W + "/run/service.lock", W + "/etc/ProgramFolders", W + "/state", W + "/keys"});
    if (!service.WaitReady())
        qFatal("the update service does not start: %s", qPrintable(service.Output()));
    // Lies under W/docs, the folder given in VORQ_COMMON_DOCUMENTS.
    const QString config = W + "/docs/VORQ/" + kApp + "/config.ini";
    QDir().mkpath(QFileInfo(config).path());
    ours.clear();
    peer.clear();
    // Run 0 publishes at base, run 2 at base plus 120 s, so each publish is newer than the last
    // and still in the past.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int run = 0; run < runs; ++run) {
        publisher.Publish(kApp, base.addSecs(60 * run), archive, tree);
        // Every run begins from the same old installed file, dated 2020-01-01.
        WriteFileBytes(W + "/program/bench-app", "old");
        QFile old(W + "/program/bench-app");
        old.open(QIODevice::ReadWrite);
        old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC), QFileDevice::FileModificationTime);
        old.close();
        // The config is rewritten each run, so an earlier Last-update cannot carry over and the
        // check below proves that this run installed.
        QFile::remove(config);
        IniFile ini(config);
        ini.WriteString("UPDATE", "URL", url);
        ini.WriteString("UPDATE", "MainEXE", W + "/program/bench-app");
        ours.push_back(Seconds([&] {
            TYesUi ui;
            TAutoUpdater updater(kApp, &ui);
            updater.TheJob();
        }));
        // An empty Last-update after TheJob means no install happened, and that is fatal.
        if (ini.ReadString("UPDATE", "Last-update", QString()).isEmpty())
            qFatal("the update was not installed");

        // The peer's outputs are cleared outside the timing.
        QDir(W + "/out/peer").removeRecursively();
        QDir(W + "/out/dest").removeRecursively();
        QFile::remove(W + "/out/road.7z");
        peer.push_back(Seconds([&] {
            Run("curl", {"-s", "-f", "-o", W + "/out/road.7z", url});
            Run("7z", {"x", "-bso0", "-bsp0", "-o" + W + "/out/peer", W + "/out/road.7z"}, stdinPassword);
            // Copying from "/." includes hidden files; -a keeps modes, times and links.
            Run("cp", {"-a", W + "/out/peer/.", W + "/out/dest"});
            ::sync();
        }));
    }
    // Seconds, so lower is better.
    Figure(QStringLiteral("client whole road %1MB vs curl+7z x+cp -a+sync").arg(megabytes), Median(ours), Median(peer),
           "s", false);
    return 0;
}
