#pragma once
// Test helper: runs a modal edit dialog while a step acts on it once it is
// active. A check that fails inside the step records itself and closes the
// dialog, and a deadline closes it after a while, so that a test never hangs.

#include "modal_watchdog.h"
#include "vorq_edit_box.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace vorq::test {

// The shown edit dialog among the top-level windows, or nullptr.
inline TVorqCustomEditBox* ShownEditBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<TVorqCustomEditBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

class TEditBoxDriver {
public:
    // box: the dialog to drive; without one, the edit dialog that show() opens.
    explicit TEditBoxDriver(TVorqCustomEditBox* box = nullptr) : FBox(box), FGiven(box != nullptr) {}

    // Returns false after recording the failure and closing the dialog.
    bool Check(bool condition, const QString& what)
    {
        if (!condition) {
            Failures << what;
            ForceClose();
        }
        return condition;
    }
    void ForceClose()
    {
        TVorqCustomEditBox* box = Box();
        if (!box || !box->isVisible())
            return;
        box->SetOptions(box->Options() & ~veditboxNoEscExit);
        box->SetModalResult(mrCancel);
    }
    // show() opens the dialog modally; drive() runs once it is active.
    void Run(const std::function<void(TVorqCustomEditBox*)>& drive, const std::function<void()>& show)
    {
        TDialogWatchdog guard([] { return QTest::currentTestFailed(); }, 20000);
        QTimer starter;
        starter.setInterval(10);
        QObject::connect(&starter, &QTimer::timeout, [&] {
            TVorqCustomEditBox* box = Box();
            if (!box || !box->isVisible())
                return;
            starter.stop();
            box->activateWindow();
            if (!QTest::qWaitForWindowActive(box)) {
                Failures << QStringLiteral("dialog not active");
                ForceClose();
                return;
            }
            drive(box);
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            Failures << QStringLiteral("watchdog");
            ForceClose();
        });
        starter.start();
        deadline.start(15000);
        show();
    }
    QStringList Failures;

private:
    TVorqCustomEditBox* Box() const { return FGiven ? FBox.data() : ShownEditBox(); }

    QPointer<TVorqCustomEditBox> FBox;
    bool FGiven;
};

} // namespace vorq::test
