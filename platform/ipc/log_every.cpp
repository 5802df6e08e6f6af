/*
 * Rate-limits log lines per (user, kind) key: the first event of a key is written at once, and
 * later ones within a second are only counted, keeping the latest line. A background writer thread
 * sleeps until the earliest held-back key is due, then writes each due line once with its count.
 * Note and the writer share FKinds under FMutex. Every line callback runs outside the lock. The
 * destructor flushes whatever is still held.
 */
#include "log_every.h"

namespace vorq {

namespace {

constexpr std::chrono::seconds Interval(1);

} // namespace

TLogEvery::TLogEvery() : FWriter([this] { WriteHeldBack(); }) {}

TLogEvery::~TLogEvery()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FWriter.join();
    TDue due;
    {
        std::lock_guard lock(FMutex);
        // Passing everything=true flushes every pending count regardless of its interval, so no
        // counted event is lost at shutdown.
        due = TakeDue(TClock::now(), true);
    }
    Write(due);
}

void TLogEvery::Note(std::uint64_t user, int kind, TLine line)
{
    TDue due;
    {
        std::lock_guard lock(FMutex);
        const auto now = TClock::now();
        const auto [it, fresh] = FKinds.try_emplace({user, kind});
        TKind& entry = it->second;
        ++entry.Pending;
        // For a burst of 40 on one key, the first call writes count 1 and the next 39 are held.
        // The writer later reports 39, for a total of 40.
        if (fresh || now - entry.Last >= Interval) {
            entry.Last = now;
            due.emplace_back(std::move(line), std::exchange(entry.Pending, 0));
            entry.Line = nullptr;
        } else {
            // Only the first held event creates a new deadline. Later ones keep the same Last, so
            // NextDue is unchanged and the writer needs no wake.
            const bool first = entry.Pending == 1;
            entry.Line = std::move(line);
            if (first)
                FWake.notify_one(); // a new deadline for the writer
        }
    }
    Write(due);
}

TLogEvery::TDue TLogEvery::TakeDue(TClock::time_point now, bool everything)
{
    TDue due;
    for (auto it = FKinds.begin(); it != FKinds.end();) {
        TKind& entry = it->second;
        const bool over = now - entry.Last >= Interval;
        if (entry.Pending > 0 && (over || everything)) {
            entry.Last = now;
            due.emplace_back(std::move(entry.Line), std::exchange(entry.Pending, 0));
            entry.Line = nullptr;
            ++it;
        } else if (entry.Pending == 0 && over) {
            // Dropping keys idle past the interval keeps the map from growing. A later event on
            // that key counts as fresh.
            it = FKinds.erase(it); // its next event is written at once all the same
        } else {
            ++it;
        }
    }
    return due;
}

TLogEvery::TClock::time_point TLogEvery::NextDue() const
{
    auto next = TClock::time_point::max();
    for (const auto& [key, entry] : FKinds)
        if (entry.Pending > 0)
            next = std::min(next, entry.Last + Interval);
    return next;
}

void TLogEvery::Write(TDue& due)
{
    for (auto& [line, count] : due)
        if (line)
            line(count);
}

void TLogEvery::WriteHeldBack()
{
    std::unique_lock lock(FMutex);
    while (!FStopping) {
        const auto next = NextDue();
        if (next == TClock::time_point::max())
            FWake.wait(lock);
        else
            FWake.wait_until(lock, next);
        if (FStopping)
            return;
        TDue due = TakeDue(TClock::now(), false);
        // Unlocking lets a slow line callback run without blocking Note.
        lock.unlock();
        Write(due);
        lock.lock();
    }
}

} // namespace vorq
