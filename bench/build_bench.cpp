// The build driver and the console executor against what a shell would do with the same work:
//  build:  a generated project of 2,000 sources built with a no-op compiler and linker at one
//          job, against sh running the commands that build ran, one by one; each side counts
//          the commands it ran in every timed run (the recording executor, the script's own
//          counter), and they must agree;
//  output: a tool writing 200 MB to standard output, drained by the console executor, against
//          the same tool piped through `cat`: a tool's output always crosses a pipe, so the
//          reference pays for one too. Both end in the same counting drain, which must get the
//          200 MB from each. maxrss_growth_kb shows that memory stays flat.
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSources = 2000;
constexpr size_t kOutputBytes = 200u << 20;

// A command as the driver ran it: the line, its working folder and the variables it added.
struct RanCommand {
    std::string line;
    std::string folder;
    std::vector<std::string> environment;
};

// Counts and keeps every command the driver runs. With one job each one comes through
// execute(); with more, the compiles run together and each reaches the executor only through
// showBlock() once it has ended (its line as shown, which is the line itself while no secret
// is registered), so both are counted.
class RecordingConsole : public Brenn::ConsoleExecutor {
public:
    explicit RecordingConsole(std::FILE* out) : Brenn::ConsoleExecutor(out) {}
    using Brenn::ConsoleExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override {
        commands.push_back({commandLine.c_str(), options.folder.c_str(), options.environment});
        return Brenn::ConsoleExecutor::execute(commandLine, showOutput, options);
    }
    void showBlock(const VLUtil::String& shownLine,
                   const Platform::ToolOutput& output,
                   const VLUtil::String& errorParagraph) override {
        commands.push_back({shownLine.c_str(), {}, {}});
        Brenn::ConsoleExecutor::showBlock(shownLine, output, errorParagraph);
    }
    std::vector<RanCommand> commands;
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

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The commands as sh runs them: each in its folder, with its variables, its program found the
// way the driver finds it and its arguments split by the driver's rule, so sh runs the same
// programs with the same arguments. The script counts every command that ended well and writes
// the count to the file named by its first argument however it ends, so a replay cut short
// shows as a short count.
std::string replayScript(const std::vector<RanCommand>& commands, const std::string& ownFolder) {
    std::string script = "set -e\nran=0\ntrap 'echo \"$ran\" >\"$1\"' EXIT\n";
    std::string folder;
    for (const RanCommand& command : commands) {
        std::string wanted = command.folder.empty() ? ownFolder : command.folder;
        if (wanted != folder)
            script += "cd " + shellQuoted(wanted) + "\n";
        folder = wanted;
        for (const std::string& variable : command.environment) {
            size_t equals = variable.find('=');
            script +=
                variable.substr(0, equals + 1) + shellQuoted(variable.substr(equals + 1)) + " ";
        }
        std::vector<std::string> arguments = Platform::splitCommandLine(command.line);
        if (arguments.empty())
            return {};
        std::string program = Platform::findProgram(arguments[0]);
        if (program.empty())
            return {};
        script += shellQuoted(program);
        for (size_t i = 1; i < arguments.size(); ++i)
            script += " " + shellQuoted(arguments[i]);
        script += "\nran=$((ran + 1))\n";
    }
    return script;
}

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

        QuietStdout quiet;
        executor = std::make_unique<RecordingConsole>(devnull);
        manager = std::make_unique<ProjectManager>(executor.get());
        manager->openProject((project + "/Big.vlp").c_str());
        // The recorder must see the compiles that run together too: a build with several jobs
        // has to come to the same count as the one-job build the script is made from.
        setenv(Brenn::kJobsVariable, "4", 1);
        togetherCount = countedBuild();
        setenv(Brenn::kJobsVariable, "1", 1);
        oneByOneCount = countedBuild();
        std::ofstream(root + "/build.sh") << replayScript(executor->commands, fs::current_path());
        counter = root + "/ran";
    }
    ~Workspace() { fs::remove_all(root); }

    // The commands one build ran, -1 when it failed.
    long countedBuild() {
        executor->commands.clear();
        return manager->build() == 0 ? static_cast<long>(executor->commands.size()) : -1;
    }

    std::string root, kit, project, big, counter;
    std::FILE* devnull = nullptr;
    std::unique_ptr<RecordingConsole> executor;
    std::unique_ptr<ProjectManager> manager;
    long togetherCount = -1, oneByOneCount = -1;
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

// Every timed run must count what the first counted; a run that differs voids the case.
class SameCount {
public:
    explicit SameCount(benchmark::State& state) : state_(state) {}
    void add(long count) {
        if (count < 0)
            return;
        if (first_ < 0)
            first_ = count;
        else if (count != first_ && !differed_) {
            differed_ = true;
            state_.SkipWithError(
                ("one run counted " + std::to_string(first_) + ", another " + std::to_string(count))
                    .c_str());
        }
    }
    void report(const std::string& unit) {
        if (first_ >= 0 && !differed_)
            Bench::countWork(state_, unit, static_cast<double>(first_));
    }

private:
    benchmark::State& state_;
    long first_ = -1;
    bool differed_ = false;
};

