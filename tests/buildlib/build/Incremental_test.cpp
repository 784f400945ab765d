// Builds that skip what is up to date: real builds with the kit's xgcc and vmlinker in a
// temporary folder, at one job and at three, through the console's executor.
#include "build/DependencyLog.h"
#include "config/ConsoleExecutor.h"
#include "platform/Process.h"
#include "project/ProjectManager.h"

#include "ChildProcess.h"
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one build returned and showed. `result` starts at a value that no check here expects, so a
// build that did not get as far as running cannot pass for a success or for an ordinary failure.
struct BuildRun {
    int32_t result = -99;
    std::string shown;
    std::set<std::string> compiled; // source file names
    std::vector<std::string> tools; // the program of each command, in order
};

// Writes a file again as an editor saving it would, a little after whatever came before, so
// that the file system stamps it newer than the outputs of the last build.
void touch(const std::string& path) {
    // The bytes are read before the stream below truncates the file, and they go back unchanged,
    // so whatever the next build repeats is owed to the new time alone.
    std::string bytes = TestSupport::readFile(path);
    usleep(20 * 1000);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A small project of three C sources and a resource list, built with a kit of the test's own. The
// parameter is the number of jobs. Each test starts without an output folder, so its first build
// is a full one, and later builds in the same test work on what the earlier ones left in Output.
class IncrementalBuild : public ::testing::TestWithParam<int32_t> {
protected:
    // Two devices with a runtime each let a test see a change reach one package and not the other.
    // a.c and b.c include common.h while c.c includes nothing, and the expected sets of compiled
    // files rest on that.
    IncrementalBuild()
        : fixture(TestSupport::DeviceList{{"Acme/Phone", "profiles\\runtimes\\1"},
                                          {"Beta/Phone", "profiles\\runtimes\\2"}}) {
        folder = fixture.dir().path() + "/proj";
        fixture.dir().write("proj/inc/common.h", "#define TWICE(x) ((x) * 2)\n");
        fixture.dir().write("proj/a.c",
                            "#include \"inc/common.h\"\nint a(int x) { return TWICE(x); }\n");
        fixture.dir().write("proj/b.c",
                            "#include \"inc/common.h\"\nint b(int x) { return TWICE(x) + 1; }\n");
        fixture.dir().write("proj/c.c",
                            "int c(int x) { return x; }\nint main(void) { return 0; }\n");
        fixture.dir().write("proj/res.lst", "label hello\n");
        writeProject({});
        // Whatever the calling shell has set under these names must not reach the builds, whose
        // job count comes from GetParam().
        unsetenv("VELORA_JOBS");
        unsetenv("VELORA_COMPILER_LAUNCHER");
    }

    // Replaces the whole project file, so settings from an earlier call are gone unless the caller
    // passes them again. `extra` goes after the fixed configType. `criteria` is inserted as it
    // stands and must bring its own tabs and line ends.
    void writeProject(const std::vector<std::pair<std::string, std::string>>& extra,
                      const std::string& criteria = "") {
        std::vector<std::pair<std::string, std::string>> properties = {{"configType", "app"}};
        properties.insert(properties.end(), extra.begin(), extra.end());
        project = TestSupport::writeProject(
            folder, "Demo", properties, {"a.c", "b.c", "c.c", "res.lst"}, criteria);
    }

    // Runs one build and works out what it did from the console's text. Each call makes a new
    // ProjectManager, so what counts as up to date has to come from the files on disk and not from
    // an earlier manager's memory. A failing build is reported through `result`, because one of
    // the tests wants it to fail.
    BuildRun build(bool rebuild = false) {
        std::FILE* out = std::tmpfile();
        BuildRun run;
        {
            // The manager holds a pointer to the console, so it is declared after it and destroyed
            // before it. Both are gone by the time the text is read back.
            Brenn::ConsoleExecutor console(out);
            std::unique_ptr<ProjectManager> manager;
            TestSupport::captureStdout([&] {
                manager = std::make_unique<ProjectManager>(&console);
                manager->getConfig()->jobs = GetParam();
                EXPECT_TRUE(manager->openProject(project.c_str()));
                run.result = rebuild ? manager->rebuild() : manager->build();
            });
        }
        std::fflush(out);
        std::rewind(out);
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            run.shown.append(buffer, count);
        std::fclose(out);
        size_t at = 0;
        // The marker "Running: " is 9 characters long, and the command is the rest of its line.
        // For "Running: /k/bin/xgcc -o b.s b.c" the tool is xgcc and the source is the last word,
        // b.c. A final line without a line end is taken whole and ends the loop, since the next
        // search starts at npos.
        while ((at = run.shown.find("Running: ", at)) != std::string::npos) {
            size_t end = run.shown.find('\n', at);
            std::string line = run.shown.substr(at + 9, end - at - 9);
            std::vector<std::string> words = Platform::splitCommandLine(line);
            std::string tool = words.empty() ? "" : fs::path(words[0]).filename().string();
            // This list keeps repeats and order, whereas `compiled` is a set and shows a source
            // compiled twice just once.
            run.tools.push_back(tool);
            if (tool == "xgcc")
                run.compiled.insert(fs::path(words.back()).filename().string());
            at = end;
        }
        return run;
    }

    // Every file of the output folder with its bytes (a package as its entries' names and
    // bytes), but the dependency log, which holds times.
    std::map<std::string, std::string> outputFiles() {
        // The key is the path below the project folder, such as "/Output/b.s". A map sorts its
        // keys, so two snapshots compare equal whatever order the folder is walked in.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder + "/Output")) {
            if (!entry.is_regular_file() || entry.path().filename() == Brenn::kLogName)
                continue;
            std::string path = entry.path().string();
            std::string bytes = TestSupport::readFile(path);
            if (entry.path().extension() == ".jar") {
                // A zip archive stores a time for each entry, so packages with the same contents
                // can still differ as bytes. The entry names replace them, followed by the
                // unpacked contents, both in the archive's own order.
                bytes.clear();
                for (const char* how : {"unzip -Z1 ", "unzip -p "})
                    Platform::runProcess(
                        how + Platform::quoteArgument(path),
                        true,
                        [&bytes](const char* data, size_t length) { bytes.append(data, length); });
            }
            files[path.substr(folder.size())] = bytes;
        }
        return files;
    }

    // Puts a compiler in the kit's place that runs `forB` (shell commands) for b.c and hands
    // every other source to the kit's own xgcc.
    void replaceCompilerForB(const std::string& forB) {
        // The real compiler moves aside and a shell script takes its path. The pattern matches
        // when the joined arguments end in b.c, so the source has to come last. After `forB` the
        // script would carry on to the real compiler, so the commands passed in must finish with
        // exit or exec.
        fs::rename(compiler(), realCompiler());
        fixture.dir().write("kit/bin/xgcc",
                            "#!/bin/sh\ncase \"$*\" in *b.c) " + forB + ";; esac\nexec '" +
                                realCompiler() + "' \"$@\"\n");
        // The script is a new file and needs the execute permission before a build can start it.
        fs::permissions(compiler(), fs::perms::owner_all);
    }
    // Renaming keeps a file's modification time, so the kit's own compiler comes back with the
    // time it had before the swap.
    void restoreCompiler() {
        fs::remove(compiler());
        fs::rename(realCompiler(), compiler());
    }
    std::string compiler() const { return fixture.kit() + "/bin/xgcc"; }
    std::string realCompiler() const { return fixture.kit() + "/bin/xgcc.real"; }

    std::string jobs() const { return std::to_string(GetParam()) + " jobs"; }

    TestSupport::KitFixture fixture;
    std::string folder;
    std::string project;
};

