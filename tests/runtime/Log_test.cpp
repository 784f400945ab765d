/*
 * Checks the log writer and the panic path, mostly in child processes, since a panic ends the
 * process that raises it. A typical test makes a temporary folder, lets runChild execute a lambda
 * there, then compares the exit status and the log.txt left behind. Patterns given to matches use
 * # where a number varies and * where other text may stand. The panic texts and the error table
 * are also checked directly in the test process, as composing them ends nothing.
 */
#include "BaseTestSupport.h"

#include "base/ErrorCodes.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <thread>

using RuntimeTest::readLog;
using RuntimeTest::runChild;
using RuntimeTest::status;
using TestSupport::TempDir;

TEST(Log, FreshStartEmptiesTheFileAndWritesFrequencyAndStartCount) {
    TempDir dir;
    dir.write("log.txt", "old contents\n");
    EXPECT_EQ(0, runChild(dir.path(), [] { Base::logWrite("hello %d\n", 7); }));
    std::string log = readLog(dir.path());
    // The pattern has no leading *, so the two header lines must be the very start of the file:
    // anything left of the old contents would break the match.
    EXPECT_TRUE(RuntimeTest::matches(log,
                                     "PerformanceFrequency: 1000000000\n"
                                     "StartCount: #\nhello 7\n"))
        << log;
}

TEST(Log, TimedLineCarriesANonNegativeStampOnTheSameLine) {
    TempDir dir;
    EXPECT_EQ(0, runChild(dir.path(), [] { Base::logTimed("SDL_QUIT"); }));
    std::string log = readLog(dir.path());
    EXPECT_TRUE(RuntimeTest::matches(log, "*\nSDL_QUIT @ #\n")) << log;
}

TEST(Log, WritesFromTwoThreadsNeverMix) {
    TempDir dir;
    EXPECT_EQ(0, runChild(dir.path(), [] {
                  auto writer = [](char c) {
                      std::string line(60, c);
                      for (int i = 0; i < 300; ++i)
                          Base::logWrite("%s\n", line.c_str());
                  };
                  // Opens the log before either thread exists, so its two header lines come first
                  // and the two getline calls below can drop them.
                  Base::logStart();
                  std::thread a(writer, 'a'), b(writer, 'b');
                  a.join();
                  b.join();
              }));
    std::istringstream lines(readLog(dir.path()));
    std::string line;
    int count = 0;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_TRUE(line == std::string(60, 'a') || line == std::string(60, 'b')) << line;
    }
    // Two writers of 300 lines each. The count catches lost lines, which the comparison in the
    // loop cannot see.
    EXPECT_EQ(600, count);
}

TEST(Log, UncreatableLogIsPanicOne) {
    TempDir dir;
    mkdir(dir.file("log.txt").c_str(), 0755); // a folder in the way
    EXPECT_EQ(1, runChild(dir.path(), [] { Base::logWrite("x"); }));
}

TEST(Panic, ErrorExitLogsTheCodeThenTheWholeTextAndExitsWithTheCode) {
    TempDir dir;
    // A parent sees only the low eight bits of an exit code, so the test compares through
    // status(): 40001 - 156 * 256 = 65.
    EXPECT_EQ(status(40001), runChild(dir.path(), [] { Base::ErrorExit(40001); }));
    std::string log = readLog(dir.path());
    EXPECT_NE(std::string::npos,
              log.find("ErrorExit 40001\nVelora Panic 40001\n\n\"Invalid resource type\"\n"))
        << log;
}

TEST(Panic, EndsThroughTheInstalledExitHookWithTheCode) {
    TempDir dir;
    EXPECT_EQ(7, runChild(dir.path(), [] {
                  Base::gExitHook = [](int code) {
                      Base::logWrite("exit hook %i\n", code);
                      // Leaves with a code of its own, so 7 shows that the hook ended the process
                      // and not the panic, whose 40003 would arrive as 67. _Exit flushes no stdio
                      // buffers on POSIX, so the hook's line must already be in the file.
                      std::_Exit(7);
                  };
                  Base::ErrorExit(40003);
              }));
    EXPECT_TRUE(RuntimeTest::matches(readLog(dir.path()),
                                     "*\nErrorExit 40003\nVelora Panic 40003\n\n"
                                     "\"Resource handle out of bounds\"\nexit hook 40003\n"))
        << readLog(dir.path());
}

