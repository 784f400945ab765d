// The console build with several jobs: real vlbuild runs on projects of many sources, with
// the kit's compiler replaced by a stand-in that sleeps, logs and refuses to share its output
// file, and with the real compiler through ccache.
#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Filled by vlbuild(): out arrives piece by piece while the build runs, status is read from a file
// once it has ended. How the lines of the two streams were interleaved is therefore not known.
struct BuildRun {
    int code = 0;
    std::string out;    // standard output: the build's own text
    std::string status; // standard error: the status lines
    double seconds = 0;
};

// A file that does not exist gives an empty string. The loops that poll the compile log rely on
// this, since the log appears only with the first compile.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line feed at the end of the text adds no empty last line, so the size of the result is the
// number of lines written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.push_back(line);
    return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at each position and
// the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The stand-in compiler: logs "start <source>", refuses (99, "OVERLAP") when another compile
// writes the same assembly file now, writes a partial file, sleeps $VL_TEST_SLEEP, then fails
// with 7 for the source named $VL_TEST_FAIL (at once) or hands over to the kit's own compiler.
const char kStandIn[] = R"(#!/bin/sh
out=$3
for last; do :; done
name=${last##*/}
echo "start $last" >> "$VL_TEST_LOG"
if [ "$name" = "$VL_TEST_FAIL" ]; then echo "failing $name"; exit 7; fi
set -C
if ! : > "$out.busy" 2>/dev/null; then echo "OVERLAP $out" >> "$VL_TEST_LOG"; exit 99; fi
set +C
echo "begin $name"
echo partial > "$out"
sleep "${VL_TEST_SLEEP:-0}"
"$(dirname "$0")/xgcc.real" "$@"
code=$?
echo "end $name"
rm -f "$out.busy"
exit $code
)";

class ParallelBuildTest : public ::testing::Test {
protected:
    // The builds under test inherit this process's environment. Each test gets its own copy of the
    // kit, so it can exchange the tools in it, and the job count and launcher of whoever runs the
    // tests are removed so that they cannot change the results.
    ParallelBuildTest() {
        kit = TestSupport::copyBuildTreeKit(dir.path() + "/kit");
        setenv("VELORADIR", kit.c_str(), 1);
        log = dir.path() + "/compiles.log";
        setenv("VL_TEST_LOG", log.c_str(), 1);
        unsetenv("VELORA_JOBS");
        unsetenv("VELORA_COMPILER_LAUNCHER");
    }
    // The environment outlives the fixture, so a sleep or a failing source left set would reach
    // the builds of the next test.
    ~ParallelBuildTest() override {
        for (const char* name :
             {"VELORADIR", "VL_TEST_LOG", "VL_TEST_SLEEP", "VL_TEST_FAIL", "CCACHE_DIR"})
            unsetenv(name);
    }

    void useStandIn() {
        fs::rename(kit + "/bin/xgcc", kit + "/bin/xgcc.real");
        std::ofstream(kit + "/bin/xgcc") << kStandIn;
        fs::permissions(kit + "/bin/xgcc", fs::perms::owner_all, fs::perm_options::add);
    }

    // Creates a folder with name.vlp and count sources, f0.c onwards; with sameName the sources
    // share one assembly file. The name goes into the shell command without quotes, so it has to
    // be a plain word.
    std::string makeProject(const std::string& name, int count, bool sameName = false) {
        std::string folder = dir.path() + "/" + name;
        std::string command = std::string("'") + VL_SOURCE_TREE +
                              "/tests/console/make_project.sh' '" + folder + "' " + name + " " +
                              std::to_string(count) + (sameName ? " same" : "");
        EXPECT_EQ(std::system(command.c_str()), 0);
        return folder;
    }

    // vlbuild with standard error kept apart.
    BuildRun vlbuild(const std::string& arguments) {
        BuildRun run;
        std::string status = dir.path() + "/status.txt";
        // The inner shell only redirects standard error and is then replaced by vlbuild, so the
        // exit code is the build's own. VLBUILD becomes $0 and the rest $@. The arguments are
        // inserted as they stand, so callers quote paths themselves.
        std::string command = "sh -c " +
                              Platform::quoteArgument("exec \"$0\" \"$@\" 2>'" + status + "'") +
                              " " + Platform::quoteArgument(VLBUILD) + " " + arguments;
        auto begin = Clock::now();
        Platform::ProcessResult result =
            Platform::runProcess(command, true, [&run](const char* bytes, size_t count) {
                run.out.append(bytes, count);
            });
        run.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        EXPECT_EQ(result.failedStep, Platform::kStepNone);
        run.code = result.code;
        run.status = readFile(status);
        return run;
    }

