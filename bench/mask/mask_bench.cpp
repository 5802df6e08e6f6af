// Keystrokes per second through the masked edit widget against Qt's line edit
// with the nearest input mask: both shown and focused, both fed the same key
// press and release events through the widget, on the same fields, measured
// side by side in one run.

#include "mask_test_support.h"
#include "vorq_cx_mask_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct Field {
    const char* name;
    const char* ours; // the engine's mask
    const char* peer; // Qt's nearest input mask
    const char* keys;
};

const Field kFields[] = {
    {"phone", "(999) 999-9999", "(999) 999-9999", "6015551234"},
    {"date", ";D", "99.99.9999", "12052024"},
    {"numeric", "99999.99;N-", "99999.99", "12345,75"},
};

// One key as a keyboard gives it: press and release, with its key code.
void TypeKey(QWidget* target, QChar ch)
{
    const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch == u',' ? int(Qt::Key_Comma) : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
}

// Back to the empty field with the caret at its start: Home, then Shift+End
// and Delete, the same keys on both sides.
void ClearField(QWidget* target)
{
    for (auto [key, shift] : {std::pair{Qt::Key_End, Qt::ShiftModifier}, std::pair{Qt::Key_Delete, Qt::NoModifier},
                              std::pair{Qt::Key_Home, Qt::NoModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(shift));
        QApplication::sendEvent(target, &press);
    }
}

// A shown window holding one focused editor.
template <class TEdit> struct Window {
    Window()
    {
        auto* layout = new QVBoxLayout(&Frame);
        Edit = new TEdit(&Frame);
        layout->addWidget(Edit);
        Frame.show();
        Frame.activateWindow();
        Edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    QWidget Frame;
    TEdit* Edit = nullptr;
};

QString TypeOurs(const Field& f, Window<vorq::TVorqCxMaskEdit>& w)
{
    QWidget* inner = w.Edit->InnerEdit();
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(inner, &home);
    for (QChar ch : QString::fromLatin1(f.keys))
        TypeKey(inner, ch);
    return w.Edit->EditText();
}

QString TypePeer(const Field& f, Window<QLineEdit>& w)
{
    for (QChar ch : QString::fromLatin1(f.keys))
        TypeKey(w.Edit, ch);
    return w.Edit->text();
}

void Ours(benchmark::State& state, const Field& f)
{
    Window<vorq::TVorqCxMaskEdit> w;
    w.Edit->Properties()->SetEditMask(QString::fromLatin1(f.ours));
    QWidget* inner = w.Edit->InnerEdit();
    const QString keys = QString::fromLatin1(f.keys);
    for (auto _ : state) {
        ClearField(inner);
        for (QChar ch : keys)
            TypeKey(inner, ch);
        benchmark::DoNotOptimize(w.Edit->EditText().constData());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void Peer(benchmark::State& state, const Field& f)
{
    Window<QLineEdit> w;
    w.Edit->setInputMask(QString::fromLatin1(f.peer));
    const QString keys = QString::fromLatin1(f.keys);
    for (auto _ : state) {
        ClearField(w.Edit);
        for (QChar ch : keys)
            TypeKey(w.Edit, ch);
        benchmark::DoNotOptimize(w.Edit->text().constData());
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
    const vorq::ScopedRegionalSettings regional(vorq::test::DottedPreset());
    // Both sides type the same text.
    for (const Field& f : kFields) {
        Window<vorq::TVorqCxMaskEdit> ours;
        ours.Edit->Properties()->SetEditMask(QString::fromLatin1(f.ours));
        Window<QLineEdit> peer;
        peer.Edit->setInputMask(QString::fromLatin1(f.peer));
        peer.Edit->setFocus(Qt::TabFocusReason);
        const QString peerText = TypePeer(f, peer);
        ours.Edit->setFocus(Qt::TabFocusReason);
        const QString oursText = TypeOurs(f, ours);
        std::printf("%s: ours \"%s\", peer \"%s\"\n", f.name, qPrintable(oursText), qPrintable(peerText));
    }
    for (const Field& f : kFields) {
        benchmark::RegisterBenchmark((std::string("ours/") + f.name).c_str(),
                                     [&f](benchmark::State& s) { Ours(s, f); });
        benchmark::RegisterBenchmark((std::string("peer/") + f.name).c_str(),
                                     [&f](benchmark::State& s) { Peer(s, f); });
    }
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Field& f : kFields) {
        const double ours = reporter.rates[std::string("ours/") + f.name];
        const double peer = reporter.rates[std::string("peer/") + f.name];
        if (ours > 0 && peer > 0)
            std::printf("FIGURE mask_widget_keystrokes_%s: ours=%.0f peer=%.0f unit=keys/s ratio=%.2f (ours/peer, "
                        "higher is better)\n",
                        f.name, ours, peer, ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}
