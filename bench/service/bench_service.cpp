// Installs a tree of many small files and a tree of a few large files with the
// update installer (signed-manifest check, backups, new root-owned files, on
// disk when it returns) and copies the same tree durably with `cp -a` + `sync`
// and with `rsync -a --fsync` in the same run. Every timing starts after a
// `sync`, so none of them pays for writing out what came before. "ours" ends
// where the service replies; the deletion of the replaced files, which the
// service does after its reply, is printed on a NOTE line.
//
// Sizes: VORQ_BENCH_SMALL_FILES (10000), VORQ_BENCH_SMALL_BYTES (4096 each),
// VORQ_BENCH_LARGE_FILES (10), VORQ_BENCH_LARGE_TOTAL_MB (1024); runs:
// VORQ_BENCH_SERVICE_RUNS (3), each figure the median.

#include "update_manifest.h"
#include "vorq_update_tool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace vorq;

namespace {

qint64 Setting(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

void FillTree(const QString& root, qint64 files, qint64 bytesEach, char seed)
{
    QByteArray block(static_cast<qsizetype>(std::min<qint64>(bytesEach, 1 << 20)), '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(seed + i * 31);
    for (qint64 i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 100);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f%1.bin").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            std::exit(1);
        for (qint64 left = bytesEach; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
}

void Run(const QString& program, const QStringList& arguments)
{
    if (QProcess::execute(program, arguments) != 0)
        std::exit(1);
}

// Seconds of step, timed from a flushed page cache.
double Seconds(const std::function<void()>& step)
{
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Figure(const QString& name, double ours, double peer)
{
    std::printf("FIGURE %s: ours=%.3f peer=%.3f unit=s ratio=%.2f (ours/peer)\n", name.toUtf8().constData(), ours, peer,
                ours / peer);
    std::fflush(stdout);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Measure(const QString& name, qint64 files, qint64 bytesEach, int runs)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("upd"), program = dir.filePath("prog"), copy = dir.filePath("copy");
    std::vector<double> cpSync, rsync, ours, cleanUp;
    for (int run = 0; run < runs; ++run) {
        // A fresh update and program folder each run: the install moves the files.
        QDir(source).removeRecursively();
        QDir(program).removeRecursively();
        FillTree(source, files, bytesEach, 'n');
        FillTree(program, files, bytesEach, 'o');
        TUpdateManifest manifest;
        manifest.App = QStringLiteral("Bench");
        manifest.Files = ScanManifestTree(source, &manifest.Folders);

        cpSync.push_back(Seconds([&] {
            Run(QStringLiteral("cp"), {QStringLiteral("-a"), source, copy});
            ::sync();
        }));
        QDir(copy).removeRecursively();
        rsync.push_back(Seconds([&] {
            Run(QStringLiteral("rsync"), {QStringLiteral("-a"), QStringLiteral("--fsync"), source + '/', copy});
        }));
        QDir(copy).removeRecursively();
        TSystemFileOps ops;
        TInstallJournal journal(dir.filePath("state"), program);
        TVorqUpdateTool tool(ops, manifest, &journal);
        ours.push_back(Seconds([&] { tool.Install(source, program); }));
        cleanUp.push_back(Seconds([&] { tool.CleanUp(); }));
    }
    Figure(name + QStringLiteral("_vs_cp_a_sync"), Median(ours), Median(cpSync));
    Figure(name + QStringLiteral("_vs_rsync_fsync"), Median(ours), Median(rsync));
    std::printf("NOTE %s: the replaced files deleted after the reply in %.3f s more\n", name.toUtf8().constData(),
                Median(cleanUp));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const qint64 smallFiles = Setting("VORQ_BENCH_SMALL_FILES", 10000);
    const qint64 smallBytes = Setting("VORQ_BENCH_SMALL_BYTES", 4096);
    const qint64 largeFiles = Setting("VORQ_BENCH_LARGE_FILES", 10);
    const qint64 largeTotal = Setting("VORQ_BENCH_LARGE_TOTAL_MB", 1024) * 1024 * 1024;
    const int runs = static_cast<int>(Setting("VORQ_BENCH_SERVICE_RUNS", 3));
    Measure(QStringLiteral("install_%1_small_files").arg(smallFiles), smallFiles, smallBytes, runs);
    Measure(QStringLiteral("install_%1_MiB_in_%2_files").arg(largeTotal >> 20).arg(largeFiles), largeFiles,
            largeTotal / largeFiles, runs);
    return 0;
}
