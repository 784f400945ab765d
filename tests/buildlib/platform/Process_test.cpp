/*
 * Checks how a command line is split and quoted, how a tool is run to its end, how a program is
 * looked up and how one is started detached, using real programs such as sh, cat and mkdir. Most
 * runs go through run(), which gathers what the sink is handed and gives back the exit code and
 * the failed step. What could hang, or needs PATH unset, happens in a child process, so that it
 * can't block or upset the other tests. The detached tests expect this process to have no children
 * at all when they call waitpid(-1), so a child left by an earlier test would fail them too.
 */
#include "platform/Process.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using TestSupport::TempDir;

struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

TEST(SplitCommandLine, FollowsTheOneRule) {
    // A blank line gives no arguments, while a bare pair of quotes gives one empty argument.
    // Quotes may open in the middle of a word and join what they touch: a"b c"d is the single
    // argument ab cd. A backslash escapes only a quote or another backslash, and only inside
    // quotes, so \n stays two characters and out\side is unchanged. Shell characters are plain
    // text, and a missing closing quote ends with the line.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"two words\" x", {"two words", "x"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"q\\\"uote\"", {"q\"uote"}},
        {"\"back\\\\slash\"", {"back\\slash"}},
        {"\"keep\\n\"", {"keep\\n"}},
        {"out\\side", {"out\\side"}},
        {"; & $HOME `id` |", {";", "&", "$HOME", "`id`", "|"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(Platform::splitCommandLine(c.line), c.arguments) << c.line;
        // Each argument's place holds the text it was read from, and nothing more.
        const std::string line = c.line;
        // begin and end are offsets into line, with end exclusive. The range has to take in the
        // quoting: for "two words" x, a range around the bare words would split into two arguments
        // below.
        std::vector<Platform::CommandArgument> placed = Platform::splitCommandLineInPlace(line);
        ASSERT_EQ(placed.size(), c.arguments.size()) << c.line;
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].value, c.arguments[i]) << c.line;
            ASSERT_LE(placed[i].begin, placed[i].end) << c.line;
            const std::string written =
                line.substr(placed[i].begin, placed[i].end - placed[i].begin);
            EXPECT_EQ(Platform::splitCommandLine(written), std::vector<std::string>{c.arguments[i]})
                << c.line << " [" << i << "] " << written;
            // Strictly less, because at least one separator lies between two arguments; touching
            // ranges would mean that one argument had been cut in two.
            if (i > 0) {
                EXPECT_LT(placed[i - 1].end, placed[i].begin) << c.line;
            }
        }
    }
}

TEST(SplitCommandLine, QuotingIsItsInverse) {
    // The empty text must come out quoted, since an empty line splits into no arguments. A
    // trailing backslash must be doubled: written as "trailing\" it would escape the closing quote
    // and read back as trailing" instead.
    const char* texts[] = {"",
                           "plain",
                           "with space",
                           "quote\"inside",
                           "back\\slash",
                           "trailing\\",
                           "\\\"",
                           "a;b&c$d`e`f",
                           "tab\there",
                           "'single'",
                           "/tmp/x y/\"z\"\\w"};
    for (const char* text : texts) {
        std::vector<std::string> expected{text};
        EXPECT_EQ(Platform::splitCommandLine(Platform::quoteArgument(text)), expected) << text;
        EXPECT_EQ(Platform::splitCommandLine(Platform::quoteArgumentIfNeeded(text)), expected)
            << text;
    }
    EXPECT_EQ(Platform::quoteArgumentIfNeeded("/kit/bin/xgcc"), "/kit/bin/xgcc");
    EXPECT_EQ(Platform::quoteArgument("a b"), "\"a b\"");
}

// Runs line and returns the bytes in the order in which the sink got them. code is set even when
// the start fails, and then holds an errno value; step is filled in only if the caller passes one.
std::string run(const std::string& line,
                int* code,
                bool showOutput = true,
                Platform::ProcessStep* step = nullptr) {
    std::string output;
    Platform::ProcessResult result =
        Platform::runProcess(line, showOutput, [&output](const char* bytes, size_t count) {
            output.append(bytes, count);
        });
    *code = result.code;
    if (step != nullptr)
        *step = result.failedStep;
    return output;
}

