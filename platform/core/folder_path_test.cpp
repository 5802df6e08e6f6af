/*
 * Tests OpenFolderPath with the temporary folder as root, holding a/b and a link "link" to "a".
 * The first test matches each list of components against the errno it should give. The second
 * checks that missing components are created, and that a link in the path stops creation.
 */
#include "folder_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <unistd.h>

namespace {

class FolderPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        ASSERT_TRUE(QDir(FTemp.path()).mkpath(QStringLiteral("a/b")));
        // The link target is relative and stays inside root, so refusing it shows that links are
        // refused even when they do not lead out.
        ASSERT_EQ(::symlink("a", QFile::encodeName(FTemp.path() + QStringLiteral("/link")).constData()), 0);
        FRoot = vorq::OpenFd(QFile::encodeName(FTemp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_TRUE(FRoot.Valid());
    }
    QTemporaryDir FTemp;
    vorq::UniqueFd FRoot;
};

TEST_F(FolderPathTest, OpensExistingFoldersAndRefusesLinksAndDotComponents)
{
    // The empty list opens root itself. "link" gives ENOTDIR both alone and as the first of two
    // components. "." and ".." give EINVAL.
    const struct {
        QByteArrayList Components;
        int Error; // 0: opened
    } cases[] = {
        {{}, 0},         {{"a", "b"}, 0},       {{"link"}, ENOTDIR}, {{"link", "b"}, ENOTDIR}, {{"a", ".."}, EINVAL},
        {{"."}, EINVAL}, {{"missing"}, ENOENT},
    };
    for (const auto& c : cases) {
        // Cleared first, so a stale errno cannot satisfy the check below.
        errno = 0;
        const vorq::UniqueFd fd = vorq::OpenFolderPath(FRoot.Get(), c.Components);
        EXPECT_EQ(fd.Valid(), c.Error == 0) << c.Components.join('/').constData();
        if (c.Error != 0) {
            EXPECT_EQ(errno, c.Error) << c.Components.join('/').constData();
        }
    }
}

TEST_F(FolderPathTest, CreatesMissingFoldersButNotThroughALink)
{
    EXPECT_TRUE(vorq::OpenFolderPath(FRoot.Get(), {"a", "new", "deeper"}, true).Valid());
    EXPECT_TRUE(QDir(FTemp.path() + QStringLiteral("/a/new/deeper")).exists());

    EXPECT_FALSE(vorq::OpenFolderPath(FRoot.Get(), {"link", "made"}, true).Valid());
    // a/made being absent shows that nothing was created through the link.
    EXPECT_FALSE(QDir(FTemp.path() + QStringLiteral("/a/made")).exists());
}

} // namespace