const std::set<std::string> kAll = {"a.c", "b.c", "c.c"};

TEST_P(IncrementalBuild, ASecondBuildRunsNothingAndSaysSo) {
    BuildRun first = build();
    ASSERT_EQ(first.result, 0) << first.shown;
    EXPECT_EQ(first.compiled, kAll) << jobs();
    EXPECT_EQ(first.shown.find("up to date"), std::string::npos) << first.shown;
    std::map<std::string, std::string> files = outputFiles();
    // Equal bytes would not reveal a program that was linked again to the same result, but its
    // time does.
    auto program = fs::last_write_time(folder + "/Output/program");

    BuildRun second = build();
    ASSERT_EQ(second.result, 0) << second.shown;
    // An empty list rules out compiles, the link, the resources and the packages in one check.
    EXPECT_EQ(second.tools, std::vector<std::string>{}) << jobs() << "\n" << second.shown;
    EXPECT_NE(second.shown.find("Nothing to compile: 3 sources up to date.\n"), std::string::npos)
        << second.shown;
    EXPECT_NE(second.shown.find("Build complete, time: "), std::string::npos) << second.shown;
    EXPECT_EQ(outputFiles(), files) << jobs();
    EXPECT_EQ(fs::last_write_time(folder + "/Output/program"), program) << jobs();
}

