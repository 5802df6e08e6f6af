#include "exit_deadline.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vorq {

void ExitProcessAfter(int ms, int code, const char* line, int descriptor)
{
    // Its own copy: the process ends before anyone could close it.
    const int target = descriptor < 0 ? STDERR_FILENO : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    std::thread([ms, code, line, target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (line)
            (void)!::write(target < 0 ? STDERR_FILENO : target, line, std::strlen(line));
        ::_exit(code);
    }).detach();
}

} // namespace vorq
