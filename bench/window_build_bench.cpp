// The build in the window against the console build of the same project: a compiler stand-in
// printing 50 MB of lines (then failing, so both builds end after it), built by
// Buildtool::build on Qt's offscreen platform and by vlbuild as a process with its output in a
// file. Runs interleaved, the fastest of each counts; prints the ratio (goal 1.5x) and the
// longest time the GUI thread went without handling a timer event during the window's builds
// (goal 100 ms). After every build its output (the window's build log, vlbuild's file) must show
// what the tool shows when run alone: as many of its lines, as many bytes of them, and the
// failure with the tool's exit status; otherwise no ratio, and the program exits 1.
#include "Buildtool.h"
#include "Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 5;
constexpr long kOutputBytes = 50L << 20;
constexpr char kToolLine[] =
    "main.c: a line of tool output, about as long as a compiler message line is";
constexpr char kWindowFailure[] = "Tool returned error: ";
constexpr char kConsoleFailure[] = "Build error (result ";

// What an output shows of the tool: its lines (each the tool's one line; the last may be cut
// short), their bytes without the line ends, and the result the build failed with (-1: none
// said). Counted the same way for the tool's own output, the window's log and vlbuild's output.
struct Seen {
    long lines = 0;
    long bytes = 0;
    long failure = -1;

    bool operator==(const Seen& other) const {
        return lines == other.lines && bytes == other.bytes && failure == other.failure;
    }
    std::string describe() const {
        return "tool lines " + std::to_string(lines) + ", tool bytes " + std::to_string(bytes) +
               ", failed with " + std::to_string(failure);
    }
};

bool startsWith(const std::string& text, const char* head) {
    return text.compare(0, std::strlen(head), head) == 0;
}

void countLine(const std::string& line, Seen& seen) {
    if (!line.empty() && std::string(kToolLine).compare(0, line.size(), line) == 0) {
        ++seen.lines;
        seen.bytes += static_cast<long>(line.size());
    } else if (startsWith(line, kWindowFailure)) {
        seen.failure = std::atol(line.c_str() + std::strlen(kWindowFailure));
    } else if (startsWith(line, kConsoleFailure)) {
        seen.failure = std::atol(line.c_str() + std::strlen(kConsoleFailure));
    }
}

// -1 lines when the file cannot be read.
Seen countFile(const std::string& path) {
    Seen seen;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        seen.lines = -1;
        return seen;
    }
    std::string line;
    while (std::getline(in, line))
        countLine(line, seen);
    return seen;
}

class SilentBoxes : public Gui::MessageBoxes {
public:
    void warning(const QString&, const QString&) override {}
    void information(const QString&, const QString&) override {}
    bool question(const QString&, const QString&) override { return true; }
    void richText(const QString&, const QString&) override {}
};

class NoFiles : public Gui::FileDialogs {
public:
    QString getSaveFileName(const QString&, const QString&, const QString&) override {
        return QString();
    }
    QString getOpenFileName(const QString&, const QString&, const QString&) override {
        return QString();
    }
};

class NoDialogs : public Gui::DialogRunner {
public:
    int exec(QDialog&) override { return 0; }
};

std::string makeWorkspace() {
    char pattern[] = "/tmp/vlwinbench.XXXXXX";
    std::string root = mkdtemp(pattern);
    fs::copy(VL_KIT_DIR, root + "/kit", fs::copy_options::recursive);
    std::ofstream(root + "/kit/bin/config.xml")
        << "<Config version=\"1\">\n\t<Property name=\"autoUpdates\" value=\"false\"/>\n</Config>";
    std::string tool = root + "/kit/bin/xgcc";
    fs::remove(tool);
    std::ofstream(tool) << "#!/bin/sh\nyes '" << kToolLine << "' | head -c " << kOutputBytes
                        << "\nexit 1\n";
    fs::permissions(tool, fs::perms::owner_all);
    fs::create_directories(root + "/P/src");
    std::ofstream(root + "/P/src/main.c") << "int main(void) { return 0; }\n";
    std::ofstream(root + "/P/P.vlp") << "<Project name=\"P\"><Configuration>"
                                        "<Property name=\"configType\" value=\"app\"/>"
                                        "</Configuration><Folder name=\"src\">"
                                        "<File path=\".\\src\\main.c\"/></Folder></Project>";
    return root;
}

