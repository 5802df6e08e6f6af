/*
 * Tests the folder mapping, using ScopedEnv to set environment variables for one scope. The
 * private temporary folder tests point TMPDIR at a QTemporaryDir so the real one is never touched.
 */
#include "folders.h"
#include "test_support.h"
#include "vorq_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using vorq::test::ScopedEnv;
using vorq::test::WriteTestFile;

// Gives the permission bits of the entry itself, not of a link's target, or 0 when lstat fails.
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Folders, CommonDocuments)
{
    {
        ScopedEnv env("VORQ_COMMON_DOCUMENTS", "/srv/docs/");
        // The trailing "/" of the variable's value is removed.
        EXPECT_EQ(vorq::CommonDocumentsFolder(), "/srv/docs");
        EXPECT_EQ(vorq::ShellFolderPath(vorq::CSIDL_COMMON_DOCUMENTS), "/srv/docs");
    }
    ScopedEnv env("VORQ_COMMON_DOCUMENTS", "");
    // 46 is 0x002E, CSIDL_COMMON_DOCUMENTS; an empty variable counts as unset, so the built-in
    // path is used.
    EXPECT_EQ(vorq::ShellFolderPath(46), "/var/lib");
}

TEST(Folders, UserFoldersAndUnknownNumbers)
{
    ScopedEnv home("HOME", "/home/anna");
    ScopedEnv config("XDG_CONFIG_HOME", "/home/anna/.cfg");
    EXPECT_EQ(vorq::ShellFolderPath(vorq::CSIDL_PROFILE), "/home/anna");
    EXPECT_EQ(vorq::ShellFolderPath(vorq::CSIDL_APPDATA), "/home/anna/.cfg");
    EXPECT_EQ(vorq::ShellFolderPath(0x0024), ""); // a folder number this system has no folder for
    EXPECT_EQ(vorq::ShellFolderPath(-1), "");
}

TEST(PrivateTemp, MadeClosedAndChecked)
{
    QTemporaryDir base;
    ScopedEnv env("TMPDIR", QFile::encodeName(base.path()));
    const QString expected = base.path() + QString("/vorq-%1").arg(::geteuid());
    EXPECT_EQ(vorq::PrivateTempFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);

    // Reopening the folder to others checks that the next call closes it again.
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    EXPECT_EQ(vorq::PrivateTempFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u); // others shut out again

    const QString sub = vorq::MakePrivateTempSubfolder("vorq_");
    EXPECT_TRUE(sub.startsWith(expected + "/vorq_"));
    // The "/vorq_" after the folder adds 6 characters, and mkdtemp's suffix adds 6 more.
    EXPECT_EQ(sub.size(), expected.size() + 6 + 6);
    EXPECT_EQ(ModeOf(sub), 0700u);
    EXPECT_NE(vorq::MakePrivateTempSubfolder("vorq_"), sub);
}

TEST(PrivateTemp, LinkOrFileInItsPlaceIsRefused)
{
    QTemporaryDir base, elsewhere;
    ScopedEnv env("TMPDIR", QFile::encodeName(base.path()));
    const QString path = base.path() + QString("/vorq-%1").arg(::geteuid());
    // First a link stands where the folder should be, then a plain file; each must be refused.
    ASSERT_TRUE(QFile::link(elsewhere.path(), path));
    EXPECT_THROW(vorq::PrivateTempFolder(), vorq::EVorqError);
    QFile::remove(path);
    WriteTestFile(path);
    EXPECT_THROW(vorq::PrivateTempFolder(), vorq::EVorqError);
}

} // namespace
