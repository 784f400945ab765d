// Start-up to the shown, maximised window: VeloraBuild on a copy of the kit's sample project
// against minimal_window, a program that shows one QMainWindow with one line of text (the
// goal) or empty (for information). Both run as processes on
// Qt's offscreen platform with shown_hook preloaded, which ends each one as soon as its main
// window has been exposed and painted; a run is the time from the start of the process to its
// end.
//
// With a silent service: VeloraBuild with automatic update checks against a server on
// 127.0.0.1 that accepts and never answers (a minute's time limit), against the same start-up
// with the checks off; once to the shown window, once to the end of the Quit the hook chooses
// from the File menu as soon as the window is shown.
#include "RatioReporter.h"
#include "ScratchDir.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The repository's kit with the icons the build made, automatic update checks off unless
// asked for.
struct Kit {
    Bench::ScratchDir dir;
    std::string root;
    std::string project;

    explicit Kit(bool autoUpdates = false) {
        root = dir.path + "/kit";
        fs::copy(VL_SOURCE_KIT, root, fs::copy_options::recursive);
        if (fs::exists(VL_BUILT_ICONS))
            fs::copy(VL_BUILT_ICONS,
                     root + "/bin/gfx",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::error_code ignored;
        fs::remove_all(root + "/projects/Demo/Output", ignored);
        Bench::writeFile(root + "/bin/config.xml",
                         std::string("<Config version=\"1\">\n<Property name=\"autoUpdates\" "
                                     "value=\"") +
                             (autoUpdates ? "true" : "false") + "\"/>\n</Config>\n");
        project = root + "/projects/Demo/Demo.vlp";
    }
};

// Function statics, so that the copies go at exit.
Kit& kit() {
    static Kit made;
    return made;
}

Kit& checkingKit() {
    static Kit made(true);
    return made;
}

// Accepts every connection on 127.0.0.1 and never answers; the connections stay open for the
// life of the process.
class SilentServer {
public:
    SilentServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        std::thread([this] {
            for (;;) {
                int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                std::lock_guard<std::mutex> hold(lock_);
                held_.push_back(client);
            }
        }).detach();
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::vector<int> held_;
};

SilentServer& silentServer() {
    static SilentServer* made = new SilentServer();
    return *made;
}

struct Child {
    Kit* kit = nullptr;
    std::string tree;        // the tree widget the hook requires to hold items ("" for none)
    std::string serviceHost; // "" for nobody at once
    bool quit = false;       // the hook chooses File > Quit instead of ending the process
};

std::vector<std::string> childEnvironment(const Child& child);

// The caller's environment with the kit, the offscreen platform and the hook.
std::vector<std::string> childEnvironment(const std::string& tree) {
    return childEnvironment(Child{&kit(), tree, "", false});
}

std::vector<std::string> childEnvironment(const Child& child) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        for (const char* replaced : {"VELORADIR=",
                                     "QT_QPA_PLATFORM=",
                                     "LD_PRELOAD=",
                                     "VELORA_SERVICE_HOST=",
                                     "VELORA_NET_TIMEOUT=",
                                     "VL_SHOWN_HOOK_TREE=",
                                     "VL_SHOWN_HOOK_QUIT=",
                                     "VL_SHOWN_HOOK_REPORT="})
            if (text.rfind(replaced, 0) == 0)
                text.clear();
        if (!text.empty())
            variables.push_back(text);
    }
    variables.push_back("VELORADIR=" + child.kit->root);
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back(std::string("LD_PRELOAD=") + VL_SHOWN_HOOK);
    // Should anything else try the web service, it finds nobody at once.
    variables.push_back("VELORA_SERVICE_HOST=" +
                        (child.serviceHost.empty() ? "127.0.0.1:9" : child.serviceHost));
    variables.push_back("VELORA_NET_TIMEOUT=60");
    if (!child.tree.empty())
        variables.push_back("VL_SHOWN_HOOK_TREE=" + child.tree);
    if (child.quit)
        variables.push_back("VL_SHOWN_HOOK_QUIT=1");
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