    // Removes what differs between runs: the two folder paths and the build time. The lines are
    // joined with a line feed after each, so the result ends in one even where the text did not.
    std::string normalized(std::string text, const std::string& project) const {
        replaceAll(text, kit, "@KIT@");
        replaceAll(text, project, "@PROJECT@");
        std::vector<std::string> all = lines(text);
        std::string out;
        for (std::string& line : all) {
            if (line.rfind("Build complete, time: ", 0) == 0)
                line = "Build complete, time: @TIME@";
            out += line + "\n";
        }
        return out;
    }

    // Every file under Output, by its path there, with its bytes; the packages by their
    // entries' contents (a zip also holds the time it was made).
    std::map<std::string, std::string> outputFiles(const std::string& project) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(project + "/Output")) {
            // The dependency log holds the times its files were written.
            if (!entry.is_regular_file() || entry.path().filename() == "build.deps")
                continue;
            std::string path = entry.path().string();
            // The key keeps the part behind the project folder, such as /Output/f0.s, so that two
            // builds of one project can be compared.
            std::string key = path.substr(project.size());
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jar") == 0) {
                std::string listing;
                // unzip -p writes the contents of the entries one after another, without names or
                // times. A change in the order of the entries still shows.
                Platform::runProcess(
                    "unzip -p " + Platform::quoteArgument(path),
                    true,
                    [&listing](const char* bytes, size_t count) { listing.append(bytes, count); });
                files[key] = listing;
            } else {
                files[key] = readFile(path);
            }
        }
        return files;
    }

    std::vector<std::string> logLines() { return lines(readFile(log)); }

    TestSupport::TempDir dir;
    std::string kit;
    std::string log;
};

// The recorded output of the build as it was before compiles could run together.
std::string recorded(const char* name) {
    return readFile(std::string(VL_SOURCE_TREE) + "/tests/console/data/" + name);
}

TEST_F(ParallelBuildTest, OneJobIsTheSerialBuildLineForLineAndManyJobsWriteTheSameFiles) {
    std::string demo = dir.path() + "/demo";
    fs::copy(kit + "/projects/Demo", demo, fs::copy_options::recursive);
    std::string nested = makeProject("p50", 50);
    struct Case {
        std::string project;
        std::string file;
        const char* golden;
    };
    for (const Case& c : {Case{demo, "/Demo.vlp", "demo_one_job.txt"},
                          Case{nested, "/p50.vlp", "nested50_one_job.txt"}}) {
        // The recorded text includes the trace lines, which are printed only with --verbose.
        BuildRun one = vlbuild("--verbose -j 1 " + Platform::quoteArgument(c.project + c.file));
        ASSERT_EQ(one.code, 0) << one.out;
        EXPECT_EQ(normalized(one.out, c.project), recorded(c.golden)) << c.golden;
        std::map<std::string, std::string> serial = outputFiles(c.project);
        // Without this, two empty folders would count as equal below.
        EXPECT_GE(serial.size(), 4u);

        // The second build has to make each file itself; anything left from the first would hide
        // one that it failed to write.
        fs::remove_all(c.project + "/Output");
        BuildRun many = vlbuild("-j 8 " + Platform::quoteArgument(c.project + c.file));
        ASSERT_EQ(many.code, 0) << many.out;
        EXPECT_EQ(outputFiles(c.project), serial) << c.golden;
        // Without --verbose: the tools' lines and the build's own, no trace lines.
        EXPECT_EQ(many.out.find("Building for"), std::string::npos);
        EXPECT_EQ(many.out.find("ConfigParser::"), std::string::npos);
        EXPECT_NE(many.out.find("Build complete, time: "), std::string::npos);
        EXPECT_NE(many.status.find("] package"), std::string::npos) << many.status;
    }
}

// The source file name that a "Running:" line of the compiler names last.
std::string compiledName(const std::string& line) {
    // Works because the source is the last argument on the line. Without a slash, npos + 1 wraps
    // round to 0 and the whole line is returned.
    size_t slash = line.rfind('/');
    return line.substr(slash + 1);
}

