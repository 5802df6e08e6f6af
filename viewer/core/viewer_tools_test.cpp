/*
 * Tests the tool routines against real child processes started by the test helper. It covers the
 * build version, the image paths of this process and of an id with no process, killing by path and
 * by bare name, the id-order walk that ends at the caller, and starting a program without a shell.
 * Copies of the sleep program under distinct names give processes that only these tests match.
 */
#include "viewer_tools.h"

#include "process_list.h"
#include "test_children.h"
#include "vorq_error.h"
#include "vorq_version.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace vorq {
namespace {

// Source of the copies; it just waits for the given number of seconds.
const QString Sleep = QStringLiteral("/bin/sleep");

TEST(ViewerToolsTest, VersionFromTheBuild)
{
    TVorqExeVersion version;
    GetExeVersion(version);
    EXPECT_EQ(version.Major, VORQ_VERSION_MAJOR);
    EXPECT_EQ(version.Minor, VORQ_VERSION_MINOR);
    EXPECT_EQ(version.Release, VORQ_VERSION_PATCH);
    EXPECT_EQ(version.Build, VORQ_VERSION_TWEAK);
}

TEST(ViewerToolsTest, ImagePath)
{
    EXPECT_EQ(GetProcessImagePath(CurrentProcessId()), CurrentExecutablePath());
    // An id assumed to belong to no process: empty path, a throw when raising is asked for, and no
    // termination.
    EXPECT_TRUE(GetProcessImagePath(0x7FFFFFF0).isEmpty());
    EXPECT_THROW(GetProcessImagePath(0x7FFFFFF0, true), EVorqError);
    EXPECT_FALSE(TerminateProcessById(0x7FFFFFF0));
}

TEST(ViewerToolsTest, KillByPathEndsOnlyThatImage)
{
    test::ChildProcesses children;
    const QString copy = children.CopyProgram(Sleep, QStringLiteral("ordaview-test"));
    ASSERT_FALSE(copy.isEmpty());
    const qint64 a = children.Start(copy, {QStringLiteral("60")});
    const qint64 b = children.Start(copy, {QStringLiteral("60")});
    const qint64 other = children.Start(Sleep, {QStringLiteral("60")});
    ASSERT_TRUE(a > 0 && b > 0 && other > 0);

    // Path matching is exact and case-sensitive, so an upper-cased path or file name matches
    // nothing.
    EXPECT_FALSE(KillProcessByName(copy.toUpper()));
    EXPECT_FALSE(KillProcessByName(children.Folder() + QStringLiteral("/ORDAVIEW-TEST")));
    EXPECT_TRUE(children.Running(a));

    // Both processes of the copy end and true is reported; the process running the original image
    // is left alone.
    EXPECT_TRUE(KillProcessByName(copy));
    EXPECT_TRUE(children.Ended(a));
    EXPECT_TRUE(children.Ended(b));
    EXPECT_TRUE(children.Running(other));
    EXPECT_FALSE(KillProcessByName(copy)); // nothing left to match
}

TEST(ViewerToolsTest, KillByBareNameIsExactAndCaseSensitive)
{
    test::ChildProcesses children;
    // The current process id makes the name distinct across concurrent runs.
    const QString name = QStringLiteral("vorq-viewer-sleep-%1").arg(CurrentProcessId());
    const QString copy = children.CopyProgram(Sleep, name);
    // A name one character longer checks that matching is not by prefix.
    const QString longer = children.CopyProgram(Sleep, name + QStringLiteral("x"));
    const qint64 a = children.Start(copy, {QStringLiteral("60")});
    const qint64 b = children.Start(longer, {QStringLiteral("60")});
    ASSERT_TRUE(a > 0 && b > 0);

    EXPECT_FALSE(KillProcessByName(name.toUpper()));
    EXPECT_FALSE(KillProcessByName(name.left(15))); // a truncated process name is no match
    EXPECT_TRUE(children.Running(a));
    EXPECT_TRUE(KillProcessByName(name));
    EXPECT_TRUE(children.Ended(a));
    EXPECT_TRUE(children.Running(b));
    EXPECT_FALSE(KillProcessByName(QStringLiteral("no-such-program-here")));
}

// The walk goes in id order and ends with the caller: a process of the same
// image listed after it keeps running.
TEST(ViewerToolsTest, KillWalkEndsAtTheCaller)
{
    test::ChildProcesses children;
    const QString copy = children.CopyProgram(QStringLiteral(KILL_WALK_HELPER), QStringLiteral("ordaview"));
    ASSERT_FALSE(copy.isEmpty());
    const qint64 before = children.Start(copy, {QStringLiteral("sleep")});
    const qint64 killer = children.Start(copy, {QStringLiteral("kill")});
    const qint64 after = children.Start(copy, {QStringLiteral("sleep")});
    ASSERT_TRUE(before > 0 && killer > 0 && after > 0);
    // The test relies on ids in start order; when they wrapped, that premise fails and the test is
    // skipped.
    if (!(before < killer && killer < after))
        GTEST_SKIP() << "process ids wrapped around";

    QProcess* k = children.Find(killer);
    ASSERT_NE(k, nullptr);
    k->write("go\n");
    k->waitForBytesWritten(2000);
    ASSERT_TRUE(children.Ended(killer));
    EXPECT_EQ(k->exitStatus(), QProcess::CrashExit); // ended by its own walk
    EXPECT_TRUE(children.Ended(before));
    // The process started after the killer survives because the killer's walk ends with the killer
    // itself.
    EXPECT_TRUE(children.Running(after));
}

TEST(ViewerToolsTest, ShellOpenStartsAProgramWithoutAShell)
{
    test::ChildProcesses scratch;
    const QString folder = scratch.Folder();
    const QString script = folder + QStringLiteral("/record");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a temporary file and renames it, so the poll below never sees
        // half-written output.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out.tmp\"\nmv \"$0.out.tmp\" "
                "\"$0.out\"\n");
    }
    ASSERT_TRUE(
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // Quotes, separators, a variable and backticks are sent. The script writes each argument it
    // receives on its own line, so only the quoted pair is joined and nothing is expanded or run.
    ShellOpen(script, QStringLiteral("jeden \"dwa trzy\" ;touch $HOME/x `id` |"));
    const QString out = script + QStringLiteral(".out");
    // Polls for up to about five seconds, 250 times 20 ms.
    for (int i = 0; i < 250 && !QFile::exists(out); ++i)
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("jeden\ndwa trzy\n;touch\n$HOME/x\n`id`\n|\n"));
}

} // namespace
} // namespace vorq
