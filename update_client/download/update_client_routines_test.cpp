/*
 * Tests the update client's helper routines: Polish quantity and duration texts, byte sizes and
 * transfer speeds under chosen regional settings, guarded folder-tree deletion, temporary names,
 * file dates, shared folders, environment variables and the service state. Tests that touch the
 * environment or regional settings use scoped helpers, so each change is undone when the test's
 * scope ends. File-system tests build their trees inside QTemporaryDir folders, so each test works
 * in its own folders.
 */
#include "update_client_routines.h"

#include "regional_settings.h"
#include "test_support.h"
#include "vorq_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <climits>

using namespace vorq;

namespace {

using vorq::test::ScopedEnv;
using vorq::test::WriteTestFile;

TEST(PolishQuantity, PluralForms)
{
    // One row per count: the number and the exact text expected for the seconds variety.
    struct Case {
        std::int64_t count;
        const char* text;
    } cases[] = {
        {0, "0 sekund"},
        {1, "1 sekunda"},
        {2, "2 sekundy"},
        {3, "3 sekundy"},
        {4, "4 sekundy"},
        {5, "5 sekund"},
        {11, "11 sekund"},
        {12, "12 sekund"},
        {14, "14 sekund"},
        {21, "21 sekund"},
        {22, "22 sekundy"},
        {24, "24 sekundy"},
        {25, "25 sekund"},
        {101, "101 sekund"},
        {112, "112 sekundy"},
        {-1, "-1 sekund"},
        {-2, "-2 sekund"},
        {-22, "-22 sekund"},
        {1000002, "1000002 sekundy"},
    };
    // Counts of 1 take the first form, counts ending in 2 to 4 take the second, and zero, 5 and
    // up, 11 to 14 and every negative count take the third, as the rows show.
    for (const Case& c : cases)
        EXPECT_EQ(FormatPolishQuantity(SecondsVariety, c.count), QString::fromUtf8(c.text)) << c.count;
    // The same forms hold for the other varieties, so the hour and minute texts need only one row
    // each.
    EXPECT_EQ(FormatPolishQuantity(HoursVariety, 3), "3 godziny");
    EXPECT_EQ(FormatPolishQuantity(MinutesVariety, 1), "1 minuta");
}

TEST(Duration, Texts)
{
    // Seconds in, full text out.
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0 sekund"},
        {59, "59 sekund"},
        {61, "1 minuta, 1 sekunda"},
        {120, "2 minuty, 0 sekund"},
        {3600, "1 godzina, 0 sekund"},
        {3725, "1 godzina, 2 minuty, 5 sekund"},
        {7322, "2 godziny, 2 minuty, 2 sekundy"},
        {90000, "25 godzin, 0 sekund"},
        {-65, "-5 sekund"},
        {-3725, "-5 sekund"},
    };
    // Parts that are zero are left out except the seconds, so 120 gives minutes and "0 sekund";
    // there is no unit above hours, so 90000 stays 25 hours.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ByteSize, UnitBoundaries)
{
    // The decimal comma in the expected texts comes from the Polish settings set here, not from
    // the routine.
    ScopedRegionalSettings polish(RegionalSettings::Polish());
    // The number of decimals, the size in bytes and the exact text expected.
    struct Case {
        int decimals;
        std::int64_t size;
        const char* text;
    } cases[] = {
        {1, -5, "-5 B"},
        {1, 0, "0 B"},
        {1, 1023, "1023 B"},
        {1, 1024, "1,0 KB"},
        {1, 1536, "1,5 KB"},
        {1, 1280, "1,3 KB"}, // a half rounds away from zero, as the format does
        {0, 2560, "3 KB"},
        {2, 1048575, "1024,00 KB"},
        {1, 1048576, "1,0 MB"},
        {0, 1073741823, "1024 MB"},
        {1, 1073741824, "1,0 GB"},
        {3, 5LL * 1073741824 + 536870912, "5,500 GB"},
        {0, 1099511627776LL, "1024 GB"},
    };
    // The unit is chosen from the size before rounding: 1048575 is below 1048576 and stays in KB,
    // where 1048575 / 1024 = 1023.999 rounds to "1024,00". GB is the largest unit, so
    // 1099511627776 shows as "1024 GB".
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.decimals, c.size), c.text) << c.size;
}

TEST(ByteSize, LocaleDecimalSeparator)
{
    // Only the separator changes from the default settings, which shows the separator is read from
    // the settings at call time.
    RegionalSettings english;
    english.DecimalSeparator = u'.';
    ScopedRegionalSettings scoped(english);
    EXPECT_EQ(FormatByteSize(1, 1048576), "1.0 MB");
}

