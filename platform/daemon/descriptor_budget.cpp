/*
 * Counts descriptors kept open against a cap recomputed from the soft RLIMIT_NOFILE on each take;
 * TBudgetSlot::Take reserves one, and the slot gives it back when destroyed or overwritten by a
 * move.
 */
#include "descriptor_budget.h"

#include <sys/resource.h>

namespace vorq {

TDescriptorBudget& TDescriptorBudget::Shared()
{
    static TDescriptorBudget budget;
    return budget;
}

std::size_t TDescriptorBudget::Capacity()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const std::size_t room = ConnectionRoom + StepRoom;
    // An unlimited soft limit is taken as 1048576; a soft limit of 16384 gives 16384 - 768 =
    // 15616, and one of 768 or less gives 0.
    const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_cur;
    return soft > room ? std::size_t(soft) - room : 0;
}

bool TDescriptorBudget::TryTake()
{
    const std::size_t capacity = Capacity();
    std::size_t taken = FTaken.load();
    do {
        if (taken >= capacity)
            return false;
    } while (!FTaken.compare_exchange_weak(taken, taken + 1));
    return true;
}

void TDescriptorBudget::Give()
{
    FTaken.fetch_sub(1);
}

TBudgetSlot TBudgetSlot::Take(TDescriptorBudget& budget)
{
    return budget.TryTake() ? TBudgetSlot(&budget) : TBudgetSlot();
}

TBudgetSlot& TBudgetSlot::operator=(TBudgetSlot&& other) noexcept
{
    if (this != &other) {
        if (FBudget)
            FBudget->Give();
        FBudget = other.FBudget;
        other.FBudget = nullptr;
    }
    return *this;
}

TBudgetSlot::~TBudgetSlot()
{
    if (FBudget)
        FBudget->Give();
}

} // namespace vorq
