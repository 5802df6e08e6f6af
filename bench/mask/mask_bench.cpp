// Keystrokes per second through the input-mask engine (its edit mode on a
// plain host) against Qt's line edit with the nearest input mask, on the same
// key sequences, measured side by side in one run.

#include "mask_test_support.h"
#include "vorq_mask_edit_mode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Field {
    const char* name;
    const char* ours;  // the engine's mask
    const char* peer;  // Qt's nearest input mask
    int start;         // caret before typing (ours)
    const char* keys;
};

const Field kFields[] = {
    {"phone", "(999) 999-9999", "(999) 999-9999", 1, "6015551234"},
    {"date", ";D", "99.99.9999", 0, "12052024"},
    {"numeric", "99999.99;N-", "99999.99", 5, "12345,75"},
};

void Ours(benchmark::State& state, const Field& f)
{
    vorq::test::TestHost host;
    vorq::TVorqCxMaskEditMode mode(&host, nullptr, vorq::test::DottedPreset());
    mode.Compile(f.ours);
    const QString empty = mode.GetEmptyString();
    const QString keys = QString::fromLatin1(f.keys);
    for (auto _ : state) {
        host.Text = empty;
        host.SetSelStart(f.start);
        for (QChar ch : keys) {
            mode.PressSymbol(ch);
            mode.LMouseDown();
        }
        benchmark::DoNotOptimize(host.Text.constData());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void Peer(benchmark::State& state, const Field& f)
{
    QLineEdit edit;
    edit.setInputMask(QString::fromLatin1(f.peer));
    const QString keys = QString::fromLatin1(f.keys);
    for (auto _ : state) {
        edit.clear();
        edit.home(false);
        for (QChar ch : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(&edit, &press);
        }
        benchmark::DoNotOptimize(edit.text().constData());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

// Keeps each run's rate and prints the figures once all have run.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    {
        // Both sides type the same text.
        vorq::test::TestHost host;
        vorq::TVorqCxMaskEditMode mode(&host, nullptr, vorq::test::DottedPreset());
        for (const Field& f : kFields) {
            mode.Compile(f.ours);
            host.Text = mode.GetEmptyString();
            host.SetSelStart(f.start);
            for (QChar ch : QString::fromLatin1(f.keys))
                mode.PressSymbol(ch);
            QLineEdit edit;
            edit.setInputMask(QString::fromLatin1(f.peer));
            edit.home(false);
            for (QChar ch : QString::fromLatin1(f.keys)) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(&edit, &press);
            }
            std::printf("%s: ours \"%s\", peer \"%s\"\n", f.name, qPrintable(host.Text), qPrintable(edit.text()));
        }
    }
    for (const Field& f : kFields) {
        benchmark::RegisterBenchmark((std::string("ours/") + f.name).c_str(), [&f](benchmark::State& s) { Ours(s, f); });
        benchmark::RegisterBenchmark((std::string("peer/") + f.name).c_str(), [&f](benchmark::State& s) { Peer(s, f); });
    }
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Field& f : kFields) {
        const double ours = reporter.rates[std::string("ours/") + f.name];
        const double peer = reporter.rates[std::string("peer/") + f.name];
        if (ours > 0 && peer > 0)
            std::printf("FIGURE mask_keystrokes_%s: ours=%.0f peer=%.0f unit=keys/s ratio=%.2f (ours/peer, higher is better)\n",
                        f.name, ours, peer, ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}
