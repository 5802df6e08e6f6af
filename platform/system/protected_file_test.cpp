/*
 * Tests ReadRootOwnedFile as root on a folder and a seven-byte file made inside a temporary
 * folder. SetUp gives the folder mode 0755 and the file mode 0644, which are writable only by
 * their owner. One test shows an accepted read. The other changes one property at a time,
 * restoring it before the next, so each refusal has a single cause.
 */
#include "protected_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorq {
namespace {

constexpr auto Mode644 = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
    | QFileDevice::ReadOther;
constexpr auto Mode755 = Mode644 | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

class ProtectedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files made here belong to the effective uid, and they are accepted only when that uid is
        // 0.
        if (::geteuid() != 0)
            GTEST_SKIP() << "root-owned files need root";
        FFolder = FDir.filePath(QStringLiteral("etc"));
        ASSERT_TRUE(QDir().mkpath(FFolder));
        ASSERT_TRUE(QFile::setPermissions(FFolder, Mode755));
        FFile = FFolder + QStringLiteral("/seal.key");
        QFile f(FFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("sekret\n");
        f.close();
        ASSERT_TRUE(QFile::setPermissions(FFile, Mode644));
    }

    QTemporaryDir FDir;
    QString FFolder;
    QString FFile;
};

TEST_F(ProtectedFileTest, ReadsARootOwnedFile)
{
    EXPECT_EQ(ReadRootOwnedFile(FFile, 100), QByteArray("sekret\n"));
}

TEST_F(ProtectedFileTest, RefusesWhatOthersCouldChange)
{
    // maxBytes 3 against st_size 7 fails at the fstat check, before any read.
    EXPECT_FALSE(ReadRootOwnedFile(FFile, 3)); // too large
    EXPECT_FALSE(ReadRootOwnedFile(FFolder + QStringLiteral("/missing"), 100));

    ASSERT_TRUE(QFile::link(FFile, FFolder + QStringLiteral("/link")));
    // The link points at an acceptable file, but O_NOFOLLOW makes open fail on the link itself.
    EXPECT_FALSE(ReadRootOwnedFile(FFolder + QStringLiteral("/link"), 100));

    ASSERT_TRUE(QFile::setPermissions(FFile, Mode644 | QFileDevice::WriteOther));
    EXPECT_FALSE(ReadRootOwnedFile(FFile, 100));
    ASSERT_TRUE(QFile::setPermissions(FFile, Mode644 | QFileDevice::WriteGroup));
    EXPECT_FALSE(ReadRootOwnedFile(FFile, 100));
    ASSERT_TRUE(QFile::setPermissions(FFile, Mode644));

    // The file is unchanged here; only its folder's write bit for others makes the read fail.
    ASSERT_TRUE(QFile::setPermissions(FFolder, Mode755 | QFileDevice::WriteOther));
    EXPECT_FALSE(ReadRootOwnedFile(FFile, 100));
    ASSERT_TRUE(QFile::setPermissions(FFolder, Mode755));

    // This comes last because the file is not given back to root; any non-zero owner fails
    // OwnedByRootAndLocked.
    ASSERT_EQ(::chown(FFile.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_FALSE(ReadRootOwnedFile(FFile, 100));
}

} // namespace
} // namespace vorq
