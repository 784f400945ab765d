// The tool runners' failure steps through the system-call seam, and the tool set that runs
// several tools at once and stops them.
#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Which call fails, how often it may succeed first, and with which errno.
struct Fault {
    enum Call { kPipe, kSpawn, kRead, kWait } call;
    // With kPipe, 0 fails the output pipe, which is made first, and 1 lets that through and fails
    // the input pipe.
    int succeedFirst;
    int error;
};
// The fakes are installed as plain functions and can't carry state of their own, so the fault and
// the count of calls live here; inject() sets both.
Fault fault;
int calls;

// The && keeps other kinds of call from being counted. Once the limit is reached each further call
// fails: with succeedFirst 1, the first compares 0 >= 1 and passes, the second 1 >= 1 and fails.
bool failsNow(Fault::Call call) { return fault.call == call && calls++ >= fault.succeedFirst; }

int fakePipe(int fds[2], int flags) {
    if (failsNow(Fault::kPipe)) {
        errno = fault.error;
        return -1;
    }
    return Platform::realSystemCalls().makePipe(fds, flags);
}
int fakeSpawn(pid_t* pid,
              const char* path,
              const posix_spawn_file_actions_t* actions,
              const posix_spawnattr_t* attributes,
              char* const argv[],
              char* const envp[]) {
    // posix_spawn returns its error instead of setting errno, so this fake differs from the other
    // three.
    if (failsNow(Fault::kSpawn))
        return fault.error;
    return Platform::realSystemCalls().spawn(pid, path, actions, attributes, argv, envp);
}
ssize_t fakeRead(int fd, void* buffer, size_t count) {
    if (failsNow(Fault::kRead)) {
        errno = fault.error;
        return -1;
    }
    return Platform::realSystemCalls().readPipe(fd, buffer, count);
}
pid_t fakeWait(pid_t pid, int* status, int options) {
    if (failsNow(Fault::kWait)) {
        // The child is still reaped, so that the test leaves none behind.
        Platform::realSystemCalls().waitChild(pid, status, options);
        errno = fault.error;
        return -1;
    }
    return Platform::realSystemCalls().waitChild(pid, status, options);
}

class SeamTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so that later tests in the same program don't inherit the
    // fakes.
    void TearDown() override { Platform::setSystemCalls(Platform::realSystemCalls()); }
    void inject(Fault f) {
        fault = f;
        calls = 0;
        Platform::setSystemCalls({fakePipe, fakeSpawn, fakeRead, fakeWait});
    }
};

struct StepCase {
    Fault fault;
    Platform::ProcessStep step;
};

// The reported code must be the injected errno itself, and the step must name the call that
// failed.
const StepCase kStepCases[] = {
    {{Fault::kPipe, 0, EMFILE}, Platform::kStepOutputPipe},
    {{Fault::kPipe, 1, ENFILE}, Platform::kStepInputPipe},
    {{Fault::kSpawn, 0, EAGAIN}, Platform::kStepStart},
    {{Fault::kRead, 0, EIO}, Platform::kStepRead},
    {{Fault::kWait, 0, ECHILD}, Platform::kStepWait},
};

TEST_F(SeamTest, EachFailingCallGivesItsStepOnBothRunners) {
    for (const StepCase& c : kStepCases) {
        inject(c.fault);
        Platform::ProcessResult one =
            Platform::runProcess("sh -c \"echo hi\"", true, [](const char*, size_t) {});
        EXPECT_EQ(one.failedStep, c.step) << "one tool, step " << c.step;
        EXPECT_EQ(one.code, c.fault.error) << "one tool, step " << c.step;

        // The first runner has used up the count. Without a fresh one, the case that should fail
        // on the second pipe would fail on the first and report kStepOutputPipe.
        inject(c.fault);
        Platform::ToolSet tools;
        tools.start("sh -c \"echo hi\"", 5);
        for (int i = 0; i < 100 && tools.runningCount() > 0; ++i)
            tools.waitForProgress(1000);
        Platform::FinishedTool done;
        // A tool that never started is still handed out as finished, under its tag, with the error
        // in its result.
        ASSERT_TRUE(tools.takeFinished(&done)) << c.step;
        EXPECT_EQ(done.tag, 5u);
        EXPECT_EQ(done.result.failedStep, c.step) << "tool set, step " << c.step;
        EXPECT_EQ(done.result.code, c.fault.error) << "tool set, step " << c.step;
    }
    // The seam put back, the same command runs.
    Platform::setSystemCalls(Platform::realSystemCalls());
    Platform::ProcessResult fine =
        Platform::runProcess("sh -c \"echo hi\"", true, [](const char*, size_t) {});
    EXPECT_EQ(fine.failedStep, Platform::kStepNone);
}

