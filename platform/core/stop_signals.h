#pragma once
// Stop signals as bytes on a descriptor: a handler writes the number of each
// caught signal to a socket pair, which a program either waits on (the
// service) or watches from its event loop (the windowed programs). One set of
// stop signals lives in a process at a time.

#include "unique_fd.h"

#include <QObject>

#include <functional>
#include <initializer_list>
#include <memory>

#include <csignal>

class QSocketNotifier;

namespace vorq {

class TStopSignals {
public:
    // Catches the given signals; raises "Obsługa sygnałów jest już założona"
    // while another set is alive and "Nie można założyć obsługi sygnałów" when
    // the socket pair cannot be made. The handlers go back to the default with
    // the object.
    explicit TStopSignals(std::initializer_list<int> caught = {SIGTERM, SIGINT, SIGHUP});
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Keeps the signals blocked in the calling thread and in every thread it
    // starts later, so only Wait takes them and no other thread's system call
    // is interrupted. The old mask comes back with the object.
    void BlockOutsideWait();
    // Blocks until a signal arrives; its number.
    int Wait();
    // The number of a signal that arrived since the last call, 0 when none
    // did; never blocks.
    int Take();
    // Readable when a signal has arrived.
    int ReadyDescriptor() const;

private:
    UniqueFd FReadEnd, FWriteEnd; // the pair the handler writes to
    sigset_t FCaught{};
    sigset_t FOldMask{};
    bool FBlocked = false;
};

// Ends the event loop on SIGTERM and SIGINT, so that the browser engine writes
// the session's cookies before the process ends.
class TQuitOnSignals : public QObject {
    Q_OBJECT

public:
    // What a signal does; by default it quits the application's main loop.
    using TOnSignal = std::function<void()>;

    explicit TQuitOnSignals(QObject* parent = nullptr);
    explicit TQuitOnSignals(TOnSignal onSignal, QObject* parent = nullptr);
    ~TQuitOnSignals() override;

private:
    void Drain();
    TStopSignals FSignals;
    std::unique_ptr<QSocketNotifier> FNotifier;
    TOnSignal FOnSignal;
};

} // namespace vorq
