// vlbuild: builds a project file without a window, for scripts and CI. Everything the build
// prints (each command, all tool output, failures) goes to standard output as it happens; the
// exit status is the build result.
#include "build/BuildProgress.h"
#include "config/Config.h"
#include "config/ConsoleExecutor.h"
#include "platform/Path.h"
#include "platform/TraceLines.h"
#include "project/ProjectManager.h"
#include "util/Paths.h"
#include "util/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 64;
// sysexits' EX_DATAERR: a project or configuration file with an XML error (a truncated one).
constexpr int kDataError = 65;
// sysexits' EX_NOINPUT: a project file or a kit file that cannot be read, and a file without a
// project; 1 stays a compile's own failure.
constexpr int kCannotRead = 66;

void usage(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: vlbuild [options] PROJECT.vlp\n"
        "Builds the project with the kit named by VELORADIR and packages it for the\n"
        "devices it selects.\n"
        "  -j N, --jobs N     run up to N compiles at once (0: one per online core)\n"
        "  --launcher CMD     put CMD (such as ccache or distcc) in front of every compile\n"
        "                     command line; an empty CMD means none\n"
        "  --rebuild          forget what earlier builds recorded and run every step\n"
        "  --verbose          also show the build library's trace lines\n"
        "  --devices          list the devices the project selects (vendor, device, runtime)\n"
        "                     instead of building\n"
        "  --help, --version  show this text, or the version, and exit\n"
        "Without -j or --launcher, the environment variables %s and %s,\n"
        "then the configuration file's Jobs and CompilerLauncher, then one job per core and\n"
        "no launcher apply.\n"
        "Exit status: 0 when the build succeeded, %d when the project file or a file of\n"
        "the kit cannot be read or the file holds no project, %d when the project file or\n"
        "the kit's bin/config.xml has an XML error, otherwise the failing step's result\n"
        "(low 8 bits); %d for a usage error; 128 + the signal's number when SIGINT, SIGTERM,\n"
        "SIGHUP, SIGPIPE or SIGQUIT stopped the build.\n",
        Brenn::kJobsVariable,
        Brenn::kLauncherVariable,
        kCannotRead,
        kDataError,
        kUsageError);
}

struct Options {
    bool listDevices = false;
    bool rebuild = false;
    bool verbose = false;
    const char* projectFile = nullptr;
    const char* jobs = nullptr;
    const char* launcher = nullptr;
};

// The value of an option given as "--name VALUE", "--name=VALUE" or, for a short option,
// "-jVALUE"; null when `argv[*i]` is not that option. Moves `*i` past a separate value.
const char* optionValue(int argc, char** argv, int* i, const char* name, bool* missing) {
    const char* arg = argv[*i];
    size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0)
        return nullptr;
    if (arg[length] == '=' && name[1] == '-')
        return arg + length + 1;
    if (arg[length] != '\0')
        return name[1] == '-' ? nullptr : arg + length;
    if (*i + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*i];
}

// Reads the command line; returns -1 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool missing = false;
        const char* value = nullptr;
        if (std::strcmp(arg, "--devices") == 0) {
            options->listDevices = true;
        } else if (std::strcmp(arg, "--rebuild") == 0) {
            options->rebuild = true;
        } else if (std::strcmp(arg, "--verbose") == 0 || std::strcmp(arg, "-v") == 0) {
            options->verbose = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("vlbuild %s\n", VLBUILD_VERSION);
            return 0;
        } else if ((value = optionValue(argc, argv, &i, "--jobs", &missing)) != nullptr ||
                   (value = optionValue(argc, argv, &i, "-j", &missing)) != nullptr) {
            options->jobs = value;
        } else if ((value = optionValue(argc, argv, &i, "--launcher", &missing)) != nullptr) {
            options->launcher = value;
        } else if (missing) {
            std::fprintf(stderr, "vlbuild: %s needs a value\n", arg);
            return kUsageError;
        } else if (arg[0] == '-' || options->projectFile != nullptr) {
            usage(stderr);
            return kUsageError;
        } else {
            options->projectFile = arg;
        }
    }
    if (options->projectFile == nullptr) {
        usage(stderr);
        return kUsageError;
    }
    return -1;
}

// The options win over the environment, which wins over the file: the options are handed to
// the build library through the same variables it reads.
bool applyBuildOptions(const Options& options) {
    int32_t jobs = 0;
    if (options.jobs != nullptr) {
        if (!Brenn::parseJobs(options.jobs, &jobs)) {
            std::fprintf(stderr,
                         "vlbuild: -j needs a number of jobs from 0 to %d, not \"%s\"\n",
                         Brenn::kMaxJobs,
                         options.jobs);
            return false;
        }
        setenv(Brenn::kJobsVariable, options.jobs, 1);
    }
    if (options.launcher != nullptr)
        setenv(Brenn::kLauncherVariable, options.launcher, 1);
    return true;
}

