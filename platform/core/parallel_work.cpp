/*
 * Runs numbered work items on helper threads that claim indices from a shared counter, with the
 * caller working too, and rethrows a failure after all are joined. TWorkOnThread runs one job on
 * its own thread and hands its exception to Wait.
 */
#include "parallel_work.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vorq {

Q_LOGGING_CATEGORY(lcParallelWork, "vorq.parallel")

void RunInParallel(std::size_t count, int threads, bool stopOnFailure, const std::function<void(std::size_t)>& work)
{
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto run = [&] {
        // Each index is claimed once by the post-increment; with stopOnFailure, a claimed item is
        // skipped after any failure.
        for (std::size_t i; (i = next++) < count;) {
            if (stopOnFailure && failed)
                return;
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
                failed = true;
            }
        }
    };
    // Helpers beside the caller: count 10 and threads 4 give 3, threads 0 counts as 1 and gives
    // none, and count 0 gives none.
    const std::size_t helpers = std::min<std::size_t>(count, std::size_t(std::max(threads, 1))) - (count > 0);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t)
            pool.emplace_back(run);
    } catch (const std::system_error& error) {
        // fewer helpers then; this thread works through the rest
        qCWarning(lcParallelWork) << "started" << pool.size() << "of" << helpers << "helper threads:" << error.what()
                                  << "(errno" << error.code().value() << ")";
    }
    run();
    for (std::thread& thread : pool)
        thread.join();
    // The failure with the lowest index is rethrown; later ones are dropped.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

TWorkOnThread::TWorkOnThread(std::function<void()> work)
    : FThread([this, work = std::move(work)] {
          try {
              work();
          } catch (...) {
              FFailure = std::current_exception();
          }
      })
{}

TWorkOnThread::~TWorkOnThread()
{
    if (FThread.joinable())
        FThread.join();
}

void TWorkOnThread::Wait()
{
    if (FThread.joinable())
        FThread.join();
    // exchange clears the failure, so a second Wait rethrows nothing.
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
}

} // namespace vorq
