// Figures of the ini layer against QSettings on the same file, measured side
// by side in one run: alternating slices, the median of each.

#include "ini_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Operations per second of op, run in rounds for at least the given time.
double Rate(const std::function<void()>& op, double seconds)
{
    long count = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 100; ++i)
            op();
        count += 100;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return double(count) / elapsed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median rates of ours and peer, measured in alternating slices so that a
// change of the machine's load weighs on both alike.
std::pair<double, double> Rates(const std::function<void()>& ours, const std::function<void()>& peer, double seconds)
{
    for (int i = 0; i < 50; ++i) {
        ours(); // warm the page cache and the allocator
        peer();
    }
    constexpr int kSlices = 11;
    std::vector<double> oursRates, peerRates;
    for (int i = 0; i < kSlices; ++i) {
        oursRates.push_back(Rate(ours, seconds / kSlices));
        peerRates.push_back(Rate(peer, seconds / kSlices));
    }
    return {Median(oursRates), Median(peerRates)};
}

void Figure(const char* name, double ours, double peer, const char* unit)
{
    std::printf("FIGURE %s: ours=%.0f peer=%.0f unit=%s ratio=%.2f (ours/peer, higher is better)\n", name, ours, peer,
                unit, ours / peer);
    std::fflush(stdout);
}

QByteArray ConfigFile()
{
    QByteArray data = "; settings\n[OPTIONS]\n";
    for (int i = 0; i < 40; ++i)
        data += "Option" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n";
    data += "\n[UPDATE]\nURL=http://127.0.0.1:8080/updates/app.7z\nMainEXE=/opt/vorq/app/app\n"
            "Last-update=2024-05-12 10:00:00\n";
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(ConfigFile());
    }

    // One value read from the file, as each read of the library does it.
    volatile qsizetype sink = 0;
    const auto [oursRead, peerRead] =
        Rates([&] { sink = sink + vorq::IniFile(path).ReadString("UPDATE", "Last-update", QString()).size(); },
              [&] {
                  QSettings settings(path, QSettings::IniFormat);
                  sink = sink + settings.value("UPDATE/Last-update").toString().size();
              },
              2.0);
    Figure("ini_read_string_from_file", oursRead, peerRead, "reads/s");

    // One value written and on disk.
    int n = 0;
    const auto [oursWrite, peerWrite] =
        Rates([&] { vorq::IniFile(path).WriteString("UPDATE", "Last-update", QString::number(++n)); },
              [&] {
                  QSettings settings(path, QSettings::IniFormat);
                  settings.setValue("UPDATE/Last-update", QString::number(++n));
                  settings.sync();
              },
              2.0);
    Figure("ini_write_string_to_file", oursWrite, peerWrite, "writes/s");
    return 0;
}
