// The build in the window against the console build of the same project: a compiler stand-in
// printing 50 MB of lines (then failing, so both builds end after it), built by
// Buildtool::build on Qt's offscreen platform and by vlbuild as a process with its output on
// /dev/null. Runs interleaved, the fastest of each counts; prints the ratio (goal 1.5x) and the
// longest time the GUI thread went without handling a timer event during the window's builds
// (goal 100 ms).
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
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 5;
constexpr long kOutputBytes = 50L << 20;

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
    std::ofstream(tool) << "#!/bin/sh\nyes 'main.c: a line of tool output, about as long as a "
                           "compiler message line is' | head -c "
                        << kOutputBytes << "\nexit 1\n";
    fs::permissions(tool, fs::perms::owner_all);
    fs::create_directories(root + "/P/src");
    std::ofstream(root + "/P/src/main.c") << "int main(void) { return 0; }\n";
    std::ofstream(root + "/P/P.vlp") << "<Project name=\"P\"><Configuration>"
                                        "<Property name=\"configType\" value=\"app\"/>"
                                        "</Configuration><Folder name=\"src\">"
                                        "<File path=\".\\src\\main.c\"/></Folder></Project>";
    return root;
}

double consoleBuildMs(const std::string& project) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = VL_VLBUILD;
    char* argv[] = {program.data(), const_cast<char*>(project.c_str()), nullptr};
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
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
    double bestConsole = 1e18;
    double bestWindow = 1e18;
    qint64 longestGap = 0;
    {
        Buildtool window(project.c_str(), Gui::Seams{&boxes, &files, &dialogs});
        window.show();
        for (int i = 0; i < kRepetitions; ++i) {
            bestConsole = std::min(bestConsole, consoleBuildMs(project));
            WindowRun run = windowBuild(window);
            bestWindow = std::min(bestWindow, run.ms);
            longestGap = std::max(longestGap, run.longestGapMs);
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
    std::printf("ratio window_build/vlbuild: %.2fx (goal 1.50x) %s\n",
                bestWindow / bestConsole,
                bestWindow / bestConsole <= 1.5 ? "met" : "MISSED");
    std::printf("longest GUI gap during the window's builds: %lld ms (goal 100 ms) %s\n",
                static_cast<long long>(longestGap),
                longestGap <= 100 ? "met" : "MISSED");
    fs::remove_all(root);
    return 0;
}
