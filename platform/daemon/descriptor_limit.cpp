/*
 * Lifts the soft open-descriptor limit to the hard one, calling setrlimit only when the two
 * differ, and returns the result.
 */
#include "descriptor_limit.h"

#include <sys/resource.h>

namespace vorq {

long RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return -1;
    }
    return static_cast<long>(limit.rlim_cur);
}

} // namespace vorq
