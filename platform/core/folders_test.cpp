#include "file_tree.h"
#include "folders.h"
#include "vorq_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : FName(name), FHad(qEnvironmentVariableIsSet(name)),
        FOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void Touch(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(Folders, CommonDocuments)
{
    {
        ScopedEnv env("VORQ_COMMON_DOCUMENTS", "/srv/docs/");
        EXPECT_EQ(vorq::CommonDocumentsFolder(), "/srv/docs");
        EXPECT_EQ(vorq::ShellFolderPath(vorq::CSIDL_COMMON_DOCUMENTS), "/srv/docs");
    }
    ScopedEnv env("VORQ_COMMON_DOCUMENTS", "");
    EXPECT_EQ(vorq::ShellFolderPath(46), "/var/lib");
}

TEST(Folders, UserFoldersAndUnknownNumbers)
{
    ScopedEnv home("HOME", "/home/anna");
    ScopedEnv config("XDG_CONFIG_HOME", "/home/anna/.cfg");
    EXPECT_EQ(vorq::ShellFolderPath(vorq::CSIDL_PROFILE), "/home/anna");
    EXPECT_EQ(vorq::ShellFolderPath(vorq::CSIDL_APPDATA), "/home/anna/.cfg");
    EXPECT_EQ(vorq::ShellFolderPath(0x0024), ""); // the Windows folder has no place here
    EXPECT_EQ(vorq::ShellFolderPath(-1), "");
}

TEST(PrivateTemp, MadeClosedAndChecked)
{
    QTemporaryDir base;
    ScopedEnv env("TMPDIR", QFile::encodeName(base.path()));
    const QString expected = base.path() + QString("/vorq-%1").arg(::geteuid());
    EXPECT_EQ(vorq::PrivateTempFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    EXPECT_EQ(vorq::PrivateTempFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u); // others shut out again

    const QString sub = vorq::MakePrivateTempSubfolder("vorq_");
    EXPECT_TRUE(sub.startsWith(expected + "/vorq_"));
    EXPECT_EQ(sub.size(), expected.size() + 6 + 6);
    EXPECT_EQ(ModeOf(sub), 0700u);
    EXPECT_NE(vorq::MakePrivateTempSubfolder("vorq_"), sub);
}

TEST(PrivateTemp, LinkOrFileInItsPlaceIsRefused)
{
    QTemporaryDir base, elsewhere;
    ScopedEnv env("TMPDIR", QFile::encodeName(base.path()));
    const QString path = base.path() + QString("/vorq-%1").arg(::geteuid());
    ASSERT_TRUE(QFile::link(elsewhere.path(), path));
    EXPECT_THROW(vorq::PrivateTempFolder(), vorq::EVorqError);
    QFile::remove(path);
    Touch(path);
    EXPECT_THROW(vorq::PrivateTempFolder(), vorq::EVorqError);
}

TEST(FolderTree, LinksAreRemovedNotFollowed)
{
    QTemporaryDir base, outside;
    Touch(outside.filePath("keep.txt"));
    Touch(outside.filePath("sub/keep2.txt"));
    const QString tree = base.filePath("tree");
    Touch(tree + "/a.txt");
    Touch(tree + "/.hidden");
    Touch(tree + "/deep/er/b.txt");
    ASSERT_TRUE(QFile::link(outside.path(), tree + "/dirlink"));
    ASSERT_TRUE(QFile::link(outside.filePath("keep.txt"), tree + "/deep/filelink"));
    ASSERT_TRUE(QFile::link(outside.filePath("gone"), tree + "/dangling"));
    vorq::RemoveFolderTreeNoFollow(tree + "/");
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("sub/keep2.txt")));
}

TEST(FolderTree, TopLinkIsLeftAlone)
{
    QTemporaryDir base, outside;
    Touch(outside.filePath("keep.txt"));
    ASSERT_TRUE(QFile::link(outside.path(), base.filePath("link")));
    vorq::RemoveFolderTreeNoFollow(base.filePath("link"));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
}

TEST(FolderTree, ReadOnlyFileStaysWithItsFolders)
{
    QTemporaryDir base;
    const QString tree = base.filePath("tree");
    Touch(tree + "/x.txt");
    Touch(tree + "/empty/.keep");
    Touch(tree + "/ro/inner/locked.txt");
    QDir().mkpath(tree + "/emptydir");
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/ro/inner/locked.txt").constData(), 0444), 0);
    vorq::RemoveFolderTreeNoFollow(tree);
    EXPECT_TRUE(QFileInfo::exists(tree + "/ro/inner/locked.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/x.txt"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/empty"));
    EXPECT_FALSE(QFileInfo::exists(tree + "/emptydir"));
    ::chmod(QFile::encodeName(tree + "/ro/inner/locked.txt").constData(), 0644);
}

} // namespace