TEST(ByteSize, TransferSpeed)
{
    // Speeds use no decimals: 1536 is 1.5 KB and rounds to 2, and 2147483647 is just under 2 GB
    // and rounds to 2.
    ScopedRegionalSettings polish(RegionalSettings::Polish());
    EXPECT_EQ(FormatTransferSpeed(0), "0 B/s");
    EXPECT_EQ(FormatTransferSpeed(1023), "1023 B/s");
    EXPECT_EQ(FormatTransferSpeed(1536), "2 KB/s");
    EXPECT_EQ(FormatTransferSpeed(2560), "3 KB/s");
    EXPECT_EQ(FormatTransferSpeed(-1), "-1 B/s");
    EXPECT_EQ(FormatTransferSpeed(INT_MAX), "2 GB/s");
}

TEST(DeleteFolderTree, RefusesShortAndSingleComponentPaths)
{
    // Short paths, single-component paths and paths with ".." are all expected to be refused; a
    // separator at the end or a doubled separator must not let "/tmp" through.
    for (const char* path : {"/", "C:/", "ab", "/tmp", "/tmp/", "//tmp//", "/usr/..", "relative", "/a/../b"}) {
        try {
            DeleteFolderTree(path);
            // Reached only when the call returns without throwing for a path that must be refused.
            ADD_FAILURE() << path;
        } catch (const EVorqError& e) {
            // The message quotes the path exactly as it was passed.
            EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowa ścieżka: ") + path);
        }
    }
}

TEST(DeleteFolderTree, LeavesAnOutsideFolderBehindALinkIntact)
{
    // The outside folder stands for data that a link inside the tree points at and that must
    // survive the deletion.
    QTemporaryDir base, outside;
    WriteTestFile(outside.filePath("precious.txt"));
    WriteTestFile(outside.filePath("sub/more.txt"));
    const QString tree = base.filePath("vorq_1234");
    WriteTestFile(tree + "/bin/app");
    WriteTestFile(tree + "/.hidden");
    WriteTestFile(tree + "/lib/deep/data.txt");
    // A link to a folder, a link to a file and a link whose target does not exist; the deletion
    // must remove each link itself and must not follow it.
    ASSERT_TRUE(QFile::link(outside.path(), tree + "/lib/outside"));
    ASSERT_TRUE(QFile::link(outside.filePath("precious.txt"), tree + "/lib/deep/precious-link"));
    ASSERT_TRUE(QFile::link(outside.filePath("gone"), tree + "/dangling"));
    DeleteFolderTree(tree + "/"); // the update job passes a trailing separator
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("precious.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("sub/more.txt")));
    // A path that does not exist is not an error.
    EXPECT_NO_THROW(DeleteFolderTree(base.filePath("missing/x"))); // nothing there: nothing to do
}

TEST(DeleteFolderTree, FolderThatIsALinkIsLeftAlone)
{
    QTemporaryDir base, outside;
    WriteTestFile(outside.filePath("keep.txt"));
    // The path given is itself a link to a folder, which the deletion must not follow.
    ASSERT_TRUE(QFile::link(outside.path(), base.filePath("link")));
    DeleteFolderTree(base.filePath("link"));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
}

TEST(DeleteFolderTree, ReadOnlyFileStaysWithItsFoldersWithoutError)
{
    // The deletion goes on past a file it does not remove: the other entries go, and the read-only
    // file and the folders above it stay.
    QTemporaryDir base;
    const QString tree = base.filePath("tree");
    WriteTestFile(tree + "/x.txt");
    WriteTestFile(tree + "/empty/.keep");
    WriteTestFile(tree + "/ro/inner/locked.txt");
    QDir().mkpath(tree + "/emptydir/deeper");
    // Mode 0444 makes the file read-only for everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/ro/inner/locked.txt").constData(), 0444), 0);
    EXPECT_NO_THROW(DeleteFolderTree(tree));
    EXPECT_TRUE(QFileInfo::exists(tree + "/ro/inner/locked.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/x.txt"));
    // A folder that held only ".keep" and a chain of empty folders are both removed completely.
    EXPECT_FALSE(QFileInfo::exists(tree + "/empty"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/emptydir"));
    ::chmod(QFile::encodeName(tree + "/ro/inner/locked.txt").constData(), 0644);
}

TEST(TempNames, NumberFromTheClock)
{
    // Low 32 bits of the double, negated in 32 bits.
    double v = 0;
    // Only the low 32 bits of each pattern differ; the expected number is the low word negated in
    // 32 bits, so -1 gives 1, 5 gives -5, and INT_MIN has no positive counterpart and stays
    // INT_MIN.
    std::uint64_t bits = 0x40E5A3C0FFFFFFFFull; // low word -1
    std::memcpy(&v, &bits, sizeof v);
    EXPECT_EQ(TempNameNumber(v), 1);
    bits = 0x40E5A3C080000000ull; // low word INT_MIN stays INT_MIN
    std::memcpy(&v, &bits, sizeof v);
    EXPECT_EQ(TempNameNumber(v), INT_MIN);
    bits = 0x40E5A3C000000005ull;
    std::memcpy(&v, &bits, sizeof v);
    EXPECT_EQ(TempNameNumber(v), -5);
}

TEST(TempNames, InsidePrivateFolderAndFree)
{
    QTemporaryDir base;
    // TMPDIR points at the test's own folder; TEMP is set elsewhere to show that it does not
    // choose the private folder.
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(base.path()));
    ScopedEnv temp("TEMP", "/somewhere/shared");
    const QString folder = PrivateTempFolder();
    const QString name = MakeTempFileName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), folder);
    EXPECT_TRUE(name.endsWith(".tmp"));
    EXPECT_FALSE(QFileInfo::exists(name));
    bool ok = false;
    // The part before ".tmp" must parse as an integer.
    QFileInfo(name).completeBaseName().toInt(&ok);
    EXPECT_TRUE(ok);
    // A name that exists is never handed out again.
    for (int i = 0; i < 20; ++i) {
        const QString next = MakeTempFileName();
        EXPECT_FALSE(QFileInfo::exists(next));
        // Each name is created on disk before the next call, so a later call must skip every name
        // already taken.
        WriteTestFile(next);
    }
}