TEST(Panic, ReportFormsWriteTheirPiecesThenPanic) {
    struct Case {
        std::function<void()> report;
        int code;
        const char* text;
    } cases[] = {
        {[] { Base::reportAssert("surf", "SyscallImpl", 12, 80004); },
         80004,
         "Assert failure surf in SyscallImpl @ line 12\nErrorExit 80004\n"},
        {[] { Base::reportFatal("Syscall", 159, 40007); },
         40007,
         "BFE in Syscall @ line 159\nErrorExit 40007\n"},
        {[] {
             Base::reportExpected(4, "gScreen->format->BytesPerPixel", 2, "SyscallImpl", 9, 80007);
         },
         80007,
         "Failure, not 4: gScreen->format->BytesPerPixel = 2\nin SyscallImpl @ line 9\n"
         "ErrorExit 80007\n"},
        {[] {
             // This form only logs and returns, so the case ends the child itself and expects 0.
             Base::reportFailureValue(-1, "SyscallImpl", 33);
             std::exit(0);
         },
         0,
         "-1 != 0; Failure in SyscallImpl @ line 33\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(status(c.code), runChild(dir.path(), c.report)) << c.text;
        EXPECT_NE(std::string::npos, readLog(dir.path()).find(c.text)) << readLog(dir.path());
    }
}

TEST(Panic, TextNamesTheSubsystemOnlyAboveTheBaseRange) {
    // The codes sit at the edges of their ranges: 40040 and 80010 still have a message, 40041 and
    // 80011 do not. An unknown code names no subsystem, not even just above the SDL entries.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {1, "Velora Panic 1\n\n\"Internal error\"\n"},
        {2, "Velora Panic 2\n\n\"Out of memory\"\n"},
        {40003, "Velora Panic 40003\n\n\"Resource handle out of bounds\"\n"},
        {40040, "Velora Panic 40040\n\n\"Function is not yet implemented on this platform\"\n"},
        {80007,
         "Velora Panic 80007\n\nThe SDL subsystem reports: \"The screen is not set to "
         "32-bit color depth\"\n"},
        {80010, "Velora Panic 80010\n\nThe SDL subsystem reports: \"Failed to render text\"\n"},
        {120003, "Velora Panic 120003\n\nThe BT subsystem reports: \"Negative buffer size\"\n"},
        {40041, "Velora Panic 40041\n\n\"Unknown error code\"\n"},
        {80011, "Velora Panic 80011\n\n\"Unknown error code\"\n"},
        {0, "Velora Panic 0\n\n\"Unknown error code\"\n"},
        {-5, "Velora Panic -5\n\n\"Unknown error code\"\n"},
    };
    for (const Case& c : cases) {
        char text[256];
        Base::composePanicText(c.code, text, sizeof text);
        EXPECT_STREQ(c.text, text) << c.code;
    }
}

TEST(Panic, TableHasEveryRangeAndNothingBeyond) {
    // Code 2 has a subsystem in the table, although the panic text for 2 leaves it out.
    EXPECT_STREQ("HELPERS", Base::errorSubsystem(2));
    EXPECT_EQ(nullptr, Base::errorSubsystem(3));
    EXPECT_STREQ("BASE", Base::errorSubsystem(40001));
    EXPECT_STREQ("Resource file inconsistent", Base::errorMessage(40007));
    EXPECT_STREQ("Sound channel inactive", Base::errorMessage(40024));
    EXPECT_STREQ("Memory alignment error", Base::errorMessage(40030));
    EXPECT_STREQ("Failed to read MIME type", Base::errorMessage(40031));
    EXPECT_STREQ("Environment variable VELORADIR could not be found", Base::errorMessage(80003));
    EXPECT_STREQ("Maximum SDP level reached", Base::errorMessage(120001));
    EXPECT_EQ(nullptr, Base::errorMessage(40000));
    EXPECT_EQ(nullptr, Base::errorMessage(120004));
}

TEST(Panic, TextIsCutToTheBuffer) {
    // The 19 characters of the first line and the terminating zero fill the 20 bytes exactly; the
    // blank line and the message are dropped.
    char text[20];
    Base::composePanicText(80007, text, sizeof text);
    EXPECT_STREQ("Velora Panic 80007\n", text);
}
