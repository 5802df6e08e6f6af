/*
 * Hands out a fixed number of turns, at least one, to threads waiting in Take. Root callers go
 * first in arrival order, then users take turns by ascending id, each user's callers in arrival
 * order. A TFairTurn holds one turn and hands it back through Give when destroyed or assigned
 * over. Grant, run with FMutex held, assigns free turns and wakes the waiters.
 */
#include "fair_turns.h"

#include <algorithm>

namespace vorq {

TFairTurn& TFairTurn::operator=(TFairTurn&& other) noexcept
{
    // The held turn is given back before taking over the other's; nulling other keeps its
    // destructor from giving that turn back a second time.
    if (this != &other) {
        if (FTurns)
            FTurns->Give();
        FTurns = other.FTurns;
        FBefore = other.FBefore;
        other.FTurns = nullptr;
    }
    return *this;
}

TFairTurn::~TFairTurn()
{
    if (FTurns)
        FTurns->Give();
}

TFairTurns::TFairTurns(int atOnce) : FFree(std::max(atOnce, 1)) {}

std::optional<TFairTurn> TFairTurns::Take(std::uint64_t user, bool root, const std::function<bool()>& cancelled)
{
    TWaiter waiter;
    std::unique_lock lock(FMutex);
    // Since counts the turns given before this waiter queued; Grant turns it into Before, e.g.
    // Since 5 granted at FGiven 7 gives Before 2.
    waiter.Since = FGiven;
    (root ? FRoot : FUsers[user]).push_back(&waiter);
    Grant();
    FChanged.wait(lock, [&] { return waiter.Granted || cancelled(); });
    if (waiter.Granted)
        return TFairTurn(this, waiter.Before);
    // A waiter that was not granted is still queued, so it must be removed before its stack object
    // goes away.
    if (root) {
        FRoot.erase(std::find(FRoot.begin(), FRoot.end(), &waiter));
    } else {
        std::deque<TWaiter*>& queue = FUsers[user];
        queue.erase(std::find(queue.begin(), queue.end(), &waiter));
        if (queue.empty())
            FUsers.erase(user);
    }
    return std::nullopt;
}

void TFairTurns::Wake()
{
    std::lock_guard lock(FMutex); // no waiter misses it between its check and its wait
    FChanged.notify_all();
}

void TFairTurns::Give()
{
    std::lock_guard lock(FMutex);
    ++FFree;
    Grant();
}

void TFairTurns::Grant()
{
    bool granted = false;
    while (FFree > 0) {
        TWaiter* next = nullptr;
        if (!FRoot.empty()) {
            next = FRoot.front();
            FRoot.pop_front();
        } else if (!FUsers.empty()) {
            // Round robin over user ids: with users 3, 7 and 9 waiting and 7 served last, 9 is
            // next, then the search wraps to 3.
            auto user = FLastUser ? FUsers.upper_bound(*FLastUser) : FUsers.begin();
            if (user == FUsers.end())
                user = FUsers.begin();
            next = user->second.front();
            user->second.pop_front();
            FLastUser = user->first;
            if (user->second.empty())
                FUsers.erase(user);
        } else {
            break;
        }
        next->Before = FGiven - next->Since;
        next->Granted = true;
        ++FGiven;
        --FFree;
        granted = true;
    }
    if (granted)
        FChanged.notify_all();
}

} // namespace vorq
