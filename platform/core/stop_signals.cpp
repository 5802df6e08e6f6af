#include "stop_signals.h"

#include "vorq_error.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorq {

namespace {
// The write end for the handler, which may use nothing but a plain number;
// the descriptor itself is held by the live TStopSignals.
volatile sig_atomic_t gSignalWriteFd = -1;

extern "C" void StopSignalHandler(int signo)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (const int fd = gSignalWriteFd; fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void SetHandlers(const sigset_t& caught, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo = 1; signo < NSIG; ++signo)
        if (sigismember(&caught, signo) == 1)
            ::sigaction(signo, &action, nullptr);
}
} // namespace

TStopSignals::TStopSignals(std::initializer_list<int> caught)
{
    if (gSignalWriteFd >= 0)
        throw EVorqError(QStringLiteral("Obsługa sygnałów jest już założona"));
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        throw EVorqError(QStringLiteral("Nie można założyć obsługi sygnałów"));
    FReadEnd.Reset(pair[0]);
    FWriteEnd.Reset(pair[1]);
    gSignalWriteFd = FWriteEnd.Get();
    sigemptyset(&FCaught);
    for (const int signo : caught)
        sigaddset(&FCaught, signo);
    SetHandlers(FCaught, StopSignalHandler);
}

TStopSignals::~TStopSignals()
{
    // A signal that came while blocked reaches the handler, not the default
    // action: the stop it asks for is under way.
    if (FBlocked)
        pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
    SetHandlers(FCaught, SIG_DFL);
    gSignalWriteFd = -1; // the handlers are gone; the pair closes with its holders
}

void TStopSignals::BlockOutsideWait()
{
    if (FBlocked)
        return;
    pthread_sigmask(SIG_BLOCK, &FCaught, &FOldMask);
    FBlocked = true;
}

int TStopSignals::Wait()
{
    sigset_t waitMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
    for (int signo = 1; signo < NSIG; ++signo)
        if (sigismember(&FCaught, signo) == 1)
            sigdelset(&waitMask, signo);
    for (;;) {
        if (const int signo = Take())
            return signo;
        pollfd ready{FReadEnd.Get(), POLLIN, 0};
        // The signals are let through only while waiting here.
        ::ppoll(&ready, 1, nullptr, &waitMask);
    }
}

int TStopSignals::Take()
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = ::read(FReadEnd.Get(), &byte, 1);
        if (got == 1)
            return byte;
        if (got < 0 && errno == EINTR)
            continue;
        return 0;
    }
}

int TStopSignals::ReadyDescriptor() const
{
    return FReadEnd.Get();
}

TQuitOnSignals::TQuitOnSignals(QObject* parent) : TQuitOnSignals([] { QCoreApplication::quit(); }, parent) {}

TQuitOnSignals::TQuitOnSignals(TOnSignal onSignal, QObject* parent)
    : QObject(parent), FSignals({SIGTERM, SIGINT}), FOnSignal(std::move(onSignal))
{
    FNotifier = std::make_unique<QSocketNotifier>(FSignals.ReadyDescriptor(), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TQuitOnSignals::Drain);
}

TQuitOnSignals::~TQuitOnSignals()
{
    FNotifier.reset();
}

void TQuitOnSignals::Drain()
{
    bool arrived = false;
    while (FSignals.Take() != 0)
        arrived = true;
    if (arrived && FOnSignal)
        FOnSignal();
}

} // namespace vorq
