#include "stop_signals.h"

#include "vorq_error.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace vorq {
namespace {

TEST(StopSignalsTest, TermAndIntQuitTheEventLoop)
{
    int argc = 1;
    char name[] = "stop_signals_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    for (const int signo : {SIGTERM, SIGINT}) {
        TQuitOnSignals quit;
        EXPECT_THROW(TQuitOnSignals second, EVorqError);
        QTimer::singleShot(0, [signo] { ::raise(signo); });
        QTimer bound; // ends a loop the signal failed to end
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(5000);
        EXPECT_EQ(app.exec(), 0) << signo;
    }
    // Gone with its object: the next one may be made.
    EXPECT_NO_THROW(TQuitOnSignals again);
}

TEST(StopSignalsTest, WaitTakesEachSignalBlockedElsewhere)
{
    TStopSignals stop;
    stop.BlockOutsideWait();
    EXPECT_EQ(stop.Take(), 0);
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        // Sent to the process while no thread takes it: it waits pending.
        ::kill(::getpid(), signo);
        EXPECT_EQ(stop.Wait(), signo);
    }
    // A signal that arrives while Wait blocks, sent from another thread.
    std::thread sender([] { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(stop.Wait(), SIGTERM);
    sender.join();
    EXPECT_EQ(stop.Take(), 0);
}

} // namespace
} // namespace vorq
