/*
 * Checks the text and exit code of each error report. Most reports end the process, so every case
 * runs in a child through runInChild, which returns what the child printed and how it exited. A
 * report that should let the program continue is recognised by exit code 0 and, where the case
 * prints more afterwards, by that later text.
 */
#include "util/Report.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using TestSupport::runInChild;

// The next line must hold the VL_ASSERT call, because the expected message is built from this
// number. Anything inserted between the two lines makes the assert case fail.
constexpr int kAssertLine = __LINE__ + 1;
void failingAssert() { VL_ASSERT(1 + 1 == 3, 120001); }

struct ReportCase {
    const char* name;
    std::function<void()> report;
    const char* output;
    int exitCode;
};

TEST(Report, EachFormPrintsItsTextAndEndsWithItsCode) {
    // Has to outlive the table below, which keeps only the pointer from c_str(). The same holds
    // for any other expected text built at run time. The assert's exit code there is masked
    // because a process status keeps eight bits: 120001 & 0xff is 193.
    const std::string assertText = "Assert failure 1 + 1 == 3 in Report_test.cpp @ line " +
                                   std::to_string(kAssertLine) + "\nError code 120001\n";
    const ReportCase cases[] = {
        {"bfe",
         [] { VLUtil::fatalError(6, "String.cpp", 206); },
         "BFE 6 String.cpp:206\nError code 6\n",
         6},
        {"bfe cuts folders",
         [] { VLUtil::fatalError(6, "C:\\kit\\src\\Vector.h", 53); },
         "BFE 6 Vector.h:53\nError code 6\n",
         6},
        {"exit", [] { VLUtil::exitReport(3); }, "Error code 3\n", 3},
        {"bluetooth",
         [] { VLUtil::bluetoothFatalError("Discovery.cpp", 88); },
         "BFE in Discovery.cpp @ line 88\nError code 1\n",
         1},
        {"assert", failingAssert, assertText.c_str(), 120001 & 0xff},
        {"gle then bfe",
         [] {
             // Set directly before the report, since another library call could overwrite errno.
             // The expected 2 and, further down, 111 are the Linux values of these constants.
             errno = ENOENT;
             VLUtil::reportLastError();
             VLUtil::fatalError(6, "Config.cpp", 12);
         },
         "GLE 2, BFE 6 Config.cpp:12\nError code 6\n",
         6},
        {"socket failure carries on",
         [] {
             errno = ECONNREFUSED;
             VLUtil::socketFailure("Http.cpp", 40);
             std::printf("after\n");
         },
         "Failure 111 in Http.cpp @ line 40\nafter\n",
         0},
        {"assert that holds", [] { VL_ASSERT(2 > 1, 5); }, "", 0},
    };
    for (const ReportCase& c : cases) {
        auto result = runInChild(c.report);
        EXPECT_EQ(c.output, result.output) << c.name;
        EXPECT_EQ(c.exitCode, result.exitCode) << c.name;
    }
}

TEST(Report, OutputPrintedBeforeTheReportIsKept) {
    auto result = runInChild([] {
        // Output to something other than a terminal usually waits in the stdio buffer, so an exit
        // that skipped flushing would lose this line. The test also fixes the order: earlier
        // output first, then the report.
        std::printf("Building for %d devices\n\n", 2);
        VLUtil::fatalError(6, "Build.cpp", 1);
    });
    EXPECT_EQ("Building for 2 devices\n\nBFE 6 Build.cpp:1\nError code 6\n", result.output);
}

} // namespace
