// VeloraBuild's start-up: the project argument, the current folders, the window as shown, and
// the program's refusal to run without a kit.
#include "GuiTestSupport.h"

#include "ChildProcess.h"
#include "StartUp.h"

#include <QAction>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GuiTest::GuiKit;
using TestSupport::captureStdout;

// Builds the array that main would receive and returns the resulting path as a plain string. The
// arguments are taken by value because argv needs pointers to writable characters, and these point
// into this function's own copies, which live until it returns.
std::string projectPathFor(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The language promises main a null pointer after the last argument, so the array ends in one;
    // the count passed below is that of the arguments and leaves it out.
    argv.push_back(nullptr);
    std::string result;
    captureStdout([&] {
        // The text is copied into a std::string within this statement, since the pointer from
        // c_str() must not outlive the object it came from.
        result = Gui::projectPathFromArguments(int(arguments.size()), argv.data()).c_str();
    });
    return result;
}

// No P.vlp or other project file is made here, only folders, so the path has to be worked out
// without the file existing.
TEST(StartUp, TheFirstArgumentIsMadeAbsoluteAgainstTheStartingFolder) {
    TestSupport::TempDir dir;
    fs::create_directories(dir.file("work/sub"));
    TestSupport::ScopedCurrentDirectory inWork(dir.file("work"));
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // With work as the current folder, "sub/../sub/./P.vlp" loses its dots and becomes
    // work/sub/P.vlp, while "../P.vlp" climbs to the folder above work. An absolute name passes
    // through unchanged, the program's name alone gives an empty path, and of three names only the
    // first counts.
    const Case cases[] = {
        {{"VeloraBuild"}, ""},
        {{"VeloraBuild", "P.vlp"}, dir.file("work/P.vlp")},
        {{"VeloraBuild", "sub/../sub/./P.vlp"}, dir.file("work/sub/P.vlp")},
        {{"VeloraBuild", "../P.vlp"}, dir.file("P.vlp")},
        {{"VeloraBuild", "/abs/P.vlp"}, "/abs/P.vlp"},
        {{"VeloraBuild", "sub/A.vlp", "B.vlp", "C.vlp"}, dir.file("work/sub/A.vlp")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(projectPathFor(c.arguments), c.expected) << c.arguments.size();
}

// Follows the order start-up needs: the argument is resolved first, then the kit's bin folder is
// entered, then the window opens. Resolved after the change of folder, "mine/Demo.vlp" would be
// looked for below bin.
TEST(StartUp, ARelativeProjectOpensAndTheProjectsFolderIsCurrentAfterwards) {
    GuiKit kit;
    kit.copyDemo("mine");
    fs::current_path(kit.dir().path());
    std::string path = projectPathFor({"VeloraBuild", "mine/Demo.vlp", "ignored.vlp"});
    Gui::enterKitFolder("bin");
    // The current folder moves twice: to bin here, and on to projects by the time openMainWindow
    // has returned.
    EXPECT_EQ(fs::current_path().string(), kit.kit() + "/bin");
    std::unique_ptr<Buildtool> window;
    captureStdout([&] { window = Gui::openMainWindow(path.c_str(), kit.seams()); });
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    EXPECT_EQ(std::string(window->getProjectPath().c_str()), kit.dir().file("mine/Demo.vlp"));
    EXPECT_EQ(fs::current_path().string(), kit.kit() + "/projects");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(window->findChild<QAction*>("actionBuild")->isEnabled());
    EXPECT_TRUE(kit.boxes.shown.empty());
}

// An empty path stands for no project. The window still opens maximized and the current folder
// still ends at projects, just as it does with a project.
TEST(StartUp, WithoutArgumentsTheWindowShowsWithNoProject) {
    GuiKit kit;
    std::unique_ptr<Buildtool> window;
    captureStdout([&] { window = Gui::openMainWindow("", kit.seams()); });
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window->findChild<QTreeWidget*>("projectTree")->topLevelItemCount(), 0);
    EXPECT_FALSE(window->findChild<QAction*>("actionSave")->isEnabled());
    EXPECT_EQ(fs::current_path().string(), kit.kit() + "/projects");
}

TEST(StartUp, ClosingTheLastWindowRunsQuitWhichSavesTheProject) {
    GuiKit kit;
    std::string path = kit.copyDemo();
    std::unique_ptr<Buildtool> window;
    captureStdout([&] { window = Gui::openMainWindow(path.c_str(), kit.seams()); });
    // The new name exists only in memory, so finding it in the file afterwards proves that closing
    // wrote the project.
    window->projectManager().getProject()->setName("Closed");
    // Queued rather than called, because the quit it leads to can only end an event loop that is
    // already running, and exec() starts further down.
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    // If closing does not end the loop, this does after five seconds, with a code that cannot be
    // mistaken for the 0 of a proper quit.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    int code = -1;
    captureStdout([&] { code = QCoreApplication::exec(); });
    EXPECT_EQ(code, 0);
    // rfind with position 0 matches at the very start or not at all, so the saved file must begin
    // with the renamed project element.
    EXPECT_EQ(TestSupport::readFile(path).rfind("<Project name=\"Closed\">", 0), 0u);
}

TEST(StartUp, ADisplayIsOnlyUsedWhenOneCanBeOpened) {
    struct Case {
        const char* platform;
        const char* display;
        bool expected;
    };
    // Offscreen and minimal draw without a display, so a display name beside them does not count.
    // The last rows name a display number on which no server is expected, so a name alone is not
    // enough either.
    const Case cases[] = {{"offscreen", ":0", false},
                          {"minimal", ":0", false},
                          {"", "", false},
                          {"xcb", ":9871", false},
                          {"", ":9871.0", false}};
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QByteArray display = qgetenv("DISPLAY");
    QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // Removed so that a desktop session around the test cannot affect rows that set only the other
    // two variables.
    qunsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        qputenv("QT_QPA_PLATFORM", c.platform);
        qputenv("DISPLAY", c.display);
        EXPECT_EQ(Gui::displayAvailable(), c.expected) << c.platform << " " << c.display;
    }
    qputenv("QT_QPA_PLATFORM", platform);
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
}

