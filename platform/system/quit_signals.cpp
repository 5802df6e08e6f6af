/*
 * Turns SIGTERM and SIGINT into a call on the event loop through a global socket pair. The handler
 * writes one byte into one end. A QSocketNotifier on the other end wakes Drain, which empties it
 * and runs the callback. Because the pair is global, only one TQuitOnSignals may exist at a time.
 * The destructor restores default handling before closing the pair and marking it free with -1.
 */
#include "quit_signals.h"

#include "vorq_error.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorq {

namespace {
int gSignalPipe[2] = {-1, -1};

// Only write is called here, which is allowed inside a signal handler; a failed or full write is
// ignored because one pending byte already wakes Drain.
extern "C" void QuitSignalHandler(int signo)
{
    const char byte = static_cast<char>(signo);
    if (gSignalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    }
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
} // namespace

TQuitOnSignals::TQuitOnSignals(QObject* parent) : TQuitOnSignals([] { QCoreApplication::quit(); }, parent) {}

TQuitOnSignals::TQuitOnSignals(TOnSignal onSignal, QObject* parent) : QObject(parent), FOnSignal(std::move(onSignal))
{
    if (gSignalPipe[0] >= 0)
        throw EVorqError(QStringLiteral("Obsługa sygnałów jest już założona"));
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0)
        throw EVorqError(QStringLiteral("Nie można założyć obsługi sygnałów"));
    FNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TQuitOnSignals::Drain);
    SetHandler(QuitSignalHandler);
}

TQuitOnSignals::~TQuitOnSignals()
{
    SetHandler(SIG_DFL);
    FNotifier.reset();
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
}

void TQuitOnSignals::Drain()
{
    char buffer[16];
    // Reads the non-blocking end until it is empty, so several signals before one wake-up give a
    // single callback.
    while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (FOnSignal)
        FOnSignal();
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace vorq
