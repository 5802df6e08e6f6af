#pragma once
// Independent pieces of work spread over a few threads.

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace vorq {

// Runs work(i) for every i in [0, count) on up to threads threads, this one
// among them. Every failure is kept and the one of the lowest i raised once
// all have ended; with stopOnFailure, work not yet begun is skipped after a
// failure. When no thread can be started this one does all the work.
void RunInParallel(std::size_t count, int threads, bool stopOnFailure, const std::function<void(std::size_t)>& work);

// Work run on a thread of its own while the caller goes on. Wait() blocks
// until it has ended and raises what it raised; the destructor waits too (and
// drops the failure), so the work never outlives what it refers to. The
// constructor raises std::system_error when no thread can be started.
class TWorkOnThread {
public:
    explicit TWorkOnThread(std::function<void()> work);
    ~TWorkOnThread();
    TWorkOnThread(const TWorkOnThread&) = delete;
    TWorkOnThread& operator=(const TWorkOnThread&) = delete;

    void Wait();

private:
    std::exception_ptr FFailure;
    std::thread FThread;
};

} // namespace vorq
