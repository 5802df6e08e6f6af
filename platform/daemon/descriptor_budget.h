#pragma once
// The folder descriptors a root daemon's installs keep open between their
// steps, one budget for every install of the process: the current soft
// RLIMIT_NOFILE less the room kept for the socket server's connections and
// for the descriptors each step opens and closes. What the budget cannot
// hold is opened for each step instead, so an install never waits for it.

#include <atomic>
#include <cstddef>

namespace vorq {

class TDescriptorBudget {
public:
    // Room left beside the budget: the connections the server accepts at
    // most, and the steps' own descriptors (copies, removals, walks).
    static constexpr std::size_t ConnectionRoom = 512;
    static constexpr std::size_t StepRoom = 256;

    // The process's budget.
    static TDescriptorBudget& Shared();

    // One descriptor more to keep; false when the budget is spent.
    bool TryTake();
    void Give();
    // What the current soft limit allows in all.
    static std::size_t Capacity();
    std::size_t Taken() const { return FTaken.load(); }

private:
    std::atomic<std::size_t> FTaken{0};
};

// One descriptor of the budget, given back when the holder goes.
class TBudgetSlot {
public:
    TBudgetSlot() = default;
    static TBudgetSlot Take(TDescriptorBudget& budget);
    TBudgetSlot(TBudgetSlot&& other) noexcept : FBudget(other.FBudget) { other.FBudget = nullptr; }
    TBudgetSlot& operator=(TBudgetSlot&& other) noexcept;
    ~TBudgetSlot();
    TBudgetSlot(const TBudgetSlot&) = delete;
    TBudgetSlot& operator=(const TBudgetSlot&) = delete;
    bool Held() const { return FBudget != nullptr; }

private:
    explicit TBudgetSlot(TDescriptorBudget* budget) : FBudget(budget) {}
    TDescriptorBudget* FBudget = nullptr;
};

} // namespace vorq