// A new file for the hook's "shown" lines, in a folder of the benchmark's own.
std::string newReportFile() {
    static Bench::ScratchDir reports; // removed with the files at exit
    static int made = 0;
    return reports.path + "/shown." + std::to_string(++made);
}

double linesIn(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    double lines = 0;
    for (int c; file != nullptr && (c = std::fgetc(file)) != EOF;)
        lines += c == '\n';
    if (file != nullptr)
        std::fclose(file);
    return lines;
}

void timeStarts(benchmark::State& state,
                const std::vector<std::string>& arguments,
                std::vector<std::string> environment) {
    std::string report = newReportFile();
    environment.push_back("VL_SHOWN_HOOK_REPORT=" + report);
    for (auto _ : state) {
        int status = runToEnd(arguments, environment);
        if (status != 0) {
            std::string error = arguments[0] + " ended with " + std::to_string(status) +
                                (status == 3   ? " (window not maximised)"
                                 : status == 4 ? " (the project was not opened)"
                                 : status == 5 ? " (the window has no Quit)"
                                               : "");
            state.SkipWithError(error.c_str());
            break;
        }
    }
    Bench::countWork(state, "windows shown", linesIn(report));
}

void StartVeloraBuild(benchmark::State& state) {
    // Its project tree must show the sample project: a start-up without it would be another.
    timeStarts(state, {VL_VELORABUILD, kit().project}, childEnvironment("projectTree"));
}
BENCHMARK(StartVeloraBuild)
    ->Name("startup/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void StartMinimalWindow(benchmark::State& state) {
    timeStarts(state, {VL_MINIMAL_WINDOW}, childEnvironment(""));
}
BENCHMARK(StartMinimalWindow)
    ->Name("startup/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// The goal is against the same window with one line of text: any window with text pays for
// the fonts, which the empty window never does (that ratio is for information only).
BENCHMARK(StartVeloraBuild)
    ->Name("startup_text/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void StartTextWindow(benchmark::State& state) {
    timeStarts(state, {VL_MINIMAL_WINDOW, "--text"}, childEnvironment(""));
}

// VeloraBuild on the sample project with the checks waiting on the silent server (ours) or off
// (the reference); `quit` times Quit as well.
void StartBeforeASilentService(benchmark::State& state, bool checks, bool quit) {
    Child child{checks ? &checkingKit() : &kit(), "projectTree", "", quit};
    if (checks) {
        if (silentServer().port() == 0) {
            state.SkipWithError("no silent server");
            return;
        }
        child.serviceHost = "127.0.0.1:" + std::to_string(silentServer().port());
    }
    timeStarts(state, {VL_VELORABUILD, child.kit->project}, childEnvironment(child));
}

void ShownWhileASilentServiceWaits(benchmark::State& state) {
    StartBeforeASilentService(state, true, false);
}
void ShownWithoutChecks(benchmark::State& state) { StartBeforeASilentService(state, false, false); }
void QuitWhileASilentServiceWaits(benchmark::State& state) {
    StartBeforeASilentService(state, true, true);
}
void QuitWithoutChecks(benchmark::State& state) { StartBeforeASilentService(state, false, true); }

BENCHMARK(ShownWhileASilentServiceWaits)
    ->Name("silent_service_shown/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(ShownWithoutChecks)
    ->Name("silent_service_shown/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(QuitWhileASilentServiceWaits)
    ->Name("silent_service_quit/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(QuitWithoutChecks)
    ->Name("silent_service_quit/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(StartTextWindow)
    ->Name("startup_text/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return Bench::runWithRatios(
        argc,
        argv,
        {{"startup_text", 1.5}, {"silent_service_shown", 1.2}, {"silent_service_quit", 1.2}});
}
