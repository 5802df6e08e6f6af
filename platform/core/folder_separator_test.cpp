/*
 * Table test that pairs each input with the result of both separator functions, covering doubled,
 * leading and trailing runs, the root alone and a relative path.
 */
#include "folder_separator.h"

#include <gtest/gtest.h>

TEST(FolderSeparator, OneSeparatorBetweenComponentsAndAtTheEnd)
{
    const struct {
        const char* Path;
        const char* With;
        const char* Without;
    } cases[] = {
        {"/a", "/a/", "/a"},
        {"/a/", "/a/", "/a"},
        {"/a//", "/a/", "/a"},
        {"/a//b", "/a/b/", "/a//b"},
        {"//a///b//", "/a/b/", "//a///b"},
        {"/", "/", "/"},
        {"//", "/", "/"},
        {"", "/", ""},
        {"a/b", "a/b/", "a/b"},
    };
    // "//a///b//" shows the difference: With collapses the inner runs, Without keeps them.
    for (const auto& c : cases) {
        EXPECT_EQ(vorq::WithTrailingSeparator(QString::fromLatin1(c.Path)), QString::fromLatin1(c.With)) << c.Path;
        EXPECT_EQ(vorq::WithoutTrailingSeparator(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Without))
            << c.Path;
    }
}