// Runs the built program as a process of its own, since its exit code and both output streams are
// what is checked. The error text is compared whole, so anything else written to standard error
// fails the test too.
TEST(StartUp, TheProgramRefusesToRunWithoutTheKitFolder) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VELORADIR");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(VELORABUILD, {"some.vlp"});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().toStdString(),
              "Error: The VELORADIR has not been set. Please reinstall Velora.\n");
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
}

// The kit named relative to where the program starts, as a user may type it: the program makes
// the current folder the kit's bin folder before it reads the kit, so it must not lose it. The
// library's trace lines reach standard output only with --verbose, wherever it stands.
TEST(StartUp, TheProgramStartsOnARelativelyNamedKitAndItsSampleProject) {
    struct Case {
        const char* row;
        QStringList arguments;
        bool trace;
    } cases[] = {
        {"plain", {"kit/projects/Demo/Demo.vlp"}, false},
        {"verbose first", {"--verbose", "kit/projects/Demo/Demo.vlp"}, true},
        {"verbose last", {"kit/projects/Demo/Demo.vlp", "-v"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GuiKit kit;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This relative name only makes sense together with the working directory set below, the
        // folder that holds kit.
        environment.insert("VELORADIR", "kit");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(kit.dir().path()));
        program.start(VELORABUILD, c.arguments);
        ASSERT_TRUE(program.waitForStarted(20000));
        // Still running after the start-up: the window is up and waiting for the user.
        EXPECT_FALSE(program.waitForFinished(1500));
        // The program has no reason to end by itself, so it is asked to stop; how it exits is not
        // checked, only that it does and what it had printed by then.
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(20000));
        std::string output = program.readAllStandardOutput().toStdString();
        if (!c.trace) {
            EXPECT_EQ(output, "");
            continue;
        }
        EXPECT_NE(output.find("ooh, changed settings!\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Buildtool::buildProfileTree()\n"), std::string::npos);
        EXPECT_EQ(output.find("Could not"), std::string::npos) << output;
    }
}

} // namespace
