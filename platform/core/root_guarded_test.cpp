/*
 * Tests the trust rule on real files, which needs root. The fixture builds, in a temporary folder,
 * a root-owned folder 0755 holding a root-owned file 0644; each case changes one thing and checks
 * whether ReadRootGuardedFile still returns the bytes. Further tests cover a folder reached
 * through a link, listing names by suffix, and refused names in Read. IsTrustedOwner is tested
 * with and without VORQ_TRUSTED_OWNER; those tests run without root.
 */
#include "root_guarded.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {
namespace {

class RootGuardedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Chown to other users and root-owned files need root, so the fixture's tests are skipped
        // without it.
        if (::geteuid() != 0)
            GTEST_SKIP() << "root-owned files need root";
        FFolder = FDir.filePath(QStringLiteral("etc"));
        FFile = FFolder + QStringLiteral("/seal.key");
        Reset();
    }

    // The folder 0755 and the file 0644, both root:root.
    void Reset()
    {
        // Removing and rebuilding gives each case the same start, whatever the previous case did:
        // a folder chowned away, or the file turned into a folder or a link.
        QDir(FFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(FFolder));
        Chmod(FFolder, 0755);
        Write(FFile, "sekret\n");
        Chmod(FFile, 0644);
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static void Chmod(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    static void Chown(const QString& path, uid_t uid, gid_t gid)
    {
        // lchown changes a link itself rather than what it points to.
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, gid), 0);
    }

    QTemporaryDir FDir;
    QString FFolder;
    QString FFile;
};

TEST_F(RootGuardedTest, OnlyRootOwnedFilesNobodyElseCanWrite)
{
    // Each case names a change, the change itself, and whether the file should still read.
    struct {
        const char* What;
        std::function<void()> Change;
        bool Trusted;
    } cases[] = {
        {"root 0644 in root 0755", [] {}, true},
        {"file 0600", [&] { Chmod(FFile, 0600); }, true},
        {"file writable by others", [&] { Chmod(FFile, 0646); }, false},
        {"file writable by group", [&] { Chmod(FFile, 0664); }, false},
        {"file writable by group root",
         [&] {
             // The group write bit fails even when the group is root.
             Chmod(FFile, 0664);
             Chown(FFile, 0, 0);
         },
         false},
        {"file of another owner", [&] { Chown(FFile, 65534, 65534); }, false},
        {"file of root in another group", [&] { Chown(FFile, 0, 65534); }, true},
        {"folder writable by others", [&] { Chmod(FFolder, 0757); }, false},
        {"folder writable by group root", [&] { Chmod(FFolder, 0775); }, false},
        {"folder of another owner", [&] { Chown(FFolder, 65534, 65534); }, false},
        {"file a link to a trusted file",
         [&] {
             // The real file stays guarded; only the link at the expected name is refused, because
             // it is opened without following.
             QFile::rename(FFile, FFolder + "/real");
             QFile::link(FFolder + "/real", FFile);
         },
         false},
        {"file a FIFO",
         [&] {
             // A FIFO is not a regular file, and its open does not block.
             QFile::remove(FFile);
             ::mkfifo(QFile::encodeName(FFile).constData(), 0644);
         },
         false},
        {"file a folder",
         [&] {
             QFile::remove(FFile);
             QDir().mkpath(FFile);
         },
         false},
        {"file missing", [&] { QFile::remove(FFile); }, false},
        {"file too large", [&] { Write(FFile, QByteArray(101, 'x')); }, false},
    };
    for (const auto& c : cases) {
        // Reset runs before each case, so each change is judged alone.
        Reset();
        c.Change();
        const std::optional<QByteArray> read = ReadRootGuardedFile(FFile, 100);
        EXPECT_EQ(read.has_value(), c.Trusted) << c.What;
        // The bytes are compared only for cases that should read.
        if (c.Trusted && read) {
            EXPECT_EQ(*read, QByteArray("sekret\n")) << c.What;
        }
    }
}

TEST_F(RootGuardedTest, FolderThatIsALinkIsNotTrusted)
{
    const QString link = FDir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(FFolder, link));
    // A link to the guarded folder is refused both by path and when given with a trailing "/";
    // Open strips the "/" so the link itself is opened.
    EXPECT_FALSE(ReadRootGuardedFile(link + "/seal.key", 100));
    EXPECT_FALSE(TRootGuardedFolder::Open(link + "/"));
    // The real folder with a trailing "/" still opens.
    ASSERT_TRUE(TRootGuardedFolder::Open(FFolder + "/"));
}

TEST_F(RootGuardedTest, NamesOfAFolderBySuffix)
{
    Write(FFolder + "/b.conf", "b");
    Write(FFolder + "/a.conf", "a");
    Write(FFolder + "/a.conf~", "old");
    // "a.conf~" and ".a.conf.swp" do not end in ".conf", so only a.conf and b.conf match; with
    // seal.key all five entries are listed.
    Write(FFolder + "/.a.conf.swp", "swap");
    const auto folder = TRootGuardedFolder::Open(FFolder);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Names(QStringLiteral(".conf")), (QStringList{"a.conf", "b.conf"}));
    EXPECT_EQ(folder->Names().size(), 5);
    EXPECT_EQ(folder->Read(QStringLiteral("a.conf"), 10), QByteArray("a"));
    // Refused for its '/' before any open.
    EXPECT_FALSE(folder->Read(QStringLiteral("../etc/a.conf"), 10));
}

TEST(RootGuardedOwner, OnlyRootIsTrusted)
{
    EXPECT_TRUE(IsTrustedOwner(0));
    EXPECT_FALSE(IsTrustedOwner(1000));
    // Modes carry the regular-file type bits; only the group and others write bits decide.
    EXPECT_TRUE(IsRootGuardedMode(0, 0100644));
    EXPECT_FALSE(IsRootGuardedMode(0, 0100664));
    EXPECT_FALSE(IsRootGuardedMode(0, 0100646));
    EXPECT_FALSE(IsRootGuardedMode(1000, 0100644));
}

// A process that is not root may trust its own user when the variable names
// it; root trusts only root whatever the variable says.
TEST(RootGuardedOwner, OwnUserOnlyWhenNamedAndNotRoot)
{
    const unsigned self = ::geteuid();
    // other is always a uid different from self.
    const unsigned other = self == 1000 ? 1001 : 1000;
    {
        const test::ScopedEnv unset("VORQ_TRUSTED_OWNER");
        EXPECT_EQ(IsTrustedOwner(self), self == 0);
    }
    // Own id, another id, non-numeric text and empty text: only the own id makes self trusted, and
    // root trusts only 0 whatever the value.
    for (const QByteArray& value :
         {QByteArray::number(self), QByteArray::number(other), QByteArray("x"), QByteArray()}) {
        const test::ScopedEnv named("VORQ_TRUSTED_OWNER", value);
        EXPECT_FALSE(IsTrustedOwner(other)) << value.constData();
        EXPECT_EQ(IsTrustedOwner(self), self == 0 || value == QByteArray::number(self)) << value.constData();
        EXPECT_TRUE(IsTrustedOwner(0));
    }
}

} // namespace
} // namespace vorq
