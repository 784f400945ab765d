// The file services: reading only what is a regular file, within a bound and without waiting,
// and saving so that a failure loses nothing.
#include "platform/File.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

namespace {

using TestSupport::TempDir;

// What readRegularFile makes of `path`, run in a child that is killed after a few seconds, so
// a read that waits fails the test instead of stopping it: "read <bytes>", or the problem's
// kind and text.
std::string readInChild(const std::string& path, size_t limit) {
    TestSupport::ChildResult child = TestSupport::runInChild(
        [&] {
            std::string bytes;
            Platform::ReadProblem why;
            if (Platform::readRegularFile(path, limit, bytes, &why))
                std::printf("read %s", bytes.c_str());
            else
                std::printf("%d %s [%s]", why.kind, why.text().c_str(), bytes.c_str());
            std::exit(0);
        },
        5);
    if (child.signal != 0)
        return "ended by signal " + std::to_string(child.signal);
    return child.output;
}

std::string
problem(Platform::ReadProblem::Kind kind, const std::string& text, const std::string& head = "") {
    return std::to_string(kind) + " " + text + " [" + head + "]";
}

struct ReadCase {
    const char* name;
    std::function<std::string(const TempDir&)> make; // the path to read
    size_t limit;
    std::string expected;
};

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheBoundAndNeverWaits) {
    using P = Platform::ReadProblem;
    const ReadCase cases[] = {
        {"file", [](const TempDir& d) { return d.write("a.txt", "hello"); }, 100, "read hello"},
        {"empty file", [](const TempDir& d) { return d.write("e.txt", ""); }, 100, "read "},
        {"exactly the bound",
         [](const TempDir& d) { return d.write("a.txt", "hello"); },
         5,
         "read hello"},
        {"one past the bound",
         [](const TempDir& d) { return d.write("a.txt", "hello"); },
         4,
         problem(P::TooLarge, "is larger than the reader takes", "hell")},
        {"link to a file",
         [](const TempDir& d) {
             std::string target = d.write("a.txt", "linked");
             EXPECT_EQ(0, symlink(target.c_str(), d.file("link").c_str()));
             return d.file("link");
         },
         100,
         "read linked"},
        {"folder",
         [](const TempDir& d) {
             std::filesystem::create_directory(d.file("folder"));
             return d.file("folder");
         },
         100,
         problem(P::NotRegularFile, "is a folder")},
        {"named pipe without a writer",
         [](const TempDir& d) {
             mkfifo(d.file("pipe").c_str(), 0644);
             return d.file("pipe");
         },
         100,
         problem(P::NotRegularFile, "is a named pipe")},
        {"endless device",
         [](const TempDir&) { return std::string("/dev/zero"); },
         100,
         problem(P::NotRegularFile, "is a device")},
        {"missing",
         [](const TempDir& d) { return d.file("missing"); },
         100,
         problem(P::CannotOpen, "No such file or directory")},
        {"below a file",
         [](const TempDir& d) { return d.write("a.txt", "x") + "/b"; },
         100,
         problem(P::CannotOpen, "Not a directory")},
    };
    for (const ReadCase& c : cases) {
        TempDir dir;
        std::string path = c.make(dir);
        EXPECT_EQ(readInChild(path, c.limit), c.expected) << c.name;
    }
}

TEST(ReadRegularFile, AFileWhoseSizeSaysNothingIsStillBounded) {
    // Files under /proc are regular and report a size of 0 whatever they hold.
    std::string status = readInChild("/proc/self/status", 1 << 20);
    EXPECT_EQ(status.rfind("read Name:", 0), 0u) << status;
    EXPECT_EQ(readInChild("/proc/self/status", 5),
              problem(Platform::ReadProblem::TooLarge, "is larger than the reader takes", "Name:"));
}

