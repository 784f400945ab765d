// The trace switch of vlbuild and VeloraBuild, each case in a child of its own: the library's
// printf lines, the program's own console lines and a started program's output, as they reach
// the real standard output.
#include "platform/TraceLines.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string printedWith(bool verbose) {
    TestSupport::ChildResult child = TestSupport::runInChild([verbose] {
        Platform::TraceLines trace(verbose);
        std::printf("trace %d\n", 1);
        std::puts("trace 2");
        std::fprintf(trace.console(), "console\n");
        std::fflush(trace.console());
        // A started program writes to descriptor 1 itself.
        if (std::system("echo started") != 0)
            std::exit(3);
        std::fflush(nullptr);
        std::exit(0);
    });
    EXPECT_EQ(child.exitCode, 0);
    return child.output;
}

TEST(TraceLines, OnlyVerboseShowsTheLibrarysLinesAndStartedProgramsAlwaysPrint) {
    EXPECT_EQ(printedWith(false), "console\nstarted\n");
    EXPECT_EQ(printedWith(true), "trace 1\ntrace 2\nconsole\nstarted\n");
}

} // namespace