TEST_F(ParallelBuildTest, ManyJobsOverlapShowBlocksAndLinkInListOrder) {
    useStandIn();
    const int count = 200;
    // Has to agree with the text given to VL_TEST_SLEEP below. One after another, the sleeps of
    // 200 compiles take 20 seconds, and the limit is 12. Sixteen at a time need 13 rounds, or 1.3
    // seconds, which leaves ample room for the real compiles on a slow machine.
    const double sleep = 0.1;
    setenv("VL_TEST_SLEEP", "0.1", 1);
    std::string project = makeProject("p200", count);
    BuildRun run = vlbuild("-j 16 " + Platform::quoteArgument(project + "/p200.vlp"));
    ASSERT_EQ(run.code, 0) << run.out;
    // One by one, the sleeps alone would take count * sleep seconds.
    EXPECT_LT(run.seconds, 0.6 * count * sleep) << "the compiles did not overlap";

    std::vector<std::string> out = lines(run.out);
    int blocks = 0;
    std::string link;
    for (size_t i = 0; i < out.size(); ++i) {
        // Kept for the order check after the loop; the last matching line counts.
        if (out[i].rfind("Running: vmlinker", 0) == 0 && out[i].find(" -B ") != std::string::npos)
            link = out[i];
        if (out[i].rfind("Running: ", 0) != 0 || out[i].find("/bin/xgcc ") == std::string::npos)
            continue;
        std::string name = compiledName(out[i]);
        ASSERT_LT(i + 2, out.size());
        EXPECT_EQ(out[i + 1], "begin " + name) << "block of " << name << " interrupted";
        EXPECT_EQ(out[i + 2], "end " + name) << "block of " << name << " interrupted";
        ++blocks;
    }
    EXPECT_EQ(blocks, count);
    ASSERT_FALSE(link.empty());
    // Each search starts where the previous name was found, so a file listed too early is missed
    // and fails the test. The slash before and the space after the name keep f1.s from matching
    // f11.s.
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        size_t found = link.find("/Output/f" + std::to_string(i) + ".s ", at);
        ASSERT_NE(found, std::string::npos) << "f" << i << ".s out of order in " << link;
        at = found;
    }
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("OVERLAP"), std::string::npos) << line;
    // The status counter has to reach its own total, which for this project is three steps more
    // than the compiles: [203/203].
    EXPECT_NE(
        run.status.find("[" + std::to_string(count + 3) + "/" + std::to_string(count + 3) + "]"),
        std::string::npos)
        << run.status.substr(run.status.size() > 500 ? run.status.size() - 500 : 0);
    EXPECT_NE(run.status.find("; running: compile f"), std::string::npos);
}

TEST_F(ParallelBuildTest, AFailingCompileStopsNewOnesAndGivesItsResult) {
    useStandIn();
    // f10.c fails at once while the others sleep, so the compiles beside it are still running when
    // the failure is noticed.
    setenv("VL_TEST_SLEEP", "0.3", 1);
    setenv("VL_TEST_FAIL", "f10.c", 1);
    const int jobs = 4;
    std::string project = makeProject("p60", 60);
    BuildRun run =
        vlbuild("-j " + std::to_string(jobs) + " " + Platform::quoteArgument(project + "/p60.vlp"));
    EXPECT_EQ(run.code, 7) << run.out;
    EXPECT_NE(run.out.find("failing f10.c\n"), std::string::npos);
    EXPECT_NE(run.out.find("Build error (result 7)"), std::string::npos);
    EXPECT_EQ(run.out.find("Running: vmlinker"), std::string::npos) << "linked after a failure";
    std::set<int> started;
    for (const std::string& line : logLines()) {
        // From a line ending in /f12.c this takes 12: the last /f begins the file name, and stoi
        // stops at the dot.
        size_t f = line.rfind("/f");
        if (line.rfind("start ", 0) == 0 && f != std::string::npos)
            started.insert(std::stoi(line.substr(f + 2)));
    }
    ASSERT_FALSE(started.empty());
    // Only those already running beside f10 may come after it.
    EXPECT_LE(*started.rbegin(), 10 + jobs - 1);
    // The ones that ran beside it finished, and their output is shown.
    for (int i : started) {
        if (i == 10)
            continue;
        EXPECT_NE(run.out.find("end f" + std::to_string(i) + ".c\n"), std::string::npos) << i;
    }
}