TEST_P(IncrementalBuild, ASourceOrAHeaderCompilesAgainOnlyWhatReadIt) {
    ASSERT_EQ(build().result, 0);
    struct Case {
        const char* touched;
        std::set<std::string> compiled;
        const char* said;
    };
    // Touching common.h makes a.c and b.c stale and leaves c.c alone, hence 2 of 3 with 1 up to
    // date. A source touched by itself gives 1 of 3 with 2 up to date.
    const Case cases[] = {
        {"c.c", {"c.c"}, "Compiling 1 of 3 sources: 2 up to date.\n"},
        {"inc/common.h", {"a.c", "b.c"}, "Compiling 2 of 3 sources: 1 up to date.\n"},
        {"a.c", {"a.c"}, "Compiling 1 of 3 sources: 2 up to date.\n"},
    };
    // The cases share one project. Each build brings the outputs up to date again, so the next
    // case answers for its own touch and not for an earlier one.
    for (const Case& c : cases) {
        touch(folder + "/" + c.touched);
        BuildRun run = build();
        ASSERT_EQ(run.result, 0) << c.touched << "\n" << run.shown;
        EXPECT_EQ(run.compiled, c.compiled) << c.touched << ", " << jobs();
        EXPECT_NE(run.shown.find(c.said), std::string::npos) << c.touched << "\n" << run.shown;
        // The program changed, so the link and both packages run again; the resources do not.
        for (const char* tool : {"vmlinker", "zip"})
            EXPECT_NE(std::find(run.tools.begin(), run.tools.end(), tool), run.tools.end())
                << c.touched << " " << tool;
        // vmlinker both links the program and writes the resource file, so the tool's name cannot
        // tell the two apart. The -R switch marks the resource run.
        EXPECT_EQ(run.shown.find(" -R "), std::string::npos) << c.touched;
    }
}

TEST_P(IncrementalBuild, SettingsCompileAgainWhatTheyReach) {
    ASSERT_EQ(build().result, 0);
    struct Case {
        std::vector<std::pair<std::string, std::string>> properties;
        std::string criteria;
        std::set<std::string> compiled;
        bool links;
        const char* why;
    };
    // The cases build on each other: each repeats the settings of the one before and adds a single
    // thing, named in `why`. The difference from the previous build is therefore that one
    // addition, and the order of the cases matters.
    const Case cases[] = {
        {{{"extraCmd", "-DLOUD"}}, "", kAll, true, "a define"},
        {{{"extraCmd", "-DLOUD"}, {"additionalIncludeDirectories", "inc"}},
         "",
         kAll,
         true,
         "an include folder"},
        {{{"extraCmd", "-DLOUD"}, {"additionalIncludeDirectories", "inc"}, {"Wall", "true"}},
         "",
         kAll,
         true,
         "a warning switch"},
        {{{"extraCmd", "-DLOUD"},
          {"additionalIncludeDirectories", "inc"},
          {"Wall", "true"},
          {"deadCodeElim", "true"}},
         "",
         {},
         true,
         "the dead-code setting reaches the link only"},
        {{{"extraCmd", "-DLOUD"},
          {"additionalIncludeDirectories", "inc"},
          {"Wall", "true"},
          {"deadCodeElim", "true"}},
         "\t\t<Vendor isNot=\"Beta\"/>\n",
         {},
         false,
         "a device choice reaches the packages only"},
    };
    for (const Case& c : cases) {
        writeProject(c.properties, c.criteria);
        BuildRun run = build();
        ASSERT_EQ(run.result, 0) << c.why << "\n" << run.shown;
        EXPECT_EQ(run.compiled, c.compiled) << c.why << ", " << jobs();
        EXPECT_EQ(std::find(run.tools.begin(), run.tools.end(), "vmlinker") != run.tools.end(),
                  c.links)
            << c.why << "\n"
            << run.shown;
        // A second build with the same settings must find nothing to do, which shows that the
        // first one recorded the new settings and not the old ones.
        BuildRun again = build();
        EXPECT_EQ(again.tools, std::vector<std::string>{}) << c.why << "\n" << again.shown;
        // The editors' compile commands follow the settings.
        std::string database = TestSupport::readFile(folder + "/compile_commands.json");
        EXPECT_NE(database.find("\"-DLOUD\""), std::string::npos) << c.why << database;
    }
    // A compilation database removed or edited is written again, even by a build that
    // compiles nothing.
    std::string database = folder + "/compile_commands.json";
    std::string whole = TestSupport::readFile(database);
    fs::remove(database);
    EXPECT_TRUE(build().compiled.empty());
    EXPECT_EQ(TestSupport::readFile(database), whole);
    // touch waits before it writes, so the edited file is newer than the last build's outputs as
    // well as different in content.
    touch(database);
    std::ofstream(database, std::ios::app) << "edited";
    EXPECT_TRUE(build().compiled.empty());
    EXPECT_EQ(TestSupport::readFile(database), whole);
    // A runtime's file of the kit reaches that runtime's package only.
    writeProject({});
    // Dropping the settings and the criteria changes the compile commands and brings the Beta
    // device back. This build absorbs that, so the next one has the touched runtime file as its
    // only cause.
    ASSERT_EQ(build().result, 0);
    touch(fixture.kit() + "/profiles/runtimes/2/devices.txt");
    BuildRun run = build();
    ASSERT_EQ(run.result, 0) << run.shown;
    EXPECT_TRUE(run.compiled.empty()) << run.shown;
    // One package takes several zip commands, so the count is 3 although a single runtime is
    // affected. The path checks that follow tell which runtime it was.
    EXPECT_EQ(std::count(run.tools.begin(), run.tools.end(), "zip"), 3) << run.shown;
    EXPECT_NE(run.shown.find("runtimes/2/devices.txt"), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find("runtimes/1/devices.txt"), std::string::npos) << run.shown;
}

