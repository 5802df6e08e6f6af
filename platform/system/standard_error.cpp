#include "standard_error.h"

#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vorq {

void ExecWithStandardErrorAside(const char* program, char** argv)
{
    // The standard error comes back when the program cannot be run, to say why.
    const UniqueFd kept(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    const UniqueFd null = OpenFd("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!kept.Valid() || !null.Valid() || ::dup2(null.Get(), STDERR_FILENO) < 0)
        return;
    argv[0] = const_cast<char*>(program);
    ::execv(program, argv);
    const int error = errno;
    (void)::dup2(kept.Get(), STDERR_FILENO);
    errno = error;
}

} // namespace vorq
