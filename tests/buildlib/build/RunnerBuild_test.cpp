// A build stopped from another thread while a compile runs, at one job and at several: the
// running tool ends at once, its assembly file goes, and the build does not succeed.
#include "config/ConsoleExecutor.h"
#include "project/ProjectManager.h"

#include "ChildProcess.h"
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The executor and the number of jobs together decide which code a stopped build returns.
struct StopCase {
    const char* name;
    bool console; // the console's executor, which runs compiles together; else a recorder's
    int32_t jobs;
};

TEST(RunnerBuild, AStopFromAnotherThreadEndsTheRunningCompileAtOnce) {
    const StopCase cases[] = {
        {"one job, the console's executor", true, 1},
        {"one job, an executor that runs tools one by one", false, 4},
        {"three jobs", true, 3},
    };
    for (const StopCase& c : cases) {
        TestSupport::KitFixture fixture(
            TestSupport::DeviceList{{"Acme/Phone", "profiles\\runtimes\\1"}});
        std::string started = fixture.dir().file("started");
        // A compile that writes half its file and then takes its time.
        std::string compiler = fixture.kit() + "/bin/xgcc";
        fs::remove(compiler);
        // The third argument is the file to write. The marker is appended, so several compiles can
        // use the same one. With exec the sleep takes the place of the shell, so a signal to the
        // tool reaches the sleep itself and leaves no child behind.
        fixture.dir().write("kit/bin/xgcc",
                            "#!/bin/sh\necho partial > \"$3\"\necho go >> '" + started +
                                "'\nexec sleep 30\n");
        fs::permissions(compiler, fs::perms::owner_all);
        std::string folder = fixture.dir().path() + "/proj";
        std::string project = TestSupport::writeProject(
            folder, "Demo", {{"configType", "app"}}, {"a.c", "b.c", "c.c", "d.c"});
        std::FILE* shown = std::tmpfile();
        ASSERT_NE(shown, nullptr);
        Brenn::ConsoleExecutor console(shown);
        TestSupport::RunningExecutor recorder;
        // The two branches have different pointer types. The cast of one to the base lets the
        // other convert to it.
        Brenn::CommandExecutor* executor =
            c.console ? static_cast<Brenn::CommandExecutor*>(&console) : &recorder;
        std::unique_ptr<ProjectManager> manager;
        TestSupport::captureStdout([&] { manager = std::make_unique<ProjectManager>(executor); });
        Brenn::StopRequest stop;
        manager->setStopRequest(&stop);
        // The job count is to come from the case alone and not from the environment of the test
        // run.
        unsetenv("VELORA_JOBS");
        manager->getConfig()->jobs = c.jobs;

        // Waits until a compile has left its marker, then asks for the stop. After ten seconds it
        // asks anyway, so the thread ends and can be joined even if no compile ever started.
        std::thread stopper([&] {
            auto deadline = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < deadline && !fs::exists(started))
                usleep(10 * 1000);
            // Gives the other compiles of the three-job case time to be running too.
            usleep(100 * 1000);
            stop.request();
        });
        int32_t result = 0;
        auto begin = Clock::now();
        TestSupport::captureStdout([&] {
            ASSERT_TRUE(manager->openProject(project.c_str()));
            result = manager->build();
        });
        // The tool sleeps 30 seconds, so a build that waited for it would go far beyond the limit
        // of 10 checked below.
        double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        stopper.join();
        std::fclose(shown);
        EXPECT_LT(seconds, 10.0) << c.name << ": the stop waited for the tool";
        // Compiles that run together give the build's own stop code. Run one by one, the build
        // returns the code of the tool ended by the signal, 128 + 15 = 143. The recorder case has
        // four jobs but still gives 143, as its executor can't run tools together.
        EXPECT_EQ(result, c.jobs > 1 && c.console ? Brenn::kBuildStopped : 128 + SIGTERM) << c.name;
        // The running compile has already written "partial" to its file, which must be deleted.
        // The files of later sources must not have been started.
        for (const char* assembly : {"a.s", "b.s", "c.s", "d.s"})
            EXPECT_FALSE(fs::exists(folder + "/Output/" + assembly)) << c.name << " " << assembly;
    }
}

} // namespace

