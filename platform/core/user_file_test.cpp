/*
 * Checks that ReadUserFile returns the bytes of a regular file and gives an errno-style code for
 * every other kind of path, one table row per case, without ever blocking.
 */
#include "user_file.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace vorq {
namespace {

TEST(UserFile, ReadsOnlyRegularFilesWithoutWaiting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    test::WriteTestFile(file, "1234");
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder"))));
    // Max is the largest size accepted: the four-byte file is read with 4 and gives EFBIG with 3.
    // A link is not followed, so it gives ELOOP even though it points to that same file.
    struct {
        const char* Name;
        qint64 Max;
        int Error;
    } cases[] = {
        {"plain", 4, 0},       {"plain", 3, EFBIG},
        {"link", 4, ELOOP},    {"fifo", 4, EINVAL}, // no writer: a blocking open would wait for ever
        {"folder", 4, EINVAL}, {"missing", 4, ENOENT},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a case expecting 0 shows the call really wrote the code.
        int error = -1;
        const std::optional<QByteArray> read = ReadUserFile(dir.filePath(QString::fromLatin1(c.Name)), c.Max, &error);
        EXPECT_EQ(error, c.Error) << c.Name;
        EXPECT_EQ(read.has_value(), c.Error == 0) << c.Name;
        if (read) {
            EXPECT_EQ(*read, QByteArray("1234"));
        }
    }
}

} // namespace
} // namespace vorq
