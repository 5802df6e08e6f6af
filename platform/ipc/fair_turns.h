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
    TFairTurn(TFairTurn&& other) noexcept : FTurns(other.FTurns) { other.FTurns = nullptr; }
    TFairTurn& operator=(TFairTurn&& other) noexcept;
    TFairTurn(const TFairTurn&) = delete;
    TFairTurn& operator=(const TFairTurn&) = delete;
    ~TFairTurn();

private:
    friend class TFairTurns;
    explicit TFairTurn(TFairTurns* turns) : FTurns(turns) {}
    TFairTurns* FTurns = nullptr;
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
        bool Granted = false;
    };
    void Give();
    // Hands free turns to waiters (FMutex held).
    void Grant();

    std::mutex FMutex;
    std::condition_variable FChanged;
    int FFree;
    std::deque<TWaiter*> FRoot;
    std::map<std::uint64_t, std::deque<TWaiter*>> FUsers; // users with waiters
    std::optional<std::uint64_t> FLastUser;               // the user served last
};

} // namespace vorq