// One job, so that every command runs through the executor one after another, as in the script.
void BM_BuildOurs(benchmark::State& state) {
    Workspace& w = workspace();
    if (w.togetherCount != w.oneByOneCount) {
        state.SkipWithError(("the recorder saw " + std::to_string(w.togetherCount) +
                             " commands with 4 jobs and " + std::to_string(w.oneByOneCount) +
                             " with one")
                                .c_str());
        return;
    }
    SameCount commands(state);
    for (auto _ : state) {
        QuietStdout quiet;
        long ran = w.countedBuild();
        if (ran < 0) {
            state.SkipWithError("the build failed");
            break;
        }
        commands.add(ran);
    }
    commands.report("commands");
}

// The count the last replay left, -1 when it left none.
long readCount(const std::string& path) {
    long count = -1;
    std::ifstream(path) >> count;
    std::remove(path.c_str());
    return count;
}

void BM_BuildReference(benchmark::State& state) {
    Workspace& w = workspace();
    std::string command = "sh " + shellQuoted(w.root + "/build.sh") + " " + shellQuoted(w.counter) +
                          " >/dev/null 2>&1";
    SameCount commands(state);
    for (auto _ : state) {
        int status = std::system(command.c_str());
        long ran = readCount(w.counter);
        if (status != 0) {
            state.SkipWithError(
                ("the script failed after " + std::to_string(ran) + " commands").c_str());
            break;
        }
        commands.add(ran);
    }
    commands.report("commands");
}

// The far end of the tool's output on both sides: a pipe that a thread of its own empties,
// counting what arrives, so each side is checked for every byte it moved.
class CountingDrain {
public:
    CountingDrain() : buffer_(1 << 20) {}
    // The descriptor to write to (close-on-exec); the count ends when every copy is closed.
    int open() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        readEnd_ = ends[0];
        bytes_ = 0;
        firstLine_ = -1;
        reader_ = std::thread([this] { drain(); });
        return ends[1];
    }
    // Waits for the end of the output.
    void finish() {
        reader_.join();
        close(readEnd_);
    }
    int64_t bytes() const { return bytes_; }
    // What came after the first line end; 0 when there was none.
    int64_t bytesAfterFirstLine() const { return firstLine_ < 0 ? 0 : bytes_ - firstLine_ - 1; }

private:
    void drain() {
        ssize_t got;
        while ((got = read(readEnd_, buffer_.data(), buffer_.size())) != 0) {
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (firstLine_ < 0) {
                const void* end = std::memchr(buffer_.data(), '\n', static_cast<size_t>(got));
                if (end != nullptr)
                    firstLine_ = bytes_ + (static_cast<const char*>(end) - buffer_.data());
            }
            bytes_ += got;
        }
    }

    std::vector<char> buffer_;
    std::thread reader_;
    int readEnd_ = -1;
    int64_t bytes_ = 0;
    int64_t firstLine_ = -1;
};

// Each side must have delivered the whole file to the drain in every run.
bool checkDelivered(benchmark::State& state, int64_t bytes) {
    if (bytes == static_cast<int64_t>(kOutputBytes))
        return true;
    state.SkipWithError(("the drain got " + std::to_string(bytes) + " of the tool's " +
                         std::to_string(kOutputBytes) + " bytes")
                            .c_str());
    return false;
}

// The executor writes its "Running:" line to the stream first; the tool's bytes follow it.
void BM_OutputOurs(benchmark::State& state) {
    Workspace& w = workspace();
    CountingDrain drain;
    long before = maxRssKb();
    int64_t delivered = 0;
    for (auto _ : state) {
        std::FILE* out = fdopen(drain.open(), "w");
        if (out == nullptr) {
            state.SkipWithError("no drain");
            break;
        }
        int32_t result = Brenn::ConsoleExecutor(out).execute(("cat " + w.big).c_str(), true);
        std::fclose(out);
        drain.finish();
        delivered = drain.bytesAfterFirstLine();
        if (result != 0) {
            state.SkipWithError("cat failed");
            break;
        }
        if (!checkDelivered(state, delivered))
            break;
    }
    state.counters["maxrss_growth_kb"] = static_cast<double>(maxRssKb() - before);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
    Bench::countWork(state, "bytes at the drain", static_cast<double>(delivered));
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

// `cat big | cat > drain`, without a shell in between.
bool catThroughPipe(const std::string& big, int drain) {
    int ends[2];
    // Close-on-exec, so that only the two copies made for the children hold the pipe.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pid_t tool = spawnWith({"cat", big.c_str()}, -1, ends[1]);
    pid_t second = spawnWith({"cat"}, ends[0], drain);
    close(ends[0]);
    close(ends[1]);
    bool toolDone = exitedWell(tool);
    bool drainDone = exitedWell(second);
    return toolDone && drainDone;
}

void BM_OutputReference(benchmark::State& state) {
    Workspace& w = workspace();
    CountingDrain drain;
    int64_t delivered = 0;
    for (auto _ : state) {
        int out = drain.open();
        bool ran = out >= 0 && catThroughPipe(w.big, out);
        if (out >= 0) {
            close(out);
            drain.finish();
        }
        delivered = drain.bytes();
        if (!ran) {
            state.SkipWithError("cat | cat failed");
            break;
        }
        if (!checkDelivered(state, delivered))
            break;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
    Bench::countWork(state, "bytes at the drain", static_cast<double>(delivered));
}

BENCHMARK(BM_BuildOurs)->Name("build/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildReference)->Name("build/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputOurs)->Name("output/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputReference)->Name("output/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return Bench::runWithRatios(argc, argv, {{"build", 1.1}, {"output", 1.2}});
}
