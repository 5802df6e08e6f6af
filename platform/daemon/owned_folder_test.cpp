/*
 * Root-only tests that build folders under a temporary folder, give them to other uids with chown
 * and chmod, and check the identity or the reason CheckOwnedFolder returns.
 */
#include "owned_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorq;

namespace {

void Own(const QString& path, uid_t uid, mode_t mode)
{
    // The group id is set equal to the user id.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// A listed folder others may write counts only as a folder above it does:
// sticky, and every entry root's or its owner's; the reason given names the
// entry's owner when that is what fails.
TEST(OwnedFolder, ListedFolderOthersMayWriteCountsOnlyAsAFolderAbove)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs other owners";
    // Plain numbers serve as uids; chown accepts them with no account behind them.
    constexpr uid_t Owner = 64101, Other = 64102;
    const struct {
        const char* Name;
        uid_t FolderOwner;
        mode_t Mode;
        int EntryOwner;  // -1: no entry
        const char* Why; // "" when it counts; else what the reason ends with
    } cases[] = {
        {"root-sticky", 0, 01777, -1, ""},
        {"root-sticky-root-entry", 0, 01777, 0, ""},
        {"root-sticky-foreign-entry", 0, 01777, Other, "/lib\" belongs to uid 64102"},
        {"root-open", 0, 0777, -1, "\" is writable by other users"},
        {"group-open", 0, 0775, -1, "\" is writable by other users"},
        {"owner-sticky-own-entry", Owner, 01777, Owner, ""},
        {"owner-sticky-foreign-entry", Owner, 01777, Other, "/lib\" belongs to uid 64102"},
        {"owner-plain-foreign-entry", Owner, 0755, Other, ""}, // nobody else could have made it
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString listed = dir.filePath(c.Name);
        ASSERT_TRUE(QDir().mkpath(listed));
        if (c.EntryOwner >= 0) {
            ASSERT_TRUE(QDir().mkpath(listed + "/lib"));
            Own(listed + "/lib", uid_t(c.EntryOwner), 0755);
        }
        // The folder's owner and mode are set last, so creating lib inside it happens while the
        // folder still has its default mode.
        Own(listed, c.FolderOwner, c.Mode);
        const TOwnedFolder checked = CheckOwnedFolder(listed);
        // An empty Why means the folder must be accepted; otherwise the reason must start with the
        // quoted listed path, as in "<dir>/root-open" is writable by other users.
        if (*c.Why == 0) {
            EXPECT_FALSE(checked.Identity.isEmpty()) << checked.Why.toStdString();
        } else {
            EXPECT_TRUE(checked.Identity.isEmpty());
            EXPECT_TRUE(checked.Why.startsWith('"' + listed) && checked.Why.endsWith(QString::fromUtf8(c.Why)))
                << checked.Why.toStdString();
        }
    }
}

TEST(OwnedFolder, StickyFolderAboveNamesTheOwnerOfItsEntry)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs other owners";
    QTemporaryDir dir;
    const QString tmp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp + "/theirs/App"));
    Own(tmp, 0, 01777);
    Own(tmp + "/theirs", 64102, 0755);
    Own(tmp + "/theirs/App", 64101, 0755);
    // tmp is sticky and open to all, so theirs (uid 64102) is untrusted against App's owner 64101;
    // the reason names theirs, not tmp, because the entry's owner is what fails.
    const TOwnedFolder checked = CheckOwnedFolder(tmp + "/theirs/App");
    EXPECT_TRUE(checked.Identity.isEmpty());
    EXPECT_EQ(checked.Why, '"' + tmp + "/theirs\" belongs to uid 64102");
}
