// The build's log writer: everything written from any thread is on disk, in order, once the
// log is closed; a log that cannot be opened or written takes nothing and says why.
#include "LogWriter.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

using Gui::LogWriter;

TEST(LogWriter, EverythingWrittenIsInTheFileInOrderOnceClosed) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("build.log");
    LogWriter log;
    ASSERT_TRUE(log.open(path));
    // More than may wait at once, so the writer also has to wait for the file.
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        std::string piece = std::to_string(i) + ": " + std::string(i % 9000, 'a' + i % 26) + "\n";
        log.write(piece.data(), piece.size());
        expected += piece;
    }
    // The window adds the build's last lines from another thread once the worker is done.
    std::thread([&] { log.write("Tool returned error: 1\n", 23); }).join();
    expected += "Tool returned error: 1\n";
    log.close();
    EXPECT_EQ(TestSupport::readFile(path), expected);

    // The next build's log starts empty; closing twice is harmless.
    ASSERT_TRUE(log.open(path));
    log.write("second\n", 7);
    log.close();
    log.close();
    EXPECT_EQ(TestSupport::readFile(path), "second\n");
}

TEST(LogWriter, ALogThatCannotBeOpenedTakesNothingAndSaysWhy) {
    TestSupport::TempDir dir;
    LogWriter log;
    EXPECT_FALSE(log.open(dir.file("no/such/folder/build.log")));
    EXPECT_FALSE(log.isOpen());
    log.write("lost\n", 5);
    EXPECT_EQ(log.failure(), "No such file or directory");
    EXPECT_FALSE(log.close());
    EXPECT_EQ(log.failure(), "No such file or directory");

    // A folder in its place.
    std::filesystem::create_directories(dir.file("folder/build.log"));
    EXPECT_FALSE(log.open(dir.file("folder/build.log")));
    EXPECT_EQ(log.failure(), "Is a directory");

    // The next log that opens starts without the last one's failure.
    ASSERT_TRUE(log.open(dir.file("build.log")));
    log.write("kept\n", 5);
    EXPECT_EQ(log.failure(), "");
    EXPECT_TRUE(log.close());
    EXPECT_EQ(TestSupport::readFile(dir.file("build.log")), "kept\n");
}

// The kernel's full device refuses every write as a full file system does.
TEST(LogWriter, AFileSystemThatRefusesTheWritesIsToldAsSuch) {
    LogWriter log;
    ASSERT_TRUE(log.open("/dev/full"));
    EXPECT_EQ(log.failure(), "") << "nothing written yet, nothing failed";
    std::string piece(64 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        log.write(piece.data(), piece.size());
    EXPECT_EQ(log.failure(), "No space left on device");
    EXPECT_FALSE(log.close());
}

// A real file system that fills up: the first writes go in, one is cut short, the next refused.
// What reached the file is the start of what was written, with no hole after a refusal.
TEST(LogWriter, OnAFullFileSystemItSaysSoAndKeepsTheStartWithoutAHole) {
    if (TestSupport::runCommand("/usr/bin/unshare", {"-m", "true"}).exitCode != 0)
        GTEST_SKIP() << "no mount namespace to be had here (unshare -m needs root)";
    TestSupport::TempDir dir;
    const std::string script =
        "mount --make-rprivate / && mount -t tmpfs -o size=64k tmpfs \"$1\" && "
        "exec \"$2\" \"$1/build.log\" 256";
    TestSupport::ChildResult run = TestSupport::runCommand(
        "/usr/bin/unshare", {"-m", "sh", "-c", script, "sh", dir.path(), GUI_LOG_FILL});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("failure: No space left on device\nwhole: no\nprefix: yes\n"),
              std::string::npos)
        << run.output;
    // About the 64 KB the file system holds, not nothing and not all 256.
    EXPECT_NE(run.output.find("kept: 65536 of 262"), std::string::npos) << run.output;
}

} // namespace
