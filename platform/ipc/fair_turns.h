#pragma once
// Turns at a costly step shared by every connection: a fixed number at once,
// the rest waiting, root's first, then one user after another in turn, so
// that one user's many requests cannot starve the others and the memory of
// the steps running together stays bounded.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace vorq {

class TFairTurns;

// A turn held; given back when it goes. An empty one holds nothing.
class TFairTurn {
public:
    TFairTurn() = default;
    TFairTurn(TFairTurn&& other) noexcept : FTurns(other.FTurns), FBefore(other.FBefore) { other.FTurns = nullptr; }
    TFairTurn& operator=(TFairTurn&& other) noexcept;
    TFairTurn(const TFairTurn&) = delete;
    TFairTurn& operator=(const TFairTurn&) = delete;
    ~TFairTurn();

    // How many turns went to others while this one waited.
    std::uint64_t TurnsBefore() const { return FBefore; }

private:
    friend class TFairTurns;
    TFairTurn(TFairTurns* turns, std::uint64_t before) : FTurns(turns), FBefore(before) {}
    TFairTurns* FTurns = nullptr;
    std::uint64_t FBefore = 0;
};

class TFairTurns {
public:
    explicit TFairTurns(int atOnce);
    TFairTurns(const TFairTurns&) = delete;
    TFairTurns& operator=(const TFairTurns&) = delete;

    // Waits for a turn of user (root before every user); nothing when
    // cancelled() holds before the turn comes. cancelled is asked again after
    // each Wake.
    std::optional<TFairTurn> Take(std::uint64_t user, bool root, const std::function<bool()>& cancelled);
    // Makes waiters ask their cancelled() again.
    void Wake();

private:
    friend class TFairTurn;
    struct TWaiter {
        std::uint64_t Since = 0; // turns given out when it came
        std::uint64_t Before = 0;
        bool Granted = false;
    };
    void Give();
    // Hands free turns to waiters (FMutex held).
    void Grant();

    std::mutex FMutex;
    std::condition_variable FChanged;
    int FFree;
    std::uint64_t FGiven = 0; // turns given out so far
    std::deque<TWaiter*> FRoot;
    std::map<std::uint64_t, std::deque<TWaiter*>> FUsers; // users with waiters
    std::optional<std::uint64_t> FLastUser;               // the user served last
};

} // namespace vorq