TEST_F(ParallelBuildTest, SourcesOfOneAssemblyFileNeverOverlapAndTheLastOneWins) {
    useStandIn();
    setenv("VL_TEST_SLEEP", "0.2", 1);
    std::string project = makeProject("same", 12, true);
    BuildRun run = vlbuild("-j 8 " + Platform::quoteArgument(project + "/same.vlp"));
    EXPECT_EQ(run.code, 0) << run.out;
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("OVERLAP"), std::string::npos) << line;
    // Sources run from f0 to f11, and a serial build leaves the result of the last one in the
    // file. Running side by side must not change which one that is.
    std::string assembly = readFile(project + "/Output/util.s");
    EXPECT_NE(assembly.find("f11"), std::string::npos) << "not the last source's compile";
    // The link names the one file twelve times.
    size_t linkAt = run.out.find("Running: vmlinker  ");
    ASSERT_NE(linkAt, std::string::npos);
    std::string link = run.out.substr(linkAt, run.out.find('\n', linkAt) - linkAt);
    int named = 0;
    for (size_t at = link.find("/Output/util.s "); at != std::string::npos;
         at = link.find("/Output/util.s ", at + 1))
        ++named;
    EXPECT_EQ(named, 12);
}

TEST_F(ParallelBuildTest, CtrlCEndsTheRunningCompilesAndLeavesNoHalfWrittenFile) {
    useStandIn();
    // A build that waited for its compiles would need about 30 seconds to end, twice as long as
    // the loop below allows.
    setenv("VL_TEST_SLEEP", "30", 1);
    std::string project = makeProject("stop", 20);
    std::string status = dir.path() + "/status.txt";
    // vlbuild() returns only when the build has ended, so the test starts the program itself to
    // have a process it can signal. The child leaves with _exit: a normal return would run the
    // rest of the test a second time and remove the temporary folder.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string vlp = project + "/stop.vlp";
        std::string out = dir.path() + "/out.txt";
        // A child that cannot redirect its output ends at once; the parent then finds no run.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(status.c_str(), "w", stderr))
            _exit(126);
        execl(VLBUILD, VLBUILD, "-j", "4", vlp.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Until four compiles run.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && logLines().size() < 4)
        usleep(50 * 1000);
    usleep(300 * 1000);
    auto begin = Clock::now();
    // The signal goes to vlbuild alone, whereas a terminal sends it to the whole foreground group.
    // The compiles can therefore end only through vlbuild.
    kill(child, SIGINT);
    int wait = 0;
    pid_t ended = 0;
    while (ended == 0 && Clock::now() < begin + std::chrono::seconds(15)) {
        ended = waitpid(child, &wait, WNOHANG);
        usleep(20 * 1000);
    }
    // Nothing may stay behind when the build ignores the signal, so it is killed and reaped before
    // the test fails.
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &wait, 0);
        FAIL() << "vlbuild did not stop";
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - begin).count(), 10.0);
    ASSERT_TRUE(WIFEXITED(wait));
    // 130 is 128 plus 2, the number of SIGINT. The build has to exit with it by itself; a process
    // killed by the signal would have failed the check above.
    EXPECT_EQ(WEXITSTATUS(wait), 130);
    std::string out = readFile(dir.path() + "/out.txt");
    EXPECT_NE(out.find("Build stopped (result 130)"), std::string::npos) << out;
    EXPECT_EQ(logLines().size(), 4u) << "a compile started after the stop";
    // Each compile that ran had written a partial file under its final name, which a later build
    // could take for a finished one.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(fs::exists(project + "/Output/f" + std::to_string(i) + ".s")) << i;
    EXPECT_EQ(out.find("Running: vmlinker"), std::string::npos);
}

