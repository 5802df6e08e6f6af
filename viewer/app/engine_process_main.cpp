// Started by the browser engine in place of its own process program: the
// engine's processes (pages, the zygote the pages come from) write to
// /dev/null, while the viewer keeps its standard error.
#include "standard_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int, char** argv)
{
    vorq::ExecWithStandardErrorAside(VORQ_ENGINE_PROCESS, argv);
    std::fprintf(stderr, "ordaview-engine-process: cannot run %s: %s\n", VORQ_ENGINE_PROCESS, std::strerror(errno));
    return 127;
}
