/*
 * Tests process listing and guarded killing on real processes. The children run from a copied
 * sleep binary, which gives them an image name and path of their own. Listing, image checks and
 * kills can then be told apart from any other sleep on the machine.
 */
#include "process_list.h"

#include "test_children.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorq {
namespace {

const QString Sleep = QStringLiteral("/bin/sleep");

bool Listed(qint64 pid, const QString& exeName)
{
    const auto list = ListProcesses();
    return std::any_of(list.begin(), list.end(),
                       [&](const ProcessEntry& e) { return e.Pid == pid && e.ExeName == exeName; });
}

TEST(ProcessListTest, ListInIdOrderWithOwnProcess)
{
    const auto list = ListProcesses();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const ProcessEntry& a, const ProcessEntry& b) { return a.Pid < b.Pid; }));
    // The test's own process must appear with the file name of its executable.
    EXPECT_TRUE(Listed(CurrentProcessId(), QFileInfo(CurrentExecutablePath()).fileName()));
    EXPECT_TRUE(QFileInfo(CurrentExecutablePath()).isAbsolute());
}

TEST(ProcessListTest, ChildrenFromACopiedProgram)
{
    test::ChildProcesses children;
    const QString copy = children.CopyProgram(Sleep, QStringLiteral("vorq-test-sleep"));
    ASSERT_FALSE(copy.isEmpty());
    const qint64 pid = children.Start(copy, {QStringLiteral("60")});
    ASSERT_GT(pid, 0);

    EXPECT_TRUE(Listed(pid, QStringLiteral("vorq-test-sleep")));
    EXPECT_EQ(ReadProcessImagePath(pid), copy);

    // A different expected image refuses the kill and leaves the child running.
    EXPECT_FALSE(TerminateOwnProcess(pid, Sleep)); // another image
    EXPECT_TRUE(children.Running(pid));
    EXPECT_TRUE(TerminateOwnProcess(pid, copy));
    EXPECT_TRUE(children.Ended(pid));
    // Once the child has ended, its id no longer names it, so a second kill is refused.
    EXPECT_FALSE(TerminateOwnProcess(pid));
}

TEST(ProcessListTest, UnreadableAndMissingProcesses)
{
    int error = 0;
    // Within INT_MAX but not a running process, so readlink fails and sets the error.
    EXPECT_EQ(ReadProcessImagePath(0x7FFFFFF0, &error), QString());
    EXPECT_NE(error, 0);
    EXPECT_FALSE(SystemErrorText(error).isEmpty());
    // Negative ids are refused before /proc is read.
    EXPECT_EQ(ReadProcessImagePath(-5, &error), QString());
    EXPECT_FALSE(TerminateOwnProcess(0x7FFFFFF0));
    EXPECT_FALSE(TerminateOwnProcess(0));
}

TEST(ProcessListTest, OtherUsersProcessesAreLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of another user";
    test::ChildProcesses children;
    const QString copy = children.CopyProgram(Sleep, QStringLiteral("vorq-test-other"));
    // Others get read and execute rights on the folder so a child running as another user can exec
    // the copy.
    ASSERT_TRUE(QFile::setPermissions(
        children.Folder(), QFile::permissions(children.Folder()) | QFileDevice::ExeOther | QFileDevice::ReadOther));
    // Started under a different user id, passed as the third argument.
    const qint64 pid = children.Start(copy, {QStringLiteral("60")}, 65534);
    ASSERT_GT(pid, 0);
    // Polls for up to 50 × 20 ms, one second in all.
    for (int i = 0; i < 50 && ReadProcessImagePath(pid) != copy; ++i)
        ::usleep(20000); // until the child has exec'd the copy
    EXPECT_EQ(ReadProcessImagePath(pid), copy);
    // Even with the matching image path, a process of another user is refused.
    EXPECT_FALSE(TerminateOwnProcess(pid));
    EXPECT_FALSE(TerminateOwnProcess(pid, copy));
    EXPECT_TRUE(children.Running(pid));
}

} // namespace
} // namespace vorq
