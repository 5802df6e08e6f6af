#pragma once
// Turns SIGTERM and SIGINT into a clean quit of the event loop, so that the
// browser engine writes the session's cookies before the process ends.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vorq {

class TQuitOnSignals : public QObject {
public:
    // What a signal does; by default it quits the application's main loop.
    using TOnSignal = std::function<void()>;

    explicit TQuitOnSignals(QObject* parent = nullptr);
    explicit TQuitOnSignals(TOnSignal onSignal, QObject* parent = nullptr);
    ~TQuitOnSignals() override;

    TQuitOnSignals(const TQuitOnSignals&) = delete;
    TQuitOnSignals& operator=(const TQuitOnSignals&) = delete;

private:
    void Drain();
    std::unique_ptr<QSocketNotifier> FNotifier;
    TOnSignal FOnSignal;
};

// True when the process runs with the rights of root.
bool RunningAsRoot();

} // namespace vorq