TEST_F(ParallelBuildTest, CcacheServesTheSecondBuildFromItsCache) {
    if (Platform::findProgram("ccache").empty())
        GTEST_SKIP() << "ccache is not installed (scripts/packages/build-speed.txt)";
    // A cache of its own starts empty, so the counters below belong to this test alone: 30 misses
    // for 30 sources.
    std::string cache = dir.path() + "/ccache";
    setenv("CCACHE_DIR", cache.c_str(), 1);
    std::string project = makeProject("cached", 30);
    std::string vlp = Platform::quoteArgument(project + "/cached.vlp");
    BuildRun first = vlbuild("-j 6 --launcher ccache " + vlp);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("Running: ccache " + kit + "/bin/xgcc -g -o "), std::string::npos);
    std::map<std::string, std::string> files = outputFiles(project);
    std::string stats;
    auto readStats = [&stats] {
        stats.clear();
        Platform::runProcess("ccache --print-stats", true, [&stats](const char* b, size_t n) {
            stats.append(b, n);
        });
    };
    // The statistics hold a name, a tab and a number on each line, and stoi stops at the line
    // feed. A name that is not there gives -1, which cannot pass for a count of 0.
    auto counter = [&stats](const std::string& name) {
        size_t at = stats.find(name + "\t");
        return at == std::string::npos ? -1 : std::stoi(stats.substr(at + name.size() + 1));
    };
    readStats();
    EXPECT_EQ(counter("cache_miss"), 30) << stats;

    // Without its output the build has to run the compiler again for each source, and that is what
    // lets the cache answer.
    fs::remove_all(project + "/Output");
    setenv("VELORA_COMPILER_LAUNCHER", "ccache", 1); // the variable works as the option does
    BuildRun second = vlbuild("-j 6 " + vlp);
    // Removed before the checks, so that it is gone even when one of them ends the test. The third
    // build then gets its launcher from the option alone.
    unsetenv("VELORA_COMPILER_LAUNCHER");
    ASSERT_EQ(second.code, 0) << second.out;
    readStats();
    // Hits of ccache's preprocessor mode, whose preprocessor tells the build what each read.
    EXPECT_EQ(counter("direct_cache_hit") + counter("preprocessed_cache_hit"), 30) << stats;
    EXPECT_EQ(outputFiles(project), files);
    // This time the output is still there, so the build itself finds nothing to do and neither the
    // compiler nor the cache is needed.
    BuildRun third = vlbuild("-j 6 --launcher ccache " + vlp);
    ASSERT_EQ(third.code, 0) << third.out;
    EXPECT_NE(third.out.find("Nothing to compile: 30 sources up to date."), std::string::npos)
        << third.out;
}

// The console build's runner at every job count: the stop signals, a tool that leaves a child
// in the background, a stop while a library links, the open-file limit and a compile that
// prints more than 2 GiB.
class RunnerConsoleTest : public ParallelBuildTest {
protected:
    // A compiler that writes its pid (its group's number) to the log, half an assembly file,
    // then waits for a child it puts in the background, which holds the output pipe too.
    void useSleepingCompiler() {
        std::ofstream(kit + "/bin/xgcc") << "#!/bin/sh\necho \"$$\" >> \"$VL_TEST_LOG\"\n"
                                            "echo partial > \"$3\"\nsleep 30 &\nwait\n";
        fs::permissions(kit + "/bin/xgcc", fs::perms::owner_all);
    }

    // vlbuild with `arguments`, standard output and error to files; its pid.
    pid_t start(const std::vector<std::string>& arguments, const std::string& shellLimit = "") {
        pid_t child = fork();
        if (child == 0) {
            std::string out = dir.path() + "/out.txt";
            std::string status = dir.path() + "/status.txt";
            if (freopen(out.c_str(), "w", stdout) == nullptr ||
                freopen(status.c_str(), "w", stderr) == nullptr)
                _exit(126);
            std::vector<char*> argv;
            // With a limit the command is sh -c "limit; exec vlbuild arguments", so the limit
            // applies to the build and not to the tests. Because of exec the shell turns into
            // vlbuild, and the pid returned is the build's own in both cases. The strings live
            // until execv, so the pointers in argv stay valid.
            std::string shell = shellLimit + "; exec \"$0\" \"$@\"";
            if (!shellLimit.empty()) {
                argv.push_back(const_cast<char*>("sh"));
                argv.push_back(const_cast<char*>("-c"));
                argv.push_back(shell.data());
            }
            argv.push_back(const_cast<char*>(VLBUILD));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(shellLimit.empty() ? VLBUILD : "/bin/sh", argv.data());
            _exit(127);
        }
        return child;
    }

    // The wait status of `child`, killed after `seconds` (-1 then).
    int waitFor(pid_t child, int seconds) {
        // Asks every 20 milliseconds instead of blocking, so that a build that hangs fails the
        // test and does not stop it. The final waitpid after the kill reaps the process.
        auto deadline = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(child, &status, WNOHANG) == child)
                return status;
            usleep(20 * 1000);
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }

    // Returns after 20 seconds even when the lines have not come, without a failure of its own.
    void waitForLogLines(size_t count) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && logLines().size() < count)
            usleep(20 * 1000);
        usleep(200 * 1000); // the background children are started too
    }

    std::string out() { return readFile(dir.path() + "/out.txt"); }
};

