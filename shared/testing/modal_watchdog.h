#pragma once
// Test helper: ends every modal loop as soon as a check inside it has failed,
// or after a time at the latest, so that such a test fails at once instead of
// hanging until the test runner's time-out.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vorq::test {

class TDialogWatchdog {
public:
    // failed: whether the running test has failed (QTest::currentTestFailed,
    // ::testing::Test::HasFailure). Dialogs end with EndedResult.
    static constexpr int EndedResult = -7;

    explicit TDialogWatchdog(std::function<bool()> failed, int ms = 20000) : FFailed(std::move(failed))
    {
        FPoll.setInterval(20);
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            if (FFailed && FFailed())
                EndModalLoops("a check failed inside a modal loop");
        });
        FPoll.start();
        FDeadline.setSingleShot(true);
        QObject::connect(&FDeadline, &QTimer::timeout, [this] { EndModalLoops("a modal loop ran out of time"); });
        FDeadline.start(ms);
    }
    TDialogWatchdog(const TDialogWatchdog&) = delete;
    TDialogWatchdog& operator=(const TDialogWatchdog&) = delete;

    // True once the watchdog had to end a loop.
    bool Fired() const { return FFired; }

private:
    void EndModalLoops(const char* why)
    {
        // Bounded: each step closes the innermost modal window.
        for (int i = 0; i < 16; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            if (!FFired)
                qWarning("watchdog: %s", why);
            FFired = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(EndedResult);
            else
                modal->close();
            if (QApplication::activeModalWidget() == modal)
                break; // it refused to close; its own loop decides
        }
    }

    std::function<bool()> FFailed;
    QTimer FPoll;
    QTimer FDeadline;
    bool FFired = false;
};

} // namespace vorq::test