TEST_P(IncrementalBuild, ARebuildOrALostLogRunsEverythingWithoutAWord) {
    ASSERT_EQ(build().result, 0);
    std::map<std::string, std::string> files = outputFiles();
    std::string log = folder + "/Output/" + Brenn::kLogName;
    std::string whole = TestSupport::readFile(log);
    ASSERT_FALSE(whole.empty());
    struct Case {
        const char* why;
        bool rebuild;
        std::string logText; // "-" for no log at all
    };
    // A log cut in half may still begin with whole records, yet the test expects a full compile
    // for it as for a missing one. The version case swaps the first line and keeps the rest. The
    // garbage needs its explicit length of 7, since it starts with a 0 byte and would otherwise
    // become an empty string.
    const Case cases[] = {
        {"a rebuild", true, whole},
        {"no log", false, "-"},
        {"an empty log", false, ""},
        {"a log cut short", false, whole.substr(0, whole.size() / 2)},
        {"a log of another version",
         false,
         "velora build log 99\n" + whole.substr(whole.find('\n') + 1)},
        {"garbage", false, std::string("\0\xff\n3 x\n", 7)},
    };
    for (const Case& c : cases) {
        // An empty text is a case of its own, a log of no bytes, so a missing log needs the
        // separate marker "-".
        if (std::string(c.logText) == "-")
            fs::remove(log);
        else
            std::ofstream(log, std::ios::binary | std::ios::trunc) << c.logText;
        BuildRun run = build(c.rebuild);
        ASSERT_EQ(run.result, 0) << c.why << "\n" << run.shown;
        EXPECT_EQ(run.compiled, kAll) << c.why << ", " << jobs();
        EXPECT_EQ(run.shown.find("up to date"), std::string::npos) << c.why;
        EXPECT_EQ(run.shown.find("Error"), std::string::npos) << c.why << "\n" << run.shown;
        EXPECT_EQ(outputFiles(), files) << c.why;
        // Finding nothing left to do shows that the build before it wrote a complete, readable log
        // again.
        EXPECT_EQ(build().tools, std::vector<std::string>{}) << c.why;
    }
}

// An assembly file written over after its compile (a compile killed with the whole build
// half-way, before it could be removed) no longer passes for compiled.
TEST_P(IncrementalBuild, AnOutputWrittenSinceItsRecordIsCompiledAgain) {
    ASSERT_EQ(build().result, 0);
    std::string assembly = folder + "/Output/b.s";
    std::string bytes = TestSupport::readFile(assembly);
    // Cutting the file to half changes its size and its time but leaves the log as it was, so the
    // record of b.c no longer describes the file on disk.
    std::ofstream(assembly, std::ios::binary | std::ios::trunc)
        << bytes.substr(0, bytes.size() / 2);
    BuildRun run = build();
    ASSERT_EQ(run.result, 0) << run.shown;
    EXPECT_EQ(run.compiled, std::set<std::string>{"b.c"}) << jobs();
    EXPECT_EQ(TestSupport::readFile(assembly), bytes);
}