// Drives the set until nothing runs, then files each finished tool under its tag. The deadline
// keeps a stuck tool from hanging the test; such a tool is then simply absent from the map.
void runAll(Platform::ToolSet& tools, std::map<size_t, Platform::FinishedTool>& finished) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (tools.runningCount() > 0 && Clock::now() < deadline)
        tools.waitForProgress(1000);
    Platform::FinishedTool done;
    while (tools.takeFinished(&done))
        finished[done.tag] = std::move(done);
}

TEST(ToolSet, RunsToolsTogetherAndKeepsEachOnesOutputApart) {
    Platform::ToolSet tools;
    auto begin = Clock::now();
    // One after another these would take at least 8 x 0.5 = 4 seconds, so finishing within 2.5
    // proves an overlap. Each number shows up in the output, the exit code and the tag, so
    // mixed-up results would be noticed.
    for (size_t i = 0; i < 8; ++i) {
        std::string n = std::to_string(i);
        tools.start("sh -c \"echo out" + n + "; sleep 0.5; echo err" + n + " >&2; exit " + n + "\"",
                    i);
    }
    tools.start("no-such-program-here", 99);
    std::map<size_t, Platform::FinishedTool> finished;
    runAll(tools, finished);
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_LT(seconds, 2.5) << "eight half-second tools did not overlap";
    ASSERT_EQ(finished.size(), 9u);
    for (size_t i = 0; i < 8; ++i) {
        std::string n = std::to_string(i);
        EXPECT_EQ(finished[i].output.text(), "out" + n + "\nerr" + n + "\n");
        EXPECT_EQ(finished[i].result.code, static_cast<int>(i));
        EXPECT_EQ(finished[i].result.failedStep, Platform::kStepNone);
    }
    EXPECT_EQ(finished[99].result.failedStep, Platform::kStepStart);
    EXPECT_EQ(finished[99].result.code, ENOENT);
}

TEST(ToolSet, StopEndsTheWholeGroupAndReportsTheSignal) {
    TestSupport::TempDir dir;
    std::string marker = dir.file("grandchild-lived");
    Platform::ToolSet tools;
    // A tool whose own child would outlive it, and one that ignores SIGTERM.
    tools.start("sh -c \"(sleep 3; touch '" + marker + "') & sleep 30\"", 1);
    tools.start("sh -c \"trap '' TERM; echo ready; sleep 30\"", 2);
    // Stopped before its trap is set, the second tool would die of SIGTERM with 143 instead of the
    // 137 expected below.
    tools.waitForProgress(2000); // "ready": the trap is in place
    auto begin = Clock::now();
    // SIGTERM goes out first and SIGKILL follows for what is left after the 300 ms grace. All
    // tools have ended by the time this returns, so runAll() below only collects them.
    tools.stop(SIGTERM, 300);
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(tools.runningCount(), 0u);
    std::map<size_t, Platform::FinishedTool> finished;
    runAll(tools, finished);
    EXPECT_EQ(finished[1].result.code, 128 + SIGTERM);
    EXPECT_EQ(finished[2].result.code, 128 + SIGKILL);
    EXPECT_EQ(finished[2].output.text(), "ready\n");
    // Longer than the 3 seconds the background child sleeps, so had it survived, its marker would
    // be there by now.
    sleep(4);
    std::ifstream lived(marker);
    EXPECT_FALSE(lived.good()) << "the tool's own child survived the stop";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
}

TEST(ToolSet, EachToolLeadsAProcessGroupOfItsOwn) {
    Platform::ToolSet tools;
    // ps prints the shell's process group and echo its pid; equal numbers mean that the shell
    // leads the group. ps may pad its number with spaces, which stoi skips.
    tools.start("sh -c \"ps -o pgid= -p $$; echo $$\"", 0);
    std::map<size_t, Platform::FinishedTool> finished;
    runAll(tools, finished);
    std::string out = finished[0].output.text();
    size_t line = out.find('\n');
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(std::stoi(out.substr(0, line)), std::stoi(out.substr(line + 1)));
    // If the tool shared our group, a signal sent to the group would hit the test program too.
    EXPECT_NE(std::stoi(out.substr(0, line)), getpgrp());
}

} // namespace
