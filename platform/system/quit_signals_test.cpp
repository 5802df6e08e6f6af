#include "quit_signals.h"

#include "vorq_error.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace vorq {
namespace {

TEST(QuitSignalsTest, TermAndIntQuitTheEventLoop)
{
    int argc = 1;
    char name[] = "quit_signals_test";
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

} // namespace
} // namespace vorq
