// The build driver and the console executor against what a shell would do with the same work:
//  build:  a generated project of 2,000 sources built with a no-op compiler and linker, against
//          sh running the same command lines in the same order;
//  output: a tool writing 200 MB to standard output, drained by the console executor, against
//          the same tool piped through `cat > /dev/null`: a tool's output always crosses a pipe,
//          so the reference pays for one too. maxrss_growth_kb shows that memory stays flat.
#include "RatioReporter.h"
#include "config/ConsoleExecutor.h"
#include "platform/Process.h"
#include "project/ProjectManager.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSources = 2000;
constexpr size_t kOutputBytes = 200u << 20;

// Records the commands and runs them, so the reference script can replay exactly this build.
class RecordingConsole : public Brenn::ConsoleExecutor {
public:
    explicit RecordingConsole(std::FILE* out) : Brenn::ConsoleExecutor(out) {}
    using Brenn::ConsoleExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override {
        if (record)
            commands.push_back(commandLine.c_str());
        return Brenn::ConsoleExecutor::execute(commandLine, showOutput, options);
    }
    bool record = false;
    std::vector<std::string> commands;
};

// The library prints trace lines to standard output; the benchmark's table needs it clean.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

class Workspace {
public:
    Workspace() {
        char pattern[] = "/tmp/vlbench.XXXXXX";
        root = mkdtemp(pattern);
        kit = root + "/kit";
        fs::create_directories(kit + "/bin");
        fs::create_directories(kit + "/profiles/vendors/Acme/Phone");
        std::ofstream(kit + "/profiles/vendors/definitions.txt")
            << "VL_PROF_SUPPORT_CAMERA,Camera\n";
        std::ofstream(kit + "/profiles/vendors/Acme/Phone/runtime.txt")
            << "profiles\\runtimes\\1\n";
        for (const char* tool : {"xgcc", "vmlinker"})
            fs::create_symlink("/bin/true", kit + "/bin/" + tool);
        project = root + "/proj";
        fs::create_directories(project);
        std::ofstream vlp(project + "/Big.vlp");
        vlp << "<Project name=\"Big\">\n\t<Configuration>\n\t</Configuration>\n\t<Criteria>\n"
               "\t\t<Device is=\"none\"/>\n\t</Criteria>\n\t<Folder name=\"src\">\n";
        for (int i = 0; i < kSources; ++i)
            vlp << "\t\t<File path=\".\\src\\file" << i << ".c\"/>\n";
        vlp << "\t</Folder>\n</Project>\n";
        vlp.close();
        big = root + "/big.bin";
        std::ofstream data(big, std::ios::binary);
        std::string block(1 << 20, 'x');
        for (size_t i = 0; i < (kOutputBytes >> 20); ++i)
            data << block;
        setenv("VELORADIR", kit.c_str(), 1);
        setenv("PATH", (kit + "/bin:" + std::getenv("PATH")).c_str(), 1);
        devnull = std::fopen("/dev/null", "w");

        // One recorded build gives the reference script its command lines.
        QuietStdout quiet;
        executor = std::make_unique<RecordingConsole>(devnull);
        manager = std::make_unique<ProjectManager>(executor.get());
        manager->openProject((project + "/Big.vlp").c_str());
        executor->record = true;
        manager->build();
        executor->record = false;
        std::ofstream sh(root + "/build.sh");
        sh << "cd '" << project << "/'\n";
        for (const std::string& command : executor->commands)
            sh << command << "\n";
    }
    ~Workspace() { fs::remove_all(root); }

    std::string root, kit, project, big;
    std::FILE* devnull = nullptr;
    std::unique_ptr<RecordingConsole> executor;
    std::unique_ptr<ProjectManager> manager;
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

long maxRssKb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_BuildOurs(benchmark::State& state) {
    Workspace& w = workspace();
    int32_t result = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        result = w.manager->build();
    }
    if (result != 0)
        state.SkipWithError("the build failed");
    state.counters["commands"] = static_cast<double>(w.executor->commands.size());
}

void BM_BuildReference(benchmark::State& state) {
    Workspace& w = workspace();
    std::string command = "sh '" + w.root + "/build.sh' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the script failed");
    }
}

void BM_OutputOurs(benchmark::State& state) {
    Workspace& w = workspace();
    Brenn::ConsoleExecutor console(w.devnull);
    long before = maxRssKb();
    for (auto _ : state) {
        if (console.execute(("cat " + w.big).c_str(), true) != 0)
            state.SkipWithError("cat failed");
    }
    state.counters["maxrss_growth_kb"] = static_cast<double>(maxRssKb() - before);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
}

// Starts `argv` with standard input from `in` and standard output to `out` (-1: unchanged).
pid_t spawnWith(std::vector<const char*> argv, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(
            &pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool exitedWell(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// `cat big | cat > /dev/null`, without a shell in between.
bool catThroughPipe(const std::string& big, int devnull) {
    int ends[2];
    // Close-on-exec, so that only the two copies made for the children hold the pipe.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pid_t tool = spawnWith({"cat", big.c_str()}, -1, ends[1]);
    pid_t drain = spawnWith({"cat"}, ends[0], devnull);
    close(ends[0]);
    close(ends[1]);
    bool toolDone = exitedWell(tool);
    bool drainDone = exitedWell(drain);
    return toolDone && drainDone;
}

void BM_OutputReference(benchmark::State& state) {
    Workspace& w = workspace();
    const int devnull = fileno(w.devnull);
    for (auto _ : state) {
        if (!catThroughPipe(w.big, devnull))
            state.SkipWithError("cat | cat failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
}

BENCHMARK(BM_BuildOurs)->Name("build/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildReference)->Name("build/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputOurs)->Name("output/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputReference)->Name("output/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return Bench::runWithRatios(argc, argv, {{"build", 1.1}, {"output", 1.2}});
}