// Every process of the group `group` that still runs (zombies waiting for a reaper do not).
std::vector<pid_t> livingInGroup(pid_t group) {
    std::vector<pid_t> living;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        // In /proc, folders named by digits alone are processes; the rest is information about the
        // system.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process can end between the listing and this read. The text is then empty, has no
        // parenthesis and is skipped.
        std::string stat = readFile(entry.path().string() + "/stat");
        // The second field is the program's name in parentheses, which may itself hold spaces and
        // parentheses. Only what follows the last one can be split at spaces: the state, the
        // parent and the process group.
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        pid_t processGroup = 0;
        fields >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z')
            living.push_back(std::stoi(name));
    }
    return living;
}

TEST_F(RunnerConsoleTest, EachStopSignalEndsTheBuildByItsNumberAtOneJobAndAtFour) {
    fs::rename(kit + "/bin/xgcc", kit + "/bin/xgcc.real");
    useSleepingCompiler();
    std::string project = makeProject("stop", 8);
    // Each signal has its own expected exit code, 128 plus its number: 130 for SIGINT, 143 for
    // SIGTERM, 129 for SIGHUP.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
    for (int jobs : {1, 4}) {
        for (int signal : signals) {
            std::string label = "signal " + std::to_string(signal) + ", -j" + std::to_string(jobs);
            // Lines from the round before would end the wait below too early, and its group
            // numbers would be checked in place of the new ones.
            fs::remove(log);
            fs::remove_all(project + "/Output");
            pid_t child = start({"-j", std::to_string(jobs), project + "/stop.vlp"});
            waitForLogLines(static_cast<size_t>(jobs));
            // Taken before the signal, so that the groups are known once their compilers are gone.
            // The count has to equal the jobs: each job runs one compile, and none of them ends by
            // itself in this time.
            std::vector<std::string> groups = logLines();
            ASSERT_EQ(groups.size(), static_cast<size_t>(jobs)) << label;
            kill(child, signal);
            int status = waitFor(child, 15);
            ASSERT_NE(status, -1) << label << ": vlbuild did not stop";
            ASSERT_TRUE(WIFEXITED(status)) << label;
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << label;
            EXPECT_NE(out().find("Build stopped (result "), std::string::npos) << label << out();
            EXPECT_EQ(out().find("Running: vmlinker"), std::string::npos) << label;
            EXPECT_EQ(logLines().size(), static_cast<size_t>(jobs)) << label << ": started after";
            for (const std::string& group : groups) {
                std::vector<pid_t> living = livingInGroup(std::stoi(group));
                EXPECT_TRUE(living.empty())
                    << label << ": " << living.size() << " processes of the tool's group survived";
                // Survivors would sleep on beside the next rounds, so they are ended here after
                // being reported.
                for (pid_t pid : living)
                    kill(pid, SIGKILL);
            }
            for (int i = 0; i < 8; ++i)
                EXPECT_FALSE(fs::exists(project + "/Output/f" + std::to_string(i) + ".s"))
                    << label << ": f" << i << ".s left";
        }
    }
}

TEST_F(RunnerConsoleTest, AStopWhileALibraryLinksIsNoSuccess) {
    // exec keeps the pid that was logged, so the linker is one process that sleeps for 30 seconds.
    // The compiler is left as it is, so the build gets as far as linking.
    std::ofstream(kit + "/bin/vmlinker") << "#!/bin/sh\necho \"$$\" >> \"$VL_TEST_LOG\"\n"
                                            "exec sleep 30\n";
    fs::permissions(kit + "/bin/vmlinker", fs::perms::owner_all);
    std::string project = makeProject("lib", 3);
    std::string vlp = project + "/lib.vlp";
    std::string text = readFile(vlp);
    // A library needs the file it is written to; without one nothing would run.
    replaceAll(text,
               "value=\"app\"",
               "value=\"lib\"/>\n\t\t<Property name=\"outputPath\" value=\"lib.lib\"");
    std::ofstream(vlp) << text;
    for (int jobs : {1, 4}) {
        fs::remove(log);
        pid_t child = start({"-j", std::to_string(jobs), vlp});
        // The linker writes the only line in the log, so one line means that linking has begun.
        waitForLogLines(1);
        auto begin = Clock::now();
        kill(child, SIGTERM);
        int status = waitFor(child, 15);
        ASSERT_NE(status, -1) << "-j" << jobs;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - begin).count(), 10.0);
        ASSERT_TRUE(WIFEXITED(status)) << "-j" << jobs;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "-j" << jobs;
        EXPECT_EQ(out().find("Build complete!"), std::string::npos) << "-j" << jobs << out();
        EXPECT_NE(out().find("Build stopped (result 143)"), std::string::npos) << out();
    }
}