// A jobs value that is no number, from the variable or from the configuration file where no
// option or variable overrides it, is the same usage error as "-j lots".
bool checkBuildSettings(const Config& config) {
    Brenn::BuildSettings settings;
    VLUtil::String error;
    if (Brenn::buildSettings(config, &settings, &error))
        return true;
    std::fprintf(stderr, "vlbuild: %s\n", error.c_str());
    return false;
}

// The kit's bin folder holds its tools and configuration: a build without it fails at its first
// tool with no word of why, so it is looked at first.
bool isReadableFolder(const std::string& folder) {
    DIR* entries = opendir(folder.c_str());
    if (entries != nullptr) {
        closedir(entries);
        return true;
    }
    std::fprintf(
        stderr, "vlbuild: %s: %s; the kit cannot be read\n", folder.c_str(), std::strerror(errno));
    return false;
}

// A project or configuration file that was not read whole: what came before the error is not
// that file, so nothing is built.
int refuseUnread(std::FILE* out,
                 const VLUtil::String& path,
                 const Virtanel::XML::ReadResult& read) {
    bool malformed = read.kind == Virtanel::XML::ReadResult::Malformed;
    std::fprintf(out,
                 "vlbuild: %s\nvlbuild: %s %s; nothing was built\n",
                 read.describe(path).c_str(),
                 path.c_str(),
                 malformed ? "has an XML error" : "cannot be read");
    std::fflush(out);
    return malformed ? kDataError : kCannotRead;
}

// The profile database names runtime folders as Windows paths; here they are paths to use.
int listDevices(ProjectManager& manager, std::FILE* out) {
    VLUtil::Vector<Brenn::Device*> devices = manager.selectDevices();
    std::fprintf(out, "%d devices\n", devices.size());
    for (const Brenn::Device* device : devices) {
        std::fprintf(out,
                     "%s\t%s\t%s\n",
                     device->getVendor()->getName().c_str(),
                     device->getName().c_str(),
                     VLUtil::toSlashes(device->getRuntime()).c_str());
    }
    std::fflush(out);
    return 0;
}

Brenn::StopRequest stopRequest;

void requestStop(int signal) { stopRequest.request(signal); }

// Ctrl-C, a CI runner's SIGTERM, a closed terminal (SIGHUP), a reader that went away (SIGPIPE,
// `vlbuild ... | head`) and SIGQUIT end the build cleanly, at every job count: the handler only
// sets the stop request, whose eventfd wakes the runner's wait at once (a signal that comes
// between two looks is not lost). The running tools, each in a process group of its own and so
// out of the terminal's reach, get the same signal (SIGKILL after the grace time), and no
// further step starts.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

void catchStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

// The status line on standard error: finished/total steps and the tools running now. On a
// terminal it is one line, redrawn, and taken off while anything else is shown (hide(), then
// show()); elsewhere (CI logs) a line per finished step.
class StatusLine : public Brenn::BuildProgress {
public:
    explicit StatusLine(bool redraw) : redraw_(redraw) {}
    virtual ~StatusLine() { hide(); }

    void stepStarted(const Brenn::BuildStep& step) override {
        count_ = step.count;
        // An up-to-date step ran nothing: counted, not shown (the build says how many there
        // were), so that a build of thousands of them prints no line for each.
        if (step.upToDate)
            return;
        running_.push_back(label(step));
        if (redraw_)
            draw();
    }

