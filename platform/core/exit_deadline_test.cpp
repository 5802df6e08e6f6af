#include "exit_deadline.h"
#include "other_user.h"

#include <gtest/gtest.h>

#include <string>

#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ExitDeadline, TheLineGoesToACopyOfTheDescriptorGivenAndTheProcessEndsWithTheCode)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (!vorq::ExitProcessAfter(10, 7, "deadline passed\n", pipeEnds[1]))
            ::_exit(1);
        ::close(pipeEnds[1]); // the caller's own goes; the deadline keeps its copy
        ::pause();
        ::_exit(1);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[64];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(said, "deadline passed\n");
}

// No thread can start for a user at the process limit (root is not held by it): the call says so
// instead of ending the process by an escaped exception.
TEST(ExitDeadline, AThreadThatCannotStartIsReported)
{
    const auto body = [] {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            return 3;
        errno = 0;
        const bool armed = vorq::ExitProcessAfter(10, 7, nullptr);
        return !armed && errno == EAGAIN ? 0 : 2;
    };
    const int code = ::geteuid() == 0 ? vorq::test::RunAsUser(vorq::test::kFirstMember, vorq::test::kShopGroup, body)
                                      : vorq::test::WaitForUser([&] {
                                            const pid_t pid = ::fork();
                                            if (pid == 0)
                                                ::_exit(body());
                                            return pid;
                                        }());
    EXPECT_EQ(code, 0);
}
