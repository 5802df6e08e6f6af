/*
 * Checks that a key file replaces the built-in seal key only when its first line is non-empty and
 * the file passes the ownership and mode checks. The fixture needs root to own the file and skips
 * otherwise. Put rewrites the same file with fresh content and mode for each case.
 */
#include "seal_key.h"

#include "app_config.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorq {
namespace {

class SealKeyFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (::geteuid() != 0)
            GTEST_SKIP() << "a root-owned key file needs root";
        ASSERT_TRUE(FDir.isValid());
        FFile = FDir.filePath(QStringLiteral("seal.key"));
    }
    void Put(const QByteArray& content, QFileDevice::Permissions mode)
    {
        QFile f(FFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // The mode is set after writing, so each case's permissions replace those of the case
        // before.
        ASSERT_TRUE(QFile::setPermissions(FFile, mode));
    }

    QTemporaryDir FDir;
    QString FFile;
};

constexpr auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

TEST_F(SealKeyFileTest, FileReplacesTheBuiltInKey)
{
    struct Case {
        QByteArray content;
        QFileDevice::Permissions mode;
        QByteArray key;
    } cases[] = {
        {"nowy-klucz\n", OwnerOnly, "nowy-klucz"},
        {"z CRLF\r\nreszta\n", OwnerOnly, "z CRLF"},
        {"klucz bez końca linii", OwnerOnly | QFileDevice::ReadOther,
         "klucz bez ko\xF1"
         "ca linii"},
        {"\n", OwnerOnly, DefaultSealKey},
        {"", OwnerOnly, DefaultSealKey},
        {"zapisywalny\n", OwnerOnly | QFileDevice::WriteOther, DefaultSealKey},
        {"grupa\n", OwnerOnly | QFileDevice::WriteGroup, DefaultSealKey},
    };
    for (const Case& c : cases) {
        Put(c.content, c.mode);
        EXPECT_EQ(LoadSealKey(FFile), c.key) << c.content.constData();
    }
    // A missing file also falls back to the default.
    EXPECT_EQ(LoadSealKey(FDir.filePath(QStringLiteral("missing"))), QByteArray(DefaultSealKey));

    Put("obcy\n", OwnerOnly);
    // Handing the file to a non-root owner makes it fail the owner check even with owner-only
    // mode.
    ASSERT_EQ(::chown(FFile.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_EQ(LoadSealKey(FFile), QByteArray(DefaultSealKey));
}

TEST(SealKeyTest, BuiltInDefault)
{
    EXPECT_EQ(QByteArray(DefaultSealKey), QByteArray("QW40395mebk"));
    EXPECT_EQ(SealKeyFileName(), QStringLiteral("/etc/vorq/viewer/seal.key"));
    // The comparison runs only when no key file is installed, because an installed file would
    // replace the default that a plain TAppConfig seals with.
    if (!QFile::exists(SealKeyFileName())) {
        EXPECT_EQ(TAppConfig().SealKey(), QByteArray(DefaultSealKey));
    }
}

} // namespace
} // namespace vorq
