// Test helper: "sleep" waits to be ended; "kill" waits for a line on its
// input, then ends every process of its own image, itself included, and exits
// 3 if it survives.
#include "process_list.h"
#include "viewer_tools.h"

#include <QString>

#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "sleep") == 0) {
        ::sleep(60);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "kill") == 0) {
        char line[16];
        if (::read(0, line, sizeof line) <= 0)
            return 4;
        vorq::KillProcessByName(vorq::CurrentExecutablePath());
        return 3;
    }
    return 2;
}
