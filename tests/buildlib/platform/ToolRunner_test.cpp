// The one runner of tools: the working folder given to the spawn, a stop from another thread
// that ends the wait at once, a tool that ignores SIGTERM or leaves a child in the background,
// output kept in bounded memory with the rest spilled to a file, and the open-file limit.
#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `pid` is still a process that runs (a zombie waiting for its reaper does not).
bool isRunning(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Waits (bounded) until `path` holds a line end; its text.
std::string waitForLine(const std::string& path) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string text;
    while (Clock::now() < deadline && (text = readFile(path)).find('\n') == std::string::npos)
        usleep(10 * 1000);
    return text;
}

std::string cwd() {
    char here[4096];
    return getcwd(here, sizeof here) != nullptr ? here : "";
}

TEST(ToolRunner, RunsEachToolInTheFolderItIsGivenAndLeavesOursAlone) {
    TestSupport::TempDir dir;
    std::string folder = dir.path() + "/a \"quoted\" & folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string before = cwd();
    struct Case {
        std::string folder;
        std::string printed;
    };
    for (const Case& c : {Case{folder, folder + "\n"}, Case{"", before + "\n"}}) {
        Platform::ToolStart tool;
        tool.commandLine = "pwd";
        tool.folder = c.folder;
        std::string output;
        tool.sink = [&output](const char* bytes, size_t count) { output.append(bytes, count); };
        Platform::ProcessResult result = Platform::runToolToEnd(tool, nullptr);
        EXPECT_EQ(result.failedStep, Platform::kStepNone) << c.folder;
        EXPECT_EQ(output, c.printed) << c.folder;
        EXPECT_EQ(cwd(), before) << c.folder;
    }
    // A folder that is not there is a failed start, with the system's reason.
    Platform::ToolStart missing;
    missing.commandLine = "pwd";
    missing.folder = dir.path() + "/not-there";
    missing.sink = [](const char*, size_t) {};
    Platform::ProcessResult result = Platform::runToolToEnd(missing, nullptr);
    EXPECT_EQ(result.failedStep, Platform::kStepStart);
    EXPECT_EQ(result.code, ENOENT);
}

// Variables given to a tool come on top of ours: a new one is added, one of ours with the same
// name is replaced (once, not twice), and the rest of ours stay; our own environment is left.
TEST(ToolRunner, GivesAToolItsVariablesOverOurs) {
    setenv("VL_TOOL_KEPT", "kept", 1);
    setenv("VL_TOOL_REPLACED", "ours", 1);
    Platform::ToolStart tool;
    tool.commandLine = "env";
    tool.environment = {"VL_TOOL_REPLACED=theirs", "VL_TOOL_ADDED=a b=c"};
    std::string output;
    tool.sink = [&output](const char* bytes, size_t count) { output.append(bytes, count); };
    Platform::ProcessResult result = Platform::runToolToEnd(tool, nullptr);
    EXPECT_EQ(result.failedStep, Platform::kStepNone);
    for (const char* line :
         {"\nVL_TOOL_KEPT=kept\n", "\nVL_TOOL_REPLACED=theirs\n", "\nVL_TOOL_ADDED=a b=c\n"})
        EXPECT_NE(("\n" + output).find(line), std::string::npos) << line << output;
    EXPECT_EQ(output.find("VL_TOOL_REPLACED=ours"), std::string::npos) << output;
    EXPECT_EQ(output.find("VL_TOOL_REPLACED="), output.rfind("VL_TOOL_REPLACED=")) << output;
    EXPECT_STREQ(std::getenv("VL_TOOL_REPLACED"), "ours");
    EXPECT_EQ(std::getenv("VL_TOOL_ADDED"), nullptr);
    unsetenv("VL_TOOL_KEPT");
    unsetenv("VL_TOOL_REPLACED");
}

struct StopCase {
    const char* name;
    std::string script; // writes its pid and its background child's pid to $1, then sleeps
    int signal;         // what the stop asks for
    int code;           // what the tool ends with
};

TEST(ToolRunner, AStopFromAnotherThreadEndsTheToolAndEverythingItStartedAtOnce) {
    const StopCase cases[] = {
        {"a sleeping tool", "sleep 30 & echo $$ $! > \"$1\"; wait", SIGTERM, 128 + SIGTERM},
        {"the stop's own signal", "sleep 30 & echo $$ $! > \"$1\"; wait", SIGINT, 128 + SIGINT},
        {"a tool that ignores SIGTERM",
         "trap '' TERM; sleep 30 & echo $$ $! > \"$1\"; wait; wait",
         SIGTERM,
         128 + SIGKILL},
        {"a tool that closed its output and runs on",
         "exec >/dev/null 2>&1; sleep 30 & echo $$ $! > \"$1\"; wait",
         SIGTERM,
         128 + SIGTERM},
        // Started twice over, the child is nobody's child of the tool's once the middle shell
        // has gone; it ignores SIGTERM, lets go of the pipe and outlives the tool's end.
        {"a child left in the background that ignores SIGTERM",
         "(trap '' TERM; exec sleep 30) </dev/null >/dev/null 2>&1 & echo $$ $! > \"$1\"; "
         "exec sleep 30",
         SIGTERM,
         128 + SIGTERM},
    };
    for (const StopCase& c : cases) {
        TestSupport::TempDir dir;
        std::string pids = dir.file("pids");
        Platform::StopFlag stop;
        std::thread stopper([&] {
            waitForLine(pids);
            stop.request(c.signal);
        });
        Platform::ToolStart tool;
        tool.commandLine =
            "sh -c " + Platform::quoteArgument(c.script) + " tool " + Platform::quoteArgument(pids);
        tool.sink = [](const char*, size_t) {};
        auto begin = Clock::now();
        Platform::ProcessResult result = Platform::runToolToEnd(tool, &stop);
        double seconds = secondsSince(begin);
        stopper.join();
        EXPECT_LT(seconds, 10.0) << c.name;
        EXPECT_EQ(result.failedStep, Platform::kStepNone) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        std::istringstream started(readFile(pids));
        pid_t shell = 0;
        pid_t background = 0;
        started >> shell >> background;
        ASSERT_GT(background, 0) << c.name;
        // The background child is reaped by whoever inherited it; give that a moment.
        for (int i = 0; i < 200 && isRunning(background); ++i)
            usleep(10 * 1000);
        EXPECT_FALSE(isRunning(shell)) << c.name;
        EXPECT_FALSE(isRunning(background)) << c.name << ": the background child survived";
    }
}

