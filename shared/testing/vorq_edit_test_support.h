#pragma once
// Helpers for editor tests: a beep counter, a recorder of validation
// messages, and a window that holds an editor beside a second focusable widget.

#include "vorq_custom_edit.h"

#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace vorq::test {

class BeepCounter {
public:
    BeepCounter() : FPrevious(SetVorqBeepHook([this] { ++Count; })) {}
    ~BeepCounter() { SetVorqBeepHook(FPrevious); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int Count = 0;

private:
    TVorqBeepHook FPrevious;
};

class ErrorRecorder {
public:
    ErrorRecorder() : FPrevious(SetVorqEditErrorHook([this](QWidget*, const QString& m) { Messages << m; })) {}
    ~ErrorRecorder() { SetVorqEditErrorHook(FPrevious); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;
    QStringList Messages;

private:
    TVorqEditErrorHook FPrevious;
};

// A shown, active window with the editor and a second line edit to move the
// focus to.
template <class TEdit> class EditWindow {
public:
    EditWindow() : Window(std::make_unique<QWidget>())
    {
        auto* layout = new QVBoxLayout(Window.get());
        Edit = new TEdit(Window.get());
        Other = new QLineEdit(Window.get());
        layout->addWidget(Edit);
        layout->addWidget(Other);
        Window->show();
        Window->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(Window.get());
        Edit->setFocus(Qt::TabFocusReason);
    }
    QWidget* Inner() const { return Edit->focusProxy(); }

    std::unique_ptr<QWidget> Window;
    TEdit* Edit = nullptr;
    QLineEdit* Other = nullptr;
};

} // namespace vorq::test