TEST(RunProcess, ExitCodeAndBothStreamsOnOnePipe) {
    int code = 0;
    // The double quotes are taken off by our own splitting, so sh gets the whole script as one
    // argument. Both streams share a pipe, which is why out is sure to come before err.
    std::string output = run("sh -c \"echo out; echo err >&2; exit 3\"", &code);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(output, "out\nerr\n");

    // With showOutput false only standard output is dropped; errors still reach the sink.
    output = run("sh -c \"echo hidden; echo shown >&2\"", &code, false);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "shown\n");
}

// The result also tells a signal apart from a tool that exits with the same number.
TEST(RunProcess, SignalGivesOneHundredTwentyEightPlusItsNumber) {
    // Keeps the whole result, since run() passes on neither the signal nor anything else beyond
    // code and step.
    auto ends = [](const std::string& line) {
        return Platform::runProcess(line, true, [](const char*, size_t) {});
    };
    // Splitting leaves $$ alone, so the shell expands it to its own pid and kills itself. SIGTERM
    // is 15, which makes the code 143.
    Platform::ProcessResult result = ends("sh -c \"kill -TERM $$\"");
    EXPECT_EQ(result.code, 128 + SIGTERM);
    EXPECT_EQ(result.signal, SIGTERM);
    result = ends("sh -c \"kill -SEGV $$\"");
    EXPECT_EQ(result.code, 128 + SIGSEGV);
    EXPECT_EQ(result.signal, SIGSEGV);
    // 139 is 128 + 11, the very code a death by SIGSEGV gives; only the signal field, 0 here,
    // tells the two apart.
    result = ends("sh -c \"exit 139\"");
    EXPECT_EQ(result.code, 139);
    EXPECT_EQ(result.signal, 0);
}

TEST(RunProcess, ChildReadsEndOfInputAtOnce) {
    // A tool that waited for input would block for good, so the run sits in a child with a time
    // limit. With input at its end, cat prints nothing, read fails and echo runs, which leaves
    // exit code 0.
    TestSupport::ChildResult child = TestSupport::runInChild(
        [] {
            int code = -1;
            std::string output = run("sh -c \"cat; read x || echo eof\"", &code);
            std::printf("%d:%s", code, output.c_str());
            std::exit(0);
        },
        10);
    EXPECT_EQ(child.signal, 0) << "the child waited for input";
    EXPECT_EQ(child.output, "0:eof\n");
}

TEST(RunProcess, MissingProgramIsErrnoTwoAtStepStart) {
    // The last two lines hold no argument at all, so there is no program to start; they must
    // report the same error as a program that can't be found.
    const char* lines[] = {"no-such-tool-anywhere arg", "/no/such/folder/tool", "", "   "};
    for (const char* line : lines) {
        int code = 0;
        Platform::ProcessStep step = Platform::kStepNone;
        run(line, &code, true, &step);
        EXPECT_EQ(code, ENOENT) << line;
        EXPECT_EQ(step, Platform::kStepStart) << line;
    }
}

TEST(RunProcess, OutputOfGrandchildrenIsDrainedBeforeReturning) {
    int code = 0;
    // The shell exits right after "early", but its background child still holds the write end of
    // the pipe. Returning at the shell's exit instead of at the end of the pipe would lose "late".
    std::string output = run("sh -c \"(sleep 0.2; echo late) & echo early\"", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "early\nlate\n");
}

