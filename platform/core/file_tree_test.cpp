/*
 * Checks that removing a folder tree below an open parent descriptor deletes a symbolic link
 * inside the tree as a link, and never changes what the link points to. The fixture builds "top"
 * with files, nested folders and the link "sub/out" to the sibling tree "outside". It opens the
 * temporary folder as the parent descriptor and records the listing of "outside", so each test can
 * compare it after a removal. One test uses the BeforeFolder hook to swap a folder for a link just
 * before removal opens it, and checks what is left.
 */
#include "file_tree.h"
#include "test_support.h"
#include "unique_fd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vorq::test::WriteTestFile;

// Every path below root, folders ending in "/".
std::set<QString> Listing(const QString& root)
{
    // A std::set keeps the paths sorted, so two listings compare equal whatever order the iterator
    // visits entries in.
    std::set<QString> paths;
    // Hidden and System also list dot-files and links whose target is gone; without
    // QDirIterator::FollowSymlinks a link is listed but not walked into.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        paths.insert(QDir(root).relativeFilePath(path) +
                     (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? "/" : ""));
    }
    return paths;
}

class FileTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        Top = FTemp.filePath("top");
        Outside = FTemp.filePath("outside");
        // Outside repeats several of Top's relative paths (a, sub/inner/c, sub/inner/d), so a
        // removal that went through the link would show up as a change in its listing.
        for (const char* name : {"a", "sub/b", "sub/inner/c", "sub/inner/d", "e/f"})
            WriteTestFile(Top + "/" + name);
        for (const char* name : {"a", "b", "inner/c", "sub/inner/c", "sub/inner/d"})
            WriteTestFile(Outside + "/" + name);
        // The link sits inside the tree, under top/sub, so a correct removal deletes it as an
        // entry and leaves Outside whole.
        ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(Top + "/sub/out").constData()),
                  0);
        // The parent descriptor is the temporary folder, which holds both "top" and "outside", so
        // the tests name the tree by "top" relative to it.
        FParent = vorq::OpenFd(QFile::encodeName(FTemp.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_TRUE(FParent.Valid());
        OutsideBefore = Listing(Outside);
    }

    // Replaces the folder path with a link to Outside.
    void SwapForLink(const QString& path)
    {
        // The real folder is renamed to "<path>-away" rather than deleted, so the test can list
        // afterwards which of its entries the removal reached.
        ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + "-away").constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(path).constData()), 0);
    }

    QTemporaryDir FTemp;
    vorq::UniqueFd FParent;
    QString Top, Outside;
    std::set<QString> OutsideBefore;
};

TEST_F(FileTreeTest, RemovesTheTreeAndOnlyLinksOfWhatItPointsTo)
{
    vorq::TTreeRemoval how;
    // The same fixture object serves both rounds, so SetUp is called at the end of each round to
    // rebuild the tree and reopen the parent before the next thread count.
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        how.Threads = threads;
        EXPECT_EQ(vorq::RemoveFolderTreeAt(FParent.Get(), "top", how), 0);
        EXPECT_FALSE(QFileInfo::exists(Top));
        EXPECT_EQ(Listing(Outside), OutsideBefore);
        // A tree that is already gone also gives 0.
        EXPECT_EQ(vorq::RemoveFolderTreeAt(FParent.Get(), "top", how), 0); // missing
        SetUp();
    }
}

TEST_F(FileTreeTest, TopThatIsALinkOrAFileFailsAndIsLeftAlone)
{
    // Both names sit directly in the parent; each must give ENOTDIR and stay as it was.
    ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(FTemp.filePath("link")).constData()),
              0);
    WriteTestFile(FTemp.filePath("file"));
    EXPECT_EQ(vorq::RemoveFolderTreeAt(FParent.Get(), "link"), ENOTDIR);
    EXPECT_EQ(vorq::RemoveFolderTreeAt(FParent.Get(), "file"), ENOTDIR);
    EXPECT_TRUE(QFileInfo(FTemp.filePath("link")).isSymLink());
    EXPECT_TRUE(QFileInfo(FTemp.filePath("file")).isFile());
    EXPECT_EQ(Listing(Outside), OutsideBefore);
}

