/*
 * Feeds fixed inputs to the path helpers and compares the results after text() has copied them
 * into std::string. Calls that need no known folder run as plain tests, while the rest use a
 * fixture that enters a fresh temporary folder, so relative inputs resolve against a path the test
 * can name. The calls that print a trace run inside captureStdout, which keeps it out of the test
 * log or hands it back for comparison.
 */
#include "util/Paths.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using TestSupport::captureStdout;
using VLUtil::String;

std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

TEST(Paths, GetEnv) {
    setenv("VL_PATHS_TEST", "C:\\kit", 1);
    EXPECT_EQ("C:\\kit", text(VLUtil::getEnv("VL_PATHS_TEST")));
    // An unset variable must read as an empty string, so a caller cannot tell it from one set to
    // nothing.
    unsetenv("VL_PATHS_TEST");
    EXPECT_EQ("", text(VLUtil::getEnv("VL_PATHS_TEST")));
}

TEST(Paths, ToBackslashes) {
    // Each slash becomes one backslash and existing backslashes stay, so the mixed pair in the
    // middle comes out as two and is not collapsed.
    EXPECT_EQ("a\\b\\\\c\\", text(VLUtil::toBackslashes("a/b\\/c/")));
    String source("x/y");
    VLUtil::toBackslashes(source);
    EXPECT_EQ("x/y", text(source));
}

TEST(Paths, LastPathPiece) {
    const std::pair<const char*, const char*> cases[] = {
        {"profiles\\runtimes\\1", "1"},
        {"profiles/runtimes/S60v3", "S60v3"},
        {"mixed\\and/slash", "slash"},
        {"bare", "bare"},
        {"ends\\", ""},
        {"", ""},
        {"a/..", ".."}, // the text alone: nothing is folded
    };
    for (const auto& [path, piece] : cases)
        EXPECT_EQ(piece, text(VLUtil::lastPathPiece(path))) << path;
}

class PathsInFolder : public testing::Test {
protected:
    // Must stay declared before inDir, whose initializer calls dir.path(). Members are destroyed
    // in reverse order, so inDir also goes before the folder it was built from.
    TestSupport::TempDir dir;
    TestSupport::ScopedCurrentDirectory inDir{dir.path()};
};

TEST_F(PathsInFolder, CurrentDirectory) {
    EXPECT_EQ(dir.path(), text(VLUtil::getCurrentDirectory()));
}

TEST_F(PathsInFolder, AbsoluteDirectoryOfABareNameIsTheCurrentFolder) {
    String result;
    std::string trace = captureStdout([&] { result = VLUtil::getAbsoluteDirectory("demo.vlp"); });
    EXPECT_EQ(dir.path() + "/", text(result));
    EXPECT_EQ("getting absolute path for: demo.vlp\nresult: " + dir.path() + "/\n", trace);
}

TEST_F(PathsInFolder, AbsoluteDirectoryCases) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // Either slash separates folders, the result uses forward slashes and keeps its last one, and
    // ".." removes the folder before it. A path already ending in a slash is taken whole as the
    // directory.
    const Case cases[] = {
        {"sub\\demo.vlp", dir.path() + "/sub/"},
        {"sub/deeper/../demo.vlp", dir.path() + "/sub/"},
        {"/abs/dir/", "/abs/dir/"},
        {"/abs/dir/file", "/abs/dir/"},
        {"/file", "/"},
    };
    for (const Case& c : cases) {
        String result;
        captureStdout([&] { result = VLUtil::getAbsoluteDirectory(c.path); });
        EXPECT_EQ(c.expected, text(result)) << c.path;
    }
}

TEST_F(PathsInFolder, FileName) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"C:\\dir\\", ""},
        {"/a/b.c", "b.c"},
        {"dir\\x.vlp", "x.vlp"},
        {"bare.vlp", "bare.vlp"},
        {"a/b/../c.c", "c.c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, text(VLUtil::getFileName(c.path))) << c.path;
}

TEST_F(PathsInFolder, RelativePathCases) {
    struct Case {
        std::string base;
        std::string file;
        const char* expected;
    };
    // Results start with "./" below the base. From /proj to /x/b.c nothing is shared but the root,
    // so one "../" leaves proj and x/b.c follows. A relative file is first resolved against the
    // current folder, which is why dir.path() works as its base.
    const Case cases[] = {
        {"/proj", "/proj/a.c", "./a.c"},
        {"/proj", "/x/b.c", "../x/b.c"},
        {"\\proj", "/proj\\src\\main.c", "./src/main.c"},
        {"/proj/", "/proj/src/main.c", "./src/main.c"},
        {dir.path(), "sub/file.c", "./sub/file.c"},
    };
    for (const Case& c : cases) {
        String result;
        captureStdout([&] { result = VLUtil::makeRelativePath(c.base.c_str(), c.file.c_str()); });
        EXPECT_EQ(c.expected, text(result)) << c.base << " -> " << c.file;
    }
}

TEST_F(PathsInFolder, RelativePathTrace) {
    std::string trace = captureStdout([] { VLUtil::makeRelativePath("/proj", "/proj/a.c"); });
    EXPECT_EQ("making relative path:\nBase   : /proj\nPath   : /proj/a.c\nResult : ./a.c\n", trace);
}

} // namespace