TEST(FileDate, TwoSecondStepsInLocalTime)
{
    QTemporaryDir base;
    const QString file = base.filePath("main");
    WriteTestFile(file);
    // An odd second, so the expected value shows the rounding.
    const QDateTime when(QDate(2024, 5, 12), QTime(10, 30, 15));
    utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);
    // File dates go in two-second steps and are rounded down, so 10:30:15 is expected as 10:30:14.
    const TDateTime expected = DateTimeFromQDateTime(QDateTime(QDate(2024, 5, 12), QTime(10, 30, 14)));
    EXPECT_NEAR(GetFileDateTime(file), expected, 1e-9);
    // A missing file gives 0.0 rather than an error.
    EXPECT_EQ(GetFileDateTime(base.filePath("none")), 0.0);
}

TEST(ShellFolders, CommonDocumentsEndsWithSlash)
{
    {
        // The value of VORQ_COMMON_DOCUMENTS decides the folder.
        ScopedEnv docs("VORQ_COMMON_DOCUMENTS", "/srv/docs");
        EXPECT_EQ(GetCommonDocumentsDir(), "/srv/docs/");
        // GetShellFolder(46) returns the same folder without the trailing separator.
        EXPECT_EQ(GetShellFolder(46), "/srv/docs");
    }
    // One spelling of the folder, whatever the variable's.
    for (const char* spelling : {"/srv//docs", "/srv/docs//", "//srv/docs"}) {
        ScopedEnv docs("VORQ_COMMON_DOCUMENTS", spelling);
        // Doubled separators anywhere in the value collapse to the one form.
        EXPECT_EQ(GetCommonDocumentsDir(), "/srv/docs/") << spelling;
    }
    ScopedEnv unset("VORQ_COMMON_DOCUMENTS");
    // With the variable removed the folder falls back to "/var/lib/", and GetShellFolder(0x24)
    // returns an empty string.
    EXPECT_EQ(GetCommonDocumentsDir(), "/var/lib/");
    EXPECT_EQ(GetShellFolder(0x24), "");
}

TEST(Environment, Variables)
{
    {
        ScopedEnv set("VORQ_TEST_VALUE", "zażółć");
        // Non-ASCII values must come back unchanged.
        EXPECT_EQ(GetEnvVariable("VORQ_TEST_VALUE"), "zażółć");
    }
    // Once the scope ends the variable is gone and reads as empty.
    EXPECT_EQ(GetEnvVariable("VORQ_TEST_VALUE"), "");
    EXPECT_EQ(GetEnvVariable(""), "");
}

TEST(ServiceState, RunningOnlyWhileTheLockIsHeld)
{
    QTemporaryDir base;
    const QString lock = base.filePath("VorqUpdate.lock");
    // The lock file's path comes from VORQ_SERVICE_LOCK, so the test can place it in its own
    // folder.
    ScopedEnv lockPath("VORQ_SERVICE_LOCK", QFile::encodeName(lock));
    // No lock file gives state 0; an existing but unlocked file gives state 1, and the service
    // still does not count as running.
    EXPECT_EQ(GetServiceState("", "VorqUpdate"), 0);
    EXPECT_FALSE(IsServiceRunning("VorqUpdate"));
    int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GetServiceState("", "VorqUpdate"), 1);
    EXPECT_FALSE(IsServiceRunning("VorqUpdate"));
    // Only while an exclusive flock is held does the service count as running.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(IsServiceRunning("VorqUpdate"));
    // The check on any other host is expected to be false, even while the local lock is held.
    EXPECT_FALSE(IsServiceRunningOn("another-host", "VorqUpdate"));
    ::close(fd);
}

} // namespace
