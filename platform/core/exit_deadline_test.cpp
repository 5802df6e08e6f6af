#include "exit_deadline.h"

#include <gtest/gtest.h>

#include <string>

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
        vorq::ExitProcessAfter(10, 7, "deadline passed\n", pipeEnds[1]);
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
