/*
 * Tests TWorkOnThread: its work runs beside the caller, Wait rethrows the work's exception once
 * and then returns quietly, and the destructor blocks until the work has finished.
 */
#include "parallel_work.h"
#include "vorq_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vorq {
namespace {

TEST(WorkOnThread, RunsBesideTheCallerAndWaitRaisesItsFailure)
{
    // The work waits for the caller, so it cannot have run on the caller's thread.
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    TWorkOnThread work([started] {
        // If the work ran on the caller's thread inside the constructor, set_value would not have
        // happened yet; the wait would time out and throw a different message, which the check
        // below rejects.
        if (started.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            throw EVorqError(QStringLiteral("never released"));
        throw EVorqError(QStringLiteral("Nie można odczytać pliku"));
    });
    go.set_value();
    try {
        work.Wait();
        FAIL() << "the work's failure was not raised";
    } catch (const EVorqError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Nie można odczytać pliku"));
    }
    EXPECT_NO_THROW(work.Wait()); // raised once
}

TEST(WorkOnThread, TheDestructorWaitsForTheWork)
{
    bool done = false;
    {
        TWorkOnThread work([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        });
    }
    EXPECT_TRUE(done);
}

} // namespace
} // namespace vorq