namespace {

// Pipes run out while more than `gPipeRoom` descriptors beyond the test's own are open, as
// when something else of the process took the rest after the jobs were counted.
size_t gOpenAtStart = 0;
// These are globals because scarcePipe is put in place as a plain function and can't capture
// anything.
size_t gPipeRoom = 0;

// Reading the folder opens a descriptor that is counted too. It is in the count at the start as
// well as in the later ones, so it cancels out.
size_t openDescriptors() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        count += entry.path().filename().string()[0] != '.' ? 1 : 0;
    return count;
}

int scarcePipe(int fds[2], int flags) {
    // With room for 12, a pipe is still made when exactly 12 more are open, which brings the
    // number to 14, and the next one fails as it would at the system's own limit.
    if (openDescriptors() > gOpenAtStart + gPipeRoom) {
        errno = EMFILE;
        return -1;
    }
    return Platform::realSystemCalls().makePipe(fds, flags);
}

TEST(RunnerBuild, DescriptorsThatRunOutWhileCompilesRunCutTheJobsInsteadOfFailing) {
    TestSupport::KitFixture fixture(
        TestSupport::DeviceList{{"Acme/Phone", "profiles\\runtimes\\1"}});
    for (const char* tool : {"xgcc", "vmlinker"})
        fs::remove(fixture.kit() + "/bin/" + tool);
    // The short sleep makes the compiles overlap. Without it each might end before the next
    // starts, and the descriptors would not run out.
    fixture.dir().write("kit/bin/xgcc", "#!/bin/sh\necho compiled > \"$3\"\nsleep 0.2\n");
    fixture.dir().write("kit/bin/vmlinker", "#!/bin/sh\nexit 0\n");
    for (const char* tool : {"xgcc", "vmlinker"})
        fs::permissions(fixture.kit() + "/bin/" + tool, fs::perms::owner_all);
    std::string folder = fixture.dir().path() + "/proj";
    std::vector<std::string> sources;
    for (int i = 0; i < 12; ++i)
        sources.push_back("s" + std::to_string(i) + ".c");
    std::string project = TestSupport::writeProject(
        folder, "Lib", {{"configType", "lib"}, {"outputPath", "lib.a"}}, sources);
    std::FILE* shown = std::tmpfile();
    ASSERT_NE(shown, nullptr);
    Brenn::ConsoleExecutor console(shown);
    std::unique_ptr<ProjectManager> manager;
    TestSupport::captureStdout([&] { manager = std::make_unique<ProjectManager>(&console); });
    unsetenv("VELORA_JOBS");
    manager->getConfig()->jobs = 12;
    int32_t result = -99;
    TestSupport::captureStdout([&] {
        ASSERT_TRUE(manager->openProject(project.c_str()));
        // Counted inside the capture and after the project is opened, so whatever those two hold
        // open belongs to the start and not to the build.
        gOpenAtStart = openDescriptors();
        gPipeRoom = 12; // room for about three compiles' pipes, each start needing four
        // A copy of the real table with one entry changed, so everything but the making of pipes
        // works as usual.
        Platform::SystemCalls calls = Platform::realSystemCalls();
        calls.makePipe = scarcePipe;
        Platform::setSystemCalls(calls);
        result = manager->build();
        // The table serves the whole process, so the real one has to be back before other tests
        // run.
        Platform::setSystemCalls(Platform::realSystemCalls());
    });
    std::rewind(shown);
    std::string text;
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, shown)) > 0;)
        text.append(buffer, count);
    std::fclose(shown);
    EXPECT_EQ(result, 0) << text;
    // The failed start of a compile must not be shown as a build error, as it only leads to fewer
    // jobs.
    EXPECT_EQ(text.find("on line 706"), std::string::npos) << text;
    size_t said = text.find(" jobs: the open-file limit allows no more");
    EXPECT_NE(said, std::string::npos) << text;
    // Searching on from just after the first find shows that the limit is reported once, not at
    // every further start.
    EXPECT_EQ(text.find(" jobs: the open-file limit", said + 1), std::string::npos) << text;
    // Every source has its assembly file, s0.c as s0.s and so on, so a compile that couldn't start
    // was run later and not dropped.
    for (const std::string& source : sources)
        EXPECT_TRUE(fs::exists(folder + "/Output/" + source.substr(0, source.size() - 2) + ".s"))
            << source;
}

} // namespace
