// Start-up to the shown, maximised window: VeloraBuild on a copy of the kit's sample project
// against minimal_window, a program that shows one empty QMainWindow (and, for comparison
// only, against the same window with one line of text). Both run as processes on
// Qt's offscreen platform with shown_hook preloaded, which ends each one as soon as its main
// window has been exposed and painted; a run is the time from the start of the process to its
// end.
#include "RatioReporter.h"
#include "ScratchDir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The repository's kit with the icons the build made, automatic update checks off.
struct Kit {
    Bench::ScratchDir dir;
    std::string root;
    std::string project;

    Kit() {
        root = dir.path + "/kit";
        fs::copy(VL_SOURCE_KIT, root, fs::copy_options::recursive);
        if (fs::exists(VL_BUILT_ICONS))
            fs::copy(VL_BUILT_ICONS,
                     root + "/bin/gfx",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::error_code ignored;
        fs::remove_all(root + "/projects/Demo/Output", ignored);
        Bench::writeFile(root + "/bin/config.xml",
                         "<Config version=\"1\">\n<Property name=\"autoUpdates\" "
                         "value=\"false\"/>\n</Config>\n");
        project = root + "/projects/Demo/Demo.vlp";
    }
};

Kit& kit() {
    static Kit* made = new Kit();
    return *made;
}

// The caller's environment with the kit, the offscreen platform and the hook; `tree` is the
// tree widget the hook requires to hold items ("" for none).
std::vector<std::string> childEnvironment(const std::string& tree) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        for (const char* replaced : {"VELORADIR=",
                                     "QT_QPA_PLATFORM=",
                                     "LD_PRELOAD=",
                                     "VELORA_SERVICE_HOST=",
                                     "VL_SHOWN_HOOK_TREE="})
            if (text.rfind(replaced, 0) == 0)
                text.clear();
        if (!text.empty())
            variables.push_back(text);
    }
    variables.push_back("VELORADIR=" + kit().root);
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back(std::string("LD_PRELOAD=") + VL_SHOWN_HOOK);
    // Should anything try the web service, it finds nobody at once.
    variables.push_back("VELORA_SERVICE_HOST=127.0.0.1:9");
    if (!tree.empty())
        variables.push_back("VL_SHOWN_HOOK_TREE=" + tree);
    return variables;
}

// Runs the program to its end with its output discarded; its exit status, -1 when it could
// not be started or did not exit normally.
int runToEnd(const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failed = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void timeStarts(benchmark::State& state,
                const std::vector<std::string>& arguments,
                const std::string& tree = "") {
    const std::vector<std::string> environment = childEnvironment(tree);
    for (auto _ : state) {
        int status = runToEnd(arguments, environment);
        if (status != 0) {
            std::string error = arguments[0] + " ended with " + std::to_string(status) +
                                (status == 3   ? " (window not maximised)"
                                 : status == 4 ? " (the project was not opened)"
                                               : "");
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void StartVeloraBuild(benchmark::State& state) {
    // Its project tree must show the sample project: a start-up without it would be another.
    timeStarts(state, {VL_VELORABUILD, kit().project}, "projectTree");
}
BENCHMARK(StartVeloraBuild)
    ->Name("startup/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void StartMinimalWindow(benchmark::State& state) { timeStarts(state, {VL_MINIMAL_WINDOW}); }
BENCHMARK(StartMinimalWindow)
    ->Name("startup/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// For comparison only (no goal): VeloraBuild again against the same window with one line of
// text, which tells how much of the difference is what any window with text costs.
BENCHMARK(StartVeloraBuild)
    ->Name("startup_text/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void StartTextWindow(benchmark::State& state) { timeStarts(state, {VL_MINIMAL_WINDOW, "--text"}); }
BENCHMARK(StartTextWindow)
    ->Name("startup_text/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) { return Bench::runWithRatios(argc, argv, {{"startup", 1.5}}); }