TEST(RunProcess, HostilePathRunsOnlyItsOwnProgram) {
    TempDir dir;
    // Each part of this name would do something if a shell ever read it: the touch commands would
    // leave files in the current folder, which is why the run below is made from inside dir.
    std::string folder = dir.path() + "/we\"ird; touch pwned & $(touch pwned2) `touch pwned3` \\x";
    std::string tool = dir.write(folder.substr(dir.path().size() + 1) + "/tool",
                                 "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
    chmod(tool.c_str(), 0755);
    std::string argument = folder + "/file;rm -rf .";
    int code = 0;
    {
        TestSupport::ScopedCurrentDirectory here(dir.path());
        // Single quotes mean nothing to the splitting, so '$HOME' reaches the tool with its quotes
        // on and unexpanded.
        std::string output = run(Platform::quoteArgument(tool) + " " +
                                     Platform::quoteArgumentIfNeeded(argument) + " '$HOME'",
                                 &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(output, "[" + argument + "]\n['$HOME']\n");
    }
    for (const char* name : {"pwned", "pwned2", "pwned3"})
        EXPECT_NE(access(dir.file(name).c_str(), F_OK), 0) << name;
}

TEST(RunProcessTo, PassesEverythingOnAndReportsHowItEnds) {
    TempDir dir;
    // Larger than the pipe, so that it arrives in several pieces.
    std::string data(3 << 20, 'x');
    for (size_t i = 0; i < data.size(); i += 1000)
        data[i] = '\n';
    data += "tail";
    std::string source = dir.write("data.txt", data);
    // Append mode is a case of its own: on Linux, splice() refuses a target opened with O_APPEND,
    // yet the copy must come out the same.
    for (int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND}) {
        std::string target = dir.file("copy.txt");
        // Without this the append round would add to the first round's copy and end up with the
        // data twice.
        unlink(target.c_str());
        int fd = open(target.c_str(), flags, 0600);
        ASSERT_GE(fd, 0);
        std::string last;
        Platform::ProcessResult result = Platform::runProcessTo(
            "cat " + Platform::quoteArgument(source),
            true,
            fd,
            [&last](const char* bytes, size_t count) { last.assign(bytes, count); });
        close(fd);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.failedStep, Platform::kStepNone);
        // The data goes to fd, and the sink's latest call holds just the final byte, the "l" of
        // "tail".
        EXPECT_EQ(last, "l") << "flags " << flags;
        EXPECT_TRUE(TestSupport::readFile(target) == data) << "flags " << flags;
    }
    int code = 0;
    Platform::ProcessResult missing = Platform::runProcessTo("no-such-tool-here", true, 1, nullptr);
    code = missing.code;
    EXPECT_EQ(code, ENOENT);
    EXPECT_EQ(missing.failedStep, Platform::kStepStart);
}

TEST(FindProgram, ExecutableFolderThenKitThenPathNeverCurrent) {
    TempDir dir;
    std::string kitTool = dir.write("kit/bin/vltool", "#!/bin/sh\necho kit\n");
    std::string pathTool = dir.write("path/vltool", "#!/bin/sh\necho path\n");
    std::string here = dir.write("cwd/vlhere", "#!/bin/sh\necho here\n");
    for (const std::string& file : {kitTool, pathTool, here})
        chmod(file.c_str(), 0755);
    // Both values are copied into strings before setenv, which may invalidate the pointers getenv
    // gave; later oldKit is only tested for null.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldKit = std::getenv("VELORADIR");
    std::string savedKit = oldKit ? oldKit : "";
    TestSupport::ScopedCurrentDirectory cwd(dir.file("cwd"));
    // The empty entry and the "." both name the current folder by the usual PATH rule. The lookup
    // must pass over them, so vlhere is not found although it lies right there; only a name with a
    // slash reaches it.
    setenv("PATH", (dir.file("path") + "::.:/usr/bin:/bin").c_str(), 1);
    setenv("VELORADIR", dir.file("kit").c_str(), 1);
    EXPECT_EQ(Platform::findProgram("vltool"), kitTool);
    unsetenv("VELORADIR");
    EXPECT_EQ(Platform::findProgram("vltool"), pathTool);
    EXPECT_EQ(Platform::findProgram("vlhere"), "");
    EXPECT_EQ(Platform::findProgram("./vlhere"), "./vlhere");
    setenv("PATH", oldPath.c_str(), 1);
    if (oldKit)
        setenv("VELORADIR", savedKit.c_str(), 1);
}

TEST(FindProgram, WithPathUnsetTheSystemFoldersAreSearchedAsExecvpDoes) {
    TempDir dir;
    std::string made = dir.file("made");
    // PATH unset and PATH empty are different cases: unset falls back to the system folders, empty
    // finds nothing. The brackets make the empty result visible in the output.
    TestSupport::ChildResult child = TestSupport::runInChild(
        [&made] {
            unsetenv("VELORADIR");
            unsetenv("PATH");
            std::printf("%s\n", Platform::findProgram("mkdir").c_str());
            int code = -1;
            run("mkdir -p \"" + made + "\"", &code);
            std::printf("%d\n", code);
            setenv("PATH", "", 1);
            std::printf("[%s]\n", Platform::findProgram("mkdir").c_str());
            std::exit(0);
        },
        10);
    // Where both folders have mkdir, the one in /usr/bin is expected, so that folder has to come
    // first in the fallback.
    std::string mkdir = access("/usr/bin/mkdir", X_OK) == 0 ? "/usr/bin/mkdir" : "/bin/mkdir";
    EXPECT_EQ(child.output, mkdir + "\n0\n[]\n") << "an empty PATH names only the current folder";
    EXPECT_TRUE(std::filesystem::is_directory(made));
}

