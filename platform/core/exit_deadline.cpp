#include "exit_deadline.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace vorq {

void ExitProcessAfter(int ms, int code, const char* line)
{
    std::thread([ms, code, line] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (line)
            (void)!::write(STDERR_FILENO, line, std::strlen(line));
        ::_exit(code);
    }).detach();
}

} // namespace vorq