TEST(OpenRegularFile, GivesABlockingDescriptorClosedOnExec) {
    TempDir dir;
    std::string path = dir.write("a.xml", "<a/>");
    int fd = Platform::openRegularFile(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[8] = {};
    EXPECT_EQ(read(fd, bytes, sizeof bytes), 4);
    close(fd);
    Platform::ReadProblem why;
    EXPECT_EQ(Platform::openRegularFile(dir.path(), &why), -1);
    EXPECT_EQ(why.kind, Platform::ReadProblem::NotRegularFile);
}

TEST(ReplaceFile, WritesWholeAndKeepsMode) {
    TempDir dir;
    std::string path = dir.write("config.xml", "old");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(Platform::replaceFile(path, "new text", 8));
    EXPECT_EQ(TestSupport::readFile(path), "new text");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_FALSE(Platform::replaceFile(dir.file("missing/folder/file"), "x", 1));
}

TEST(ReplaceFile, ASymbolicLinkKeepsPointingAtTheFileItNames) {
    // A configuration kept elsewhere and linked into the kit must stay linked after saving.
    TempDir dir;
    std::string target = dir.write("elsewhere/config.xml", "old");
    std::string link = dir.file("config.xml");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(Platform::replaceFile(link, "new", 3));
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(TestSupport::readFile(target), "new");
}

TEST(ReplaceFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    std::string path = dir.write("project.vlp", "the old, complete text");
    TestSupport::ChildResult child = TestSupport::runInChild([&path] {
        // A file size limit stands in for a full disk: writes past it fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(100000, 'x');
        std::exit(Platform::replaceFile(path, big.data(), big.size()) ? 1 : 0);
    });
    EXPECT_EQ(child.exitCode, 0) << "the write did not report its failure";
    EXPECT_EQ(TestSupport::readFile(path), "the old, complete text");
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";
}

// Runs `body` in a child in which `folder` takes no new file, for root as well: a non-root
// user gets the folder's write bits taken away; root (whom permission bits do not bind) gets
// a mount namespace of its own, where the folder is a read-only bind mount and, when
// `writableFile` is given, that file a writable bind mount over its own place (so without it,
// root cannot write the folder's files either). The child's
// exit code is returned; 77 means the machine cannot make such a folder.
int inUnwritableFolder(const std::string& folder,
                       const std::string& writableFile,
                       const std::function<bool()>& body) {
    TestSupport::ChildResult child = TestSupport::runInChild(
        [&] {
            if (geteuid() != 0) {
                chmod(folder.c_str(), 0555);
                bool ok = body();
                chmod(folder.c_str(), 0755);
                std::exit(ok ? 0 : 1);
            }
            const char* where = folder.c_str();
            bool ready = unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         mount(where, where, nullptr, MS_BIND, nullptr) == 0;
            if (ready && !writableFile.empty()) {
                const char* file = writableFile.c_str();
                ready = mount(file, file, nullptr, MS_BIND, nullptr) == 0;
            }
            ready = ready &&
                    mount(nullptr, where, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
            if (!ready) {
                std::printf("cannot make a read-only folder here: %s", std::strerror(errno));
                std::exit(77);
            }
            std::exit(body() ? 0 : 1);
        },
        10);
    if (child.exitCode == 77)
        std::printf("%s\n", child.output.c_str());
    return child.exitCode;
}

TEST(ReplaceFile, AFolderThatTakesNoNewFileGetsTheFileWrittenInPlace) {
    TempDir dir;
    std::string path = dir.write("kit/bin/config.xml", "the old text, longer than the new one");
    chmod(path.c_str(), 0640);
    std::string folder = dir.file("kit/bin");
    int code = inUnwritableFolder(folder, path, [&] {
        // The folder really is closed to new files here, whoever runs the test.
        int probe = open((folder + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (probe >= 0) {
            std::printf("the folder took a new file");
            return false;
        }
        return Platform::replaceFile(path, "new text", 8);
    });
    if (code == 77)
        GTEST_SKIP() << "this machine cannot make a folder that takes no new file";
    EXPECT_EQ(code, 0) << "the save failed";
    EXPECT_EQ(TestSupport::readFile(path), "new text");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "something was left in the folder";
}

TEST(ReplaceFile, ThroughALinkTheLinkedFileIsWrittenInPlace) {
    TempDir dir;
    std::string target = dir.write("elsewhere/config.xml", "old");
    std::string link = dir.file("kit/config.xml");
    std::filesystem::create_directory(dir.file("kit"));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    int code = inUnwritableFolder(
        dir.file("elsewhere"), target, [&] { return Platform::replaceFile(link, "new", 3); });
    if (code == 77)
        GTEST_SKIP() << "this machine cannot make a folder that takes no new file";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TestSupport::readFile(target), "new");
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(ReplaceFile, NeitherFolderNorFileWritableFailsAndKeepsTheFile) {
    TempDir dir;
    std::string path = dir.write("kit/config.xml", "old");
    std::string folder = dir.file("kit");
    chmod(path.c_str(), 0444);
    int code =
        inUnwritableFolder(folder, "", [&] { return !Platform::replaceFile(path, "new", 3); });
    if (code == 77)
        GTEST_SKIP() << "this machine cannot make a folder and its file read-only for this user";
    EXPECT_EQ(code, 0) << "the save reported success";
    EXPECT_EQ(TestSupport::readFile(path), "old");
}

// Paths written where letter case does not count, found as spelled on disk piece by piece.
TEST(FindIgnoringCase, SpellsEachPieceAsOnDiskAndKeepsTheRestAsWritten) {
    TempDir dir;
    dir.write("Src/GUI/CheckBox.cpp", "");
    dir.write("Src/GUI/checkbox.CPP", ""); // a second match: the first in byte order wins
    dir.write("shared/util.c", "");
    const std::string base = dir.path() + "/Src/";
    struct Case {
        std::string path;
        bool found;
        std::string spelled;
    };
    const Case cases[] = {
        {"GUI/CheckBox.cpp", true, "GUI/CheckBox.cpp"},
        {".\\gui\\checkBOX.cpp", true, ".\\GUI\\CheckBox.cpp"},
        {"gui//CHECKBOX.cpp", true, "GUI//CheckBox.cpp"},
        {"..\\SHARED\\Util.C", true, "..\\shared\\util.c"},
        {"gui", true, "GUI"},
        {"gui/none.cpp", false, ""},
        {"none/CheckBox.cpp", false, ""},
        {"G:\\engine\\a.c", false, ""},
        {"GUI/CheckBox.cpp/x", false, ""},
    };
    for (const Case& c : cases) {
        std::string spelled = "untouched";
        EXPECT_EQ(Platform::findIgnoringCase(base, c.path, spelled), c.found) << c.path;
        EXPECT_EQ(spelled, c.found ? c.spelled : "untouched") << c.path;
    }
}

} // namespace