TEST(StartDetached, StartsWithoutWaitingAndLeavesNoZombie) {
    TempDir dir;
    std::string marker = dir.file("started");
    auto begin = std::chrono::steady_clock::now();
    int error = Platform::startDetachedProcess("sh -c \"sleep 0.3; echo yes > " + marker + "\"");
    auto spent = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(error, 0);
    EXPECT_LT(spent, std::chrono::milliseconds(300));
    // -1 with ECHILD means no children at all; a zombie would give its pid and a running child 0.
    // Nothing that may change errno can go between this line and the next.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 100 && TestSupport::readFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TestSupport::readFile(marker), "yes\n");

    // The failure to execute comes back as the return value: ENOENT for a program that isn't
    // found, EACCES for a file without execute permission.
    EXPECT_EQ(Platform::startDetachedProcess("no-such-editor %file"), ENOENT);
    std::string notExecutable = dir.write("plain.txt", "text");
    EXPECT_EQ(Platform::startDetachedProcess(notExecutable), EACCES);
}

// A watched start tells a program that failed at once from one that runs on (or ended well),
// without waiting for the one that runs on, which outlives the watch.
TEST(StartDetached, AWatchedStartGivesTheExitOfAProgramThatEndsAtOnce) {
    TempDir dir;
    // code is what the wait on the watch returns: the exit code, 128 plus the signal (kill -9
    // gives 137), or 0 both for a good end and for a program still running when the watch is over.
    struct Case {
        std::string commandLine;
        int code;
    };
    std::string marker = dir.file("late");
    const Case cases[] = {
        {"sh -c \"exit 3\"", 3},
        {"sh -c \"kill -9 $$\"", 137},
        {"sh -c \"exit 0\"", 0},
        {"sh -c \"sleep 2; echo yes > " + marker + "\"", 0},
    };
    for (const Case& c : cases) {
        int watch = -1;
        auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(Platform::startWatchedDetachedProcess(c.commandLine, "", 500, &watch), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(400))
            << "the start does not wait for the watch";
        EXPECT_EQ(Platform::waitForDetachedWatch(watch), c.code) << c.commandLine;
        // The last program sleeps for 2 seconds and its watch lasts 500 ms, so staying under 1800
        // ms shows that the wait ended with the watch and not with the program.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1800))
            << c.commandLine;
    }
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
    for (int i = 0; i < 100 && TestSupport::readFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TestSupport::readFile(marker), "yes\n") << "the program outlives its watch";

    int watch = -1;
    EXPECT_EQ(Platform::startWatchedDetachedProcess("no-such-editor %file", "", 500, &watch),
              ENOENT);
    std::string notExecutable = dir.write("plain.txt", "text");
    EXPECT_EQ(Platform::startWatchedDetachedProcess(notExecutable, "", 500, &watch), EACCES);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a failed start leaves no child";

    // In a folder of its own: relative names are the folder's; a folder that is not there is a
    // failed start.
    std::string inFolder = dir.file("in folder");
    std::filesystem::create_directories(inFolder);
    ASSERT_EQ(
        Platform::startWatchedDetachedProcess("sh -c \"pwd > here.txt\"", inFolder, 500, &watch),
        0);
    EXPECT_EQ(Platform::waitForDetachedWatch(watch), 0);
    EXPECT_EQ(TestSupport::readFile(inFolder + "/here.txt"), inFolder + "\n");
    // sh itself exists, so ENOENT here can only come from the folder.
    EXPECT_EQ(Platform::startWatchedDetachedProcess("sh -c true", dir.file("gone"), 500, &watch),
              ENOENT);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);

    // Ended early, the watch reports nothing and the program runs on.
    ASSERT_EQ(Platform::startWatchedDetachedProcess("sh -c \"sleep 1; exit 5\"", "", 5000, &watch),
              0);
    Platform::endDetachedWatch(watch);
    // 137 is 128 + SIGKILL and not the program's own 5. A killed program gives the same value, as
    // in the cases above, so 137 alone doesn't tell which of the two happened.
    EXPECT_EQ(Platform::waitForDetachedWatch(watch), 137);
}

} // namespace