TEST_F(RunnerConsoleTest, MoreJobsThanTheOpenFileLimitAllowsAreCutOnceAndTheBuildSucceeds) {
    std::string project = makeProject("many", 120);
    // The shell exits with 125 if it cannot set the limit, which tells that case from a failed
    // build. The 120 sources are more than 100 open files could serve at once.
    pid_t child = start({"-j", "1024", project + "/many.vlp"}, "ulimit -n 100 || exit 125");
    int status = waitFor(child, 120);
    ASSERT_TRUE(WIFEXITED(status)) << out();
    ASSERT_EQ(WEXITSTATUS(status), 0) << out();
    std::string text = out();
    size_t said = text.find(" jobs: the open-file limit allows no more\n");
    ASSERT_NE(said, std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find(" jobs: the open-file limit", said + 1), std::string::npos) << "said twice";
    size_t line = text.rfind('\n', said);
    std::string first = text.substr(line == std::string::npos ? 0 : line + 1, said);
    ASSERT_EQ(first.rfind("using ", 0), 0u) << first;
    // Skips the six characters of "using " and reads the number up to the next space.
    int jobs = std::stoi(first.substr(6));
    // The build must still run in parallel, yet with fewer than 50 jobs, so that each has more
    // than two of the 100 files.
    EXPECT_GT(jobs, 1);
    EXPECT_LT(jobs, 50);
    EXPECT_EQ(text.find("Too many open files"), std::string::npos);
    EXPECT_NE(text.find("Build complete!"), std::string::npos);
}

TEST_F(RunnerConsoleTest, ACompilePrintingMoreThanTwoGiBAtTwoJobsIsShownWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "once, in the plain suite: 2 GiB through the sanitizers takes too long";
#endif
    // 2147495993 bytes, just past the 2147483647 that a signed 32-bit count can hold. The constant
    // is unsigned long long because the shift would overflow an int.
    const unsigned long long printed = (2ull << 30) + 12345;
    // Only the compile of f1.c prints the zero bytes; after that the script hands over to the real
    // compiler, so the build can succeed. It is written under another name because xgcc is still
    // the real one at this point.
    std::ofstream(kit + "/bin/xgcc.big")
        << "#!/bin/sh\nfor last; do :; done\n"
           "case \"$last\" in */f1.c) head -c " +
               std::to_string(printed) +
               " /dev/zero ;; esac\nexec \"$(dirname \"$0\")/xgcc.real\" \"$@\"\n";
    // The order matters: the real compiler has to leave its name before the script takes it, or it
    // would be overwritten.
    fs::rename(kit + "/bin/xgcc", kit + "/bin/xgcc.real");
    fs::rename(kit + "/bin/xgcc.big", kit + "/bin/xgcc");
    fs::permissions(kit + "/bin/xgcc", fs::perms::owner_all);
    std::string project = makeProject("big", 3);
    // Counted as it comes, never kept: only the bytes that are no zero byte are.
    unsigned long long zeros = 0;
    std::string rest;
    std::string command =
        Platform::quoteArgument(VLBUILD) + " -j 2 " + Platform::quoteArgument(project + "/big.vlp");
    // Called directly and not through vlbuild(), which would collect the 2 GiB in a string. The
    // text kept for the checks is limited to 1 MiB for the same reason.
    Platform::ProcessResult result =
        Platform::runProcess(command, true, [&zeros, &rest](const char* bytes, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                if (bytes[i] == '\0')
                    ++zeros;
                else if (rest.size() < (1 << 20))
                    rest += bytes[i];
            }
        });
    EXPECT_EQ(result.failedStep, Platform::kStepNone);
    EXPECT_EQ(result.code, 0) << rest;
    EXPECT_EQ(zeros, printed);
    EXPECT_NE(rest.find("Build complete!"), std::string::npos) << rest;
}

} // namespace