// A compile that fails takes its old record with it, even when it leaves the old assembly file
// as it was: the source put back with its old time (as a checkout restores a file) is compiled
// again rather than taken for compiled.
TEST_P(IncrementalBuild, AFailedCompileLeavesNoRecordBehind) {
    ASSERT_EQ(build().result, 0);
    std::string source = folder + "/b.c";
    // Taken before touch changes it, so that the source can later be put back exactly as the
    // successful compile saw it.
    auto time = fs::last_write_time(source);
    // The script fails without writing anything to the output folder, so the b.s of the first
    // build stays in place.
    replaceCompilerForB("echo broken >&2; exit 1");
    touch(source);
    BuildRun failed = build();
    EXPECT_EQ(failed.result, 1) << failed.shown;
    EXPECT_EQ(failed.compiled.count("b.c"), 1u) << failed.shown;
    restoreCompiler();
    // Source, time and assembly file now look as they did after the first build. If the failed
    // compile had left the old record behind, b.c would pass for up to date here.
    fs::last_write_time(source, time);
    BuildRun again = build();
    ASSERT_EQ(again.result, 0) << again.shown;
    EXPECT_EQ(again.compiled, std::set<std::string>{"b.c"}) << jobs() << "\n" << again.shown;
    EXPECT_TRUE(build().compiled.empty());
}

// A package made after an incremental build holds what one made by a full build holds.
TEST_P(IncrementalBuild, PackagesOfAnIncrementalBuildEqualAFullBuilds) {
    ASSERT_EQ(build().result, 0);
    // The pause gives the two rewritten files later times than the outputs of the first build.
    usleep(20 * 1000);
    fixture.dir().write("proj/c.c",
                        "int c(int x) { return x + 7; }\nint main(void) { return 0; }\n");
    fixture.dir().write("proj/res.lst", "label hello again\n");
    BuildRun incremental = build();
    ASSERT_EQ(incremental.result, 0) << incremental.shown;
    EXPECT_EQ(incremental.compiled, std::set<std::string>{"c.c"});
    EXPECT_NE(incremental.shown.find(" -R "), std::string::npos) << "the resources changed";
    std::map<std::string, std::string> files = outputFiles();
    // The dependency log lies in this folder too, so removing it makes the next build a full one
    // from the same sources.
    fs::remove_all(folder + "/Output");
    ASSERT_EQ(build().result, 0);
    EXPECT_EQ(outputFiles(), files) << jobs();
}

// A stop while compiles run, then a build to the end: the files of a full build.
TEST_P(IncrementalBuild, AStoppedBuildRunAgainEndsWithTheFilesOfAFullBuild) {
    std::string started = fixture.dir().file("started");
    // b.c writes half its file and waits to be stopped; the others compile.
    replaceCompilerForB("echo partial > \"$3\"; : > '" + started + "'; exec sleep 30");
    Brenn::StopRequest stop;
    // Looks for the marker up to 1000 times, 10 ms apart, so after about 10 seconds the stop is
    // requested even if b.c was not reached and the build cannot wait on it for ever.
    std::thread stopper([&] {
        for (int i = 0; i < 1000 && !fs::exists(started); ++i)
            usleep(10 * 1000);
        usleep(100 * 1000);
        stop.request();
    });
    {
        std::FILE* out = std::tmpfile();
        Brenn::ConsoleExecutor console(out);
        std::unique_ptr<ProjectManager> manager;
        TestSupport::captureStdout([&] {
            manager = std::make_unique<ProjectManager>(&console);
            manager->getConfig()->jobs = GetParam();
            manager->setStopRequest(&stop);
            // ASSERT_TRUE returns from the lambda and not from the test, so the join below is
            // still reached. Destroying a thread that has not been joined would end the whole
            // process.
            ASSERT_TRUE(manager->openProject(project.c_str()));
            EXPECT_NE(manager->build(), 0);
        });
        std::fclose(out);
    }
    // The thread uses `stop` and `started` by reference and must finish before they go out of
    // scope.
    stopper.join();
    // The half-written assembly file must be gone, or a later build could take it for a finished
    // one.
    EXPECT_FALSE(fs::exists(folder + "/Output/b.s")) << jobs();
    restoreCompiler();

    BuildRun resumed = build();
    ASSERT_EQ(resumed.result, 0) << resumed.shown;
    // How many of the other sources were finished before the stop depends on the number of jobs
    // and on timing, so b.c is the one source that can be asserted.
    EXPECT_EQ(resumed.compiled.count("b.c"), 1u) << jobs();
    std::map<std::string, std::string> files = outputFiles();
    fs::remove_all(folder + "/Output");
    ASSERT_EQ(build().result, 0);
    EXPECT_EQ(outputFiles(), files) << jobs();
}

// With one job the compiles run one after another; with three, as many as there are sources, they
// can overlap.
INSTANTIATE_TEST_SUITE_P(Jobs, IncrementalBuild, ::testing::Values(1, 3));

} // namespace
