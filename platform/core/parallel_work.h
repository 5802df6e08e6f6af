#pragma once
// Independent pieces of work spread over a few threads.

#include <cstddef>
#include <functional>

namespace vorq {

// Runs work(i) for every i in [0, count) on up to threads threads, this one
// among them. Every failure is kept and the one of the lowest i raised once
// all have ended; with stopOnFailure, work not yet begun is skipped after a
// failure. When no thread can be started this one does all the work.
void RunInParallel(std::size_t count, int threads, bool stopOnFailure, const std::function<void(std::size_t)>& work);

} // namespace vorq
