/*
 * Checks path handling as plain text: most paths in the tables need not exist, and backslashes
 * count as separators everywhere. Results use forward slashes.
 */
#include "platform/Path.h"

#include <gtest/gtest.h>

namespace {

struct AbsoluteCase {
    const char* path;
    const char* base;
    const char* expected;
};

TEST(PlatformPath, AbsolutePathFoldsLexically) {
    // Pieces are folded without asking the disk, and climbing stops at the root: three steps up
    // from /a still give /x. A path that is already absolute ignores the base, and a separator at
    // the end is kept.
    const AbsoluteCase cases[] = {
        {"a.c", "/proj", "/proj/a.c"},
        {"a/./b/../c", "/base", "/base/a/c"},
        {".\\src\\main.c", "/proj", "/proj/src/main.c"},
        {"..\\..\\..\\x", "/a", "/x"},
        {"/../x", "/ignored", "/x"},
        {"\\abs\\y", "/ignored", "/abs/y"},
        {"dir/", "/b", "/b/dir/"},
        {"dir\\", "/b", "/b/dir/"},
        {"", "/b", "/b"},
        {"/", "/b", "/"},
        {"a//b", "/", "/a/b"},
        {"with space/$x;&`q`", "/p", "/p/with space/$x;&`q`"},
    };
    for (const AbsoluteCase& c : cases)
        EXPECT_EQ(c.expected, Platform::absolutePath(c.path, c.base)) << c.path << " on " << c.base;
}

struct RelativeCase {
    const char* base;
    const char* file;
    const char* expected;
};

TEST(PlatformPath, RelativePathClimbsOrDescends) {
    // Whole pieces are compared, not characters: /proj is no parent of /project/a.c, so the result
    // climbs first.
    const RelativeCase cases[] = {
        {"/proj", "/proj/a.c", "./a.c"},
        {"/proj/", "/proj/src/a.c", "./src/a.c"},
        {"/proj", "/x/b.c", "../x/b.c"},
        {"/proj/sub", "/proj/b.c", "../b.c"},
        {"/a/b/c", "/x", "../../../x"},
        {"\\proj", "/proj\\src/main.c", "./src/main.c"},
        {"/proj", "/proj", "."},
        {"/proj/sub", "/proj", ".."},
        {"/", "/a.c", "./a.c"},
        {"/proj", "/project/a.c", "../project/a.c"},
    };
    for (const RelativeCase& c : cases)
        EXPECT_EQ(c.expected, Platform::relativePath(c.base, c.file)) << c.base << " -> " << c.file;
}

TEST(PlatformPath, CurrentDirectoryIsAbsolute) {
    std::string current = Platform::currentDirectory();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ('/', current[0]);
    // Without a base, absolutePath starts from the current directory.
    EXPECT_EQ(current + "/x", Platform::absolutePath("x"));
}

} // namespace
