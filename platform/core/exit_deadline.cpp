/*
 * Starts a detached thread that sleeps, writes the optional line to its own copy of the
 * descriptor, then calls _exit. If the thread cannot start, the copy is closed and the exception's
 * error code is moved into errno.
 */
#include "exit_deadline.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vorq {

bool ExitProcessAfter(int ms, int code, const char* line, int descriptor)
{
    // Its own copy: the process ends before anyone could close it.
    const int target = descriptor < 0 ? STDERR_FILENO : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    try {
        std::thread([ms, code, line, target] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (line)
                (void)!::write(target < 0 ? STDERR_FILENO : target, line, std::strlen(line));
            ::_exit(code);
        }).detach();
    } catch (const std::system_error& error) {
        // Only a duplicate (3 or above) is closed; the standard error and a failed dup (-1) are
        // left alone.
        if (target > STDERR_FILENO)
            ::close(target);
        errno = error.code().value();
        return false;
    }
    return true;
}

} // namespace vorq