    void stepFinished(const Brenn::BuildStep& step, int32_t result) override {
        if (step.upToDate) {
            ++finished_;
            return;
        }
        std::string done = label(step);
        for (size_t i = 0; i < running_.size(); ++i) {
            if (running_[i] == done) {
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        ++finished_;
        count_ = step.count;
        if (redraw_) {
            draw();
            return;
        }
        std::fprintf(stderr,
                     "[%d/%d] %s%s",
                     finished_,
                     step.count,
                     done.c_str(),
                     result != 0 ? " failed" : "");
        if (!running_.empty())
            std::fprintf(stderr, "; running: %s", joined().c_str());
        std::fputc('\n', stderr);
    }

    // Clears the line, leaving the cursor at the start of its row for the next output.
    void hide() {
        if (!redraw_ || !drawn_)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }

    // Draws the line again once there is one.
    void show() {
        if (redraw_ && count_ > 0)
            draw();
    }

private:
    static std::string label(const Brenn::BuildStep& step) {
        std::string text = Brenn::buildStepKindName(step.kind);
        if (!step.file.isEmpty())
            text += std::string(" ") + VLUtil::lastPathPiece(step.file).c_str();
        return text;
    }

    std::string joined() const {
        std::string text;
        for (const std::string& name : running_)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    }

    // Asked at each draw, so that a resized window is followed.
    static int terminalColumns() {
        struct winsize size;
        if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }

    void draw() {
        std::string line = "[" + std::to_string(finished_) + "/" + std::to_string(count_) + "] ";
        line += running_.empty() ? std::string("idle") : "running: " + joined();
        // A line as wide as the terminal puts the cursor past its row on some terminals; one
        // column less keeps every redraw on the same row.
        line = VLUtil::fitToColumns(line, terminalColumns() - 1);
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    bool redraw_;
    bool drawn_ = false;
    int32_t count_ = 0;
    int32_t finished_ = 0;
    std::vector<std::string> running_;
};

// The console's executor with the status line taken off the terminal around everything it
// shows, as build tools do, so that no output starts on the status line's row.
class StatusLineExecutor : public Brenn::CommandExecutor {
public:
    StatusLineExecutor(Brenn::ConsoleExecutor& console, StatusLine& status)
        : console_(console), status_(status) {}
    virtual ~StatusLineExecutor() = default;

    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override {
        status_.hide();
        int32_t result = console_.execute(commandLine, showOutput, options);
        status_.show();
        return result;
    }

    void print(const VLUtil::String& text) override {
        status_.hide();
        console_.print(text);
        status_.show();
    }

    bool runsToolsTogether() const override { return console_.runsToolsTogether(); }

    void showBlock(const VLUtil::String& shownLine,
                   const Platform::ToolOutput& output,
                   const VLUtil::String& errorParagraph) override {
        status_.hide();
        console_.showBlock(shownLine, output, errorParagraph);
        status_.show();
    }

private:
    Brenn::ConsoleExecutor& console_;
    StatusLine& status_;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    int status = parseOptions(argc, argv, &options);
    if (status >= 0)
        return status;
    if (!applyBuildOptions(options))
        return kUsageError;
    if (VLUtil::getEnv("VELORADIR").isEmpty()) {
        std::fprintf(stderr, "vlbuild: VELORADIR is not set; it must name the kit's folder\n");
        return kUsageError;
    }
    // The tools run in the project folder, so a kit named relative to where vlbuild was started
    // must be made absolute first.
    std::string kit = Platform::absolutePath(VLUtil::getEnv("VELORADIR").c_str());
    setenv("VELORADIR", kit.c_str(), 1);
    std::string path = Platform::absolutePath(options.projectFile);
    if (!isReadableFolder(kit + "/bin"))
        return kCannotRead;

    // Without --verbose the library's trace lines go nowhere; every failure says what went
    // wrong without them.
    Platform::TraceLines trace(options.verbose);
    std::FILE* out = trace.console();
    Brenn::ConsoleExecutor console(out);
    // With --verbose the library's trace lines reach a terminal unannounced, on the status
    // line's row; the status then goes line by line, as it does into a file.
    StatusLine statusLine(isatty(2) != 0 && !(options.verbose && isatty(1) != 0));
    StatusLineExecutor executor(console, statusLine);
    ProjectManager manager(&executor);
    if (!manager.configReadResult().isWhole())
        return refuseUnread(out, ProjectManager::configPath(), manager.configReadResult());
    if (!checkBuildSettings(*manager.getConfig()))
        return kUsageError;
    Virtanel::XML::ReadResult read;
    if (!manager.openProject(path.c_str(), &read)) {
        if (!read.isWhole())
            return refuseUnread(out, path.c_str(), read);
        std::fprintf(out, "vlbuild: %s holds no project; nothing was built\n", path.c_str());
        std::fflush(out);
        return kCannotRead;
    }
    if (options.listDevices)
        return listDevices(manager, out);
    manager.setBuildProgress(&statusLine);
    manager.setStopRequest(&stopRequest);
    catchStopSignals();
    int32_t result = options.rebuild ? manager.rebuild() : manager.build();
    if (stopRequest.isRequested()) {
        executor.print("Build stopped (result " + VLUtil::integerToString(result) + ")");
        std::fflush(out);
        // As a shell reports a command a signal ended, whichever step was running.
        return 128 + stopRequest.signal();
    }
    if (result == 0)
        executor.print("Build complete!");
    else
        executor.print("Build error (result " + VLUtil::integerToString(result) + ")");
    std::fflush(out);
    return result;
}
