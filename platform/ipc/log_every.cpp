#include "log_every.h"

namespace vorq {

int TLogEvery::Note()
{
    ++FPending;
    const auto now = std::chrono::steady_clock::now();
    if (FAny && now - FLast < std::chrono::seconds(1))
        return 0;
    FAny = true;
    FLast = now;
    return std::exchange(FPending, 0);
}

int TLogEveryPerUser::Note(std::uint64_t user, int kind)
{
    std::lock_guard lock(FMutex);
    return FLines[{user, kind}].Note();
}

} // namespace vorq