// A folder swapped for a link once removal has begun, at each level: the step
// fails, nothing the link points to is touched, the rest goes.
TEST_F(FileTreeTest, FolderSwappedForALinkDuringRemovalIsNeverFollowed)
{
    // In each case, the first time the hook reports the folder Swapped, the folder at path What
    // (relative to the temporary folder) becomes a link to Outside. In the last case "top" itself
    // is swapped while "inner" is about to be opened: the removal keeps working through the
    // descriptors it already holds, so "top-away" ends up empty and only the link "top" and the
    // empty "top-away/" remain.
    const struct {
        const char* Swapped; // when this folder is about to be opened
        const char* What;    // this folder becomes a link
        int Error;
        std::set<QString> Left; // below the temporary folder, outside aside
    } cases[] = {
        {"top",
         "top",
         ENOTDIR,
         {"top", "top-away/", "top-away/a", "top-away/e/", "top-away/e/f", "top-away/sub/", "top-away/sub/b",
          "top-away/sub/inner/", "top-away/sub/inner/c", "top-away/sub/inner/d", "top-away/sub/out"}},
        {"sub",
         "top/sub",
         ENOTDIR,
         {"top/", "top/sub", "top/sub-away/", "top/sub-away/b", "top/sub-away/inner/", "top/sub-away/inner/c",
          "top/sub-away/inner/d", "top/sub-away/out"}},
        {"inner",
         "top/sub/inner",
         ENOTDIR,
         {"top/", "top/sub/", "top/sub/inner", "top/sub/inner-away/", "top/sub/inner-away/c", "top/sub/inner-away/d"}},
        // The tree's own path swapped while a folder deep inside is removed:
        // the descriptors held go on in the tree that was moved away.
        {"inner", "top", ENOTDIR, {"top", "top-away/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (QFileInfo(Top).isSymLink())
            QFile::remove(Top); // never a removal through the link
        // Clears what the previous case left at Top and Top-away before SetUp rebuilds the tree
        // and takes a fresh snapshot of Outside.
        QDir(Top).removeRecursively();
        QDir(Top + "-away").removeRecursively();
        SetUp();
        vorq::TTreeRemoval how;
        bool swapped = false;
        // The flag makes the swap happen only once, even if the name is reported again, and lets
        // the test confirm that the hook fired at all.
        how.BeforeFolder = [&](int, const char* name) {
            if (!swapped && std::strcmp(name, c.Swapped) == 0) {
                swapped = true;
                SwapForLink(FTemp.filePath(c.What));
            }
        };
        EXPECT_EQ(vorq::RemoveFolderTreeAt(FParent.Get(), "top", how), c.Error);
        EXPECT_TRUE(swapped);
        EXPECT_EQ(Listing(Outside), OutsideBefore);
        std::set<QString> left = Listing(FTemp.path());
        // Outside is checked against its snapshot just above, so its entries are dropped before
        // comparing with the expected set.
        std::erase_if(left, [](const QString& path) { return path.startsWith("outside"); });
        EXPECT_EQ(left, c.Left);
    }
}

TEST_F(FileTreeTest, PathFormKeepsReadOnlyFilesAndLeavesALinkedTop)
{
    ASSERT_EQ(::chmod(QFile::encodeName(Top + "/sub/inner/c").constData(), 0444), 0);
    // A trailing "//" still names the folder.
    vorq::RemoveFolderTreeNoFollow(Top + "//");
    // Only the read-only file and the folders that contain it are left; the link "sub/out" and
    // every other entry are gone.
    EXPECT_EQ(Listing(FTemp.filePath("top")), (std::set<QString>{"sub/", "sub/inner/", "sub/inner/c"}));
    EXPECT_EQ(Listing(Outside), OutsideBefore);

    ASSERT_EQ(::symlink(QFile::encodeName(Outside).constData(), QFile::encodeName(FTemp.filePath("link")).constData()),
              0);
    // When the path is itself a link, the link stays and its target is not entered.
    vorq::RemoveFolderTreeNoFollow(FTemp.filePath("link"));
    EXPECT_TRUE(QFileInfo(FTemp.filePath("link")).isSymLink());
    EXPECT_EQ(Listing(Outside), OutsideBefore);
}

} // namespace