// Runs the program with standard output to the file `output` and standard error to /dev/null;
// its exit status, -1 when it did not start or exit.
int runTo(std::vector<std::string> arguments, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    bool ran = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
               waitpid(child, &status, 0) == child && WIFEXITED(status);
    posix_spawn_file_actions_destroy(&actions);
    return ran ? WEXITSTATUS(status) : -1;
}

// vlbuild's output goes to a file, as the window's goes to its log, and is counted afterwards.
struct ConsoleRun {
    double ms = 0;
    int status = -1;
};

ConsoleRun consoleBuild(const std::string& project, const std::string& output) {
    QElapsedTimer clock;
    clock.start();
    ConsoleRun run;
    run.status = runTo({VL_VLBUILD, project}, output);
    run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return run;
}

struct WindowRun {
    double ms = 0;
    qint64 longestGapMs = 0;
};

WindowRun windowBuild(Buildtool& window) {
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longest = std::max(longest, sinceTick.elapsed());
        sinceTick.start();
    });
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    window.build(false);
    WindowRun run;
    run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    longest = std::max(longest, sinceTick.elapsed());
    run.longestGapMs = longest;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string root = makeWorkspace();
    setenv("VELORADIR", (root + "/kit").c_str(), 1);
    setenv("VELORA_SERVICE_HOST", "127.0.0.1:9", 1);
    fs::current_path(root + "/kit/bin");
    QApplication application(argc, argv);

    SilentBoxes boxes;
    NoFiles files;
    NoDialogs dialogs;
    std::string project = root + "/P/P.vlp";
    // The library's trace lines would mix with the results.
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // The tool's own output, run by itself, is what both builds must show.
    int toolStatus = runTo({root + "/kit/bin/xgcc"}, root + "/tool.out");
    Seen tool = countFile(root + "/tool.out");
    tool.failure = toolStatus;
    std::string mismatch;
    double bestConsole = 1e18;
    double bestWindow = 1e18;
    qint64 longestGap = 0;
    {
        Buildtool window(project.c_str(), Gui::Seams{&boxes, &files, &dialogs});
        window.show();
        for (int i = 0; i < kRepetitions && mismatch.empty(); ++i) {
            ConsoleRun console = consoleBuild(project, root + "/vlbuild.out");
            bestConsole = std::min(bestConsole, console.ms);
            Seen consoleSeen = countFile(root + "/vlbuild.out");
            if (!(consoleSeen == tool) || console.status != tool.failure)
                mismatch = "vlbuild showed " + consoleSeen.describe() + " and exited with " +
                           std::to_string(console.status);
            WindowRun run = windowBuild(window);
            bestWindow = std::min(bestWindow, run.ms);
            longestGap = std::max(longestGap, run.longestGapMs);
            Seen windowSeen = countFile(root + "/P/Output/build.log");
            if (mismatch.empty() && !(windowSeen == tool))
                mismatch = "the window's log showed " + windowSeen.describe();
        }
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);

    long logBytes = static_cast<long>(fs::file_size(root + "/P/Output/build.log"));
    std::printf(
        "window build, 50 MB of tool output: %.0f ms (fastest of %d)\n", bestWindow, kRepetitions);
    std::printf("vlbuild, the same project:          %.0f ms\n", bestConsole);
    std::printf("build.log: %ld bytes\n", logBytes);
    int result = 0;
    if (tool.lines <= 0 || tool.failure <= 0) {
        std::printf("ratio window_build/vlbuild: none, the tool alone showed %s\n",
                    tool.describe().c_str());
        result = 1;
    } else if (!mismatch.empty()) {
        std::printf("ratio window_build/vlbuild: none, the tool alone showed %s; %s\n",
                    tool.describe().c_str(),
                    mismatch.c_str());
        result = 1;
    } else {
        std::printf("ratio window_build/vlbuild: %.2fx (goal 1.50x) %s, same work each of %d and "
                    "%d builds: %s\n",
                    bestWindow / bestConsole,
                    bestWindow / bestConsole <= 1.5 ? "met" : "MISSED",
                    kRepetitions,
                    kRepetitions,
                    tool.describe().c_str());
    }
    std::printf("longest GUI gap during the window's builds: %lld ms (goal 100 ms) %s\n",
                static_cast<long long>(longestGap),
                longestGap <= 100 ? "met" : "MISSED");
    fs::remove_all(root);
    return result;
}