TEST(ToolRunner, AStopAskedBeforeTheStartRunsNothing) {
    TestSupport::TempDir dir;
    std::string marker = dir.file("ran");
    Platform::StopFlag stop;
    stop.request(SIGHUP);
    stop.request(SIGTERM); // the first request's signal stays
    Platform::ToolStart tool;
    tool.commandLine = "touch " + Platform::quoteArgument(marker);
    Platform::ProcessResult result = Platform::runToolToEnd(tool, &stop);
    EXPECT_EQ(result.code, 128 + SIGHUP);
    EXPECT_EQ(result.failedStep, Platform::kStepNone);
    EXPECT_FALSE(std::ifstream(marker).good());

    // Cleared, the flag lets tools run again, and a later stop wakes a wait again.
    stop.clear();
    EXPECT_FALSE(stop.isRequested());
    result = Platform::runToolToEnd(tool, &stop);
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(std::ifstream(marker).good());
}

// A tool printing `bytes` bytes of a pattern that tells its own bytes apart from another's.
std::string printer(int id, size_t bytes) {
    return "sh -c \"yes line-of-tool-" + std::to_string(id) + " | head -c " +
           std::to_string(bytes) + "\"";
}

std::string expectedOutput(int id, size_t bytes) {
    std::string line = "line-of-tool-" + std::to_string(id) + "\n";
    std::string text;
    while (text.size() < bytes)
        text += line;
    text.resize(bytes);
    return text;
}

TEST(ToolRunner, OutputPastTheMemoryBoundSpillsToAFileAndComesBackWhole) {
    const size_t toolMemory = 64 * 1024;
    const size_t setMemory = 100 * 1024;
    const size_t printed = 3 * 1024 * 1024;
    Platform::ToolSet tools(nullptr, toolMemory, setMemory);
    // A small one first, alone: it stays in memory. Then three that pass both bounds together.
    tools.start(printer(3, 1000), 3);
    for (int i = 0; i < 100 && tools.runningCount() > 0; ++i)
        tools.waitForProgress(1000);
    for (int id = 0; id < 3; ++id)
        tools.start(printer(id, printed), static_cast<size_t>(id));
    size_t most = 0;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (tools.runningCount() > 0 && Clock::now() < deadline) {
        tools.waitForProgress(1000);
        most = std::max(most, tools.memoryInUse());
    }
    EXPECT_LE(most, setMemory) << "the running tools' kept output passed the set's bound";
    Platform::FinishedTool done;
    int finished = 0;
    while (tools.takeFinished(&done)) {
        ++finished;
        int id = static_cast<int>(done.tag);
        size_t size = id == 3 ? 1000 : printed;
        EXPECT_EQ(done.result.code, 0) << id;
        EXPECT_EQ(done.output.size(), size) << id;
        EXPECT_LE(done.output.memoryBytes(), toolMemory) << id;
        EXPECT_EQ(done.output.fileBytes() > 0, id != 3) << id;
        EXPECT_EQ(done.output.error(), 0) << id;
        EXPECT_TRUE(done.output.text() == expectedOutput(id, size)) << id << ": bytes differ";
    }
    EXPECT_EQ(finished, 4);
}

TEST(ToolRunner, OutputThatCannotSpillStaysInMemoryWholeAndSaysWhy) {
    const char* saved = getenv("TMPDIR");
    std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/no/such/folder/here", 1);
    Platform::ToolOutput output;
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        std::string piece = "piece " + std::to_string(i) + "\n";
        output.append(piece.data(), piece.size(), 16);
        expected += piece;
    }
    if (saved != nullptr)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(output.error(), ENOENT);
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_EQ(output.text(), expected);
    EXPECT_TRUE(output.endsLine());
}

TEST(ToolRunner, TheOpenFileLimitBoundsTheToolsAndThatManyRunTogether) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 160;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    size_t allowed = Platform::toolsTheOpenFileLimitAllows();
    EXPECT_GE(allowed, 1u);
    EXPECT_LT(allowed, 80u);
    std::vector<Platform::FinishedTool> finished;
    {
        // Every tool spills, so that each holds its pipe and a file at once.
        Platform::ToolSet tools(nullptr, 0, 0);
        for (size_t i = 0; i < allowed; ++i)
            tools.start("sh -c \"echo started; sleep 0.5; echo ended\"", i);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (tools.runningCount() > 0 && Clock::now() < deadline)
            tools.waitForProgress(1000);
        Platform::FinishedTool done;
        while (tools.takeFinished(&done))
            finished.push_back(std::move(done));
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(finished.size(), allowed);
    for (const Platform::FinishedTool& done : finished) {
        EXPECT_EQ(done.result.failedStep, Platform::kStepNone)
            << done.tag << " " << done.result.code;
        EXPECT_EQ(done.output.text(), "started\nended\n") << done.tag;
    }
}

} // namespace
