// The build in the window: output box and result of failing and missing tools, the result
// boxes, Build and Run's emulator arguments, opening files from output lines and the issues
// list, stopping a build, the window working on while a build runs, the box's line bound and
// the build log. Real tools run: the kit's stand-ins, or scripts put in their place.
#include "GuiTestSupport.h"
#include "OutputView.h"

#include "ChildProcess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using GuiTest::child;
using GuiTest::GuiKit;

// A path that cannot be opened reads as "", the same as an empty file: the stream buffer then
// yields no characters and the string stays empty. waitForFile and the checks on /proc lean on
// this and need no test for existence first.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits (bounded) until `path` exists and holds a line end; its text, or "" after 10 s.
std::string waitForFile(const std::string& path) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        std::string text = readText(path);
        // The line end stands for "the writer is done", so a recorder has to write its text in one
        // go or move a finished file into place. A file written line by line could be returned
        // after its first line.
        if (!text.empty() && text.back() == '\n')
            return text;
        // qWait runs the event loop while it waits, so timers and notifiers that belong to the
        // window still fire. A plain sleep would hold up whatever the window does from that loop.
        QTest::qWait(20);
    }
    return std::string();
}

// Splits at '\n' and drops the line ends. A final line end adds no empty element: "a\nb\n" gives
// two lines, and so does "a\nb".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// A window on a copy of the kit's sample project in a folder whose name holds a blank.
class BuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::application();
        // The runtime archives are made, not kept in the repository.
        ASSERT_EQ(
            TestSupport::runCommand(kit.kit() + "/bin/make-runtime-archives", {kit.kit()}).exitCode,
            0);
        project = kit.copyDemo("My Demo");
        // Ends with a slash, so tests append "Output/build.log" or "src/main.c" directly. Where a
        // tool reports its working folder, which has no such slash, the tests cut the last
        // character off again.
        folder = std::filesystem::path(project).parent_path().string() + "/";
        TestSupport::captureStdout([&] { window = kit.window(project); });
        // A fatal failure here ends SetUp, and GoogleTest then does not run the test body, so
        // BuildTest's tests may use the window and its project without checking them.
        ASSERT_NE(window->projectManager().getProject(), nullptr);
        output = child<Gui::OutputView>(*window, "outputBox");
    }

    // Puts an executable script in place of the kit's tool `name` (in $VELORADIR/bin).
    std::string replaceTool(const std::string& name, const std::string& script) {
        std::string path = kit.kit() + "/bin/" + name;
        // Taking the old entry away first makes the next line create a new file. If the entry were
        // a link, writing to it would change the file it leads to.
        std::filesystem::remove(path);
        // The stream is a temporary and is closed at the end of the statement, so the script is
        // complete on disk before a build can start it.
        std::ofstream(path) << script;
        // Replaces the whole mode with read, write and execute for the owner. A newly created file
        // has no execute permission, and without it the tool could not be started.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Returns when the build has ended, although events are handled in the meantime; duringBuild
    // is built on that. `success` is handed on as it is, null when the caller does not want the
    // result.
    void build(bool showComplete = true, Bool* success = nullptr) {
        TestSupport::captureStdout([&] { window->build(showComplete, success); });
    }

    std::string shown() const { return output->toPlainText().toStdString(); }

    // Runs `during` from the event loop once the build's output holds `marker`, then lets the
    // build end; false when the marker never came.
    bool duringBuild(const std::string& marker, const std::function<void()>& during) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!seen && shown().find(marker) != std::string::npos) {
                // Set before the call because `during` may run events itself, and a nested tick of
                // the timer would otherwise start it a second time.
                seen = true;
                during();
            }
        });
        poll.start();
        build();
        return seen;
    }

    // Members are destroyed in reverse order, so the window goes before the kit whose folder and
    // recorded boxes it uses. Keep the kit declared first.
    GuiKit kit;
    std::string project;
    std::string folder;
    std::unique_ptr<Buildtool> window;
    // Points to a widget found inside the window, which owns it; it is not deleted here and must
    // not be used after the window is gone.
    Gui::OutputView* output = nullptr;
};

TEST_F(BuildTest, AFailingToolEndsTheBuildWithItsCodeTheBeepAndTheBuildErrorBox) {
    // One line goes to standard output and one to standard error, so the test sees that both reach
    // the box. The first prints the number of arguments.
    replaceTool("xgcc", "#!/bin/sh\necho \"compiling $#\"\necho 'it broke' >&2\nexit 3\n");
    // Starts as the opposite of the expected result, so the check fails if the build leaves it
    // untouched.
    Bool success = true;
    build(true, &success);
    EXPECT_FALSE(success);
    std::string text = shown();
    EXPECT_NE(text.find("\ncompiling "), std::string::npos) << text;
    EXPECT_NE(text.find("\nit broke\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" -B "), std::string::npos) << "no link after a failed compile";
    EXPECT_TRUE(output->toPlainText().endsWith("\nTool returned error: 3\n")) << text;
    // An assertion that ends the test, because the lines below index the first box.
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
    EXPECT_EQ(kit.boxes.shown[0].title, "Build error");
    EXPECT_EQ(kit.boxes.shown[0].text, "There were build errors.");
    EXPECT_TRUE(child<QAction>(*window, "actionBuild")->isEnabled());
    EXPECT_FALSE(child<QAction>(*window, "actionStop_build")->isEnabled());
    EXPECT_TRUE(
        child<QLabel>(*window, "buildStatus")->text().startsWith("Build of Demo failed after "))
        << child<QLabel>(*window, "buildStatus")->text().toStdString();
}

// The build view belongs to the project it was built for: another project, or none after a
// failed open or import, starts with an empty one.
TEST_F(BuildTest, NoBuildOutputOrStatusStaysWhenTheProjectIsReplaced) {
    // The message has the compiler's file:line:column form, so the failed build leaves one entry
    // in the issues list as well as text and a status.
    replaceTool("xgcc", "#!/bin/sh\necho 'main.c:3:1: error: broken'\nexit 1\n");
    const std::string other = kit.copyDemo("Other");
    const std::string old =
        kit.dir().write("Old.vcproj", "<VisualStudioProject Version=\"7.10\"/>");
    // Three ways to lose the current project: opening another one, opening a file that does not
    // exist, and importing a project that fails.
    const std::function<void()> replacements[] = {
        [&] { window->openProjectFile(other.c_str()); },
        [&] { window->openProjectFile(kit.dir().file("missing.vlp").c_str()); },
        [&] { window->importProjectFile(old.c_str()); },
    };
    for (const auto& replace : replacements) {
        // The round before left another project or none, so the sample project is opened again to
        // start from the same state.
        TestSupport::captureStdout([&] { window->openProjectFile(project.c_str()); });
        build();
        auto* issues = child<QTreeWidget>(*window, "issuesList");
        // The view must hold something before the replacement; otherwise the checks for emptiness
        // below would pass without proving anything.
        ASSERT_EQ(issues->topLevelItemCount(), 1) << shown();
        ASSERT_FALSE(child<QLabel>(*window, "buildStatus")->text().isEmpty());
        TestSupport::captureStdout(replace);
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(issues->topLevelItemCount(), 0);
        EXPECT_TRUE(issues->isHidden());
        EXPECT_EQ(child<QLabel>(*window, "buildStatus")->text(), "");
        EXPECT_EQ(child<QLabel>(*window, "issueCounts")->text(), "");
    }
}

TEST_F(BuildTest, TheLogIsWholeOnDiskWhenTheBuildEnds) {
    // The tool writes only to standard error, so the text expected in the log also shows that this
    // stream is recorded there.
    replaceTool("xgcc", "#!/bin/sh\necho 'it broke' >&2\nexit 3\n");
    // Not through build(): capturing standard output flushes every open stream, the log too.
    window->build(false);
    std::string log = readText(folder + "Output/build.log");
    EXPECT_EQ(log, shown());
    EXPECT_NE(log.find("\nit broke\nTool returned error: 3\n"), std::string::npos) << log;
}

TEST_F(BuildTest, AMissingProgramShowsErrorTwoOnLine721) {
    // With the file gone, starting the tool fails. The build still shows the command line it
    // tried, then the reason.
    std::filesystem::remove(kit.kit() + "/bin/xgcc");
    build();
    std::string text = shown();
    EXPECT_NE(text.find("/bin/xgcc -g -o "), std::string::npos) << text;
    // The same number appears twice: 2 is the system's error for "No such file or directory", and
    // the failed start is also reported as tool result 2.
    EXPECT_NE(text.find("\nError 2 on line 721\n" + kit.kit() +
                        "/bin/xgcc: could not be started: No such file or directory\n"
                        "Tool returned error: 2\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(kit.boxes.titles(), std::vector<QString>{"Build error"});
}

TEST_F(BuildTest, AToolWaitingForInputGetsEndOfInputAtOnce) {
    // The shell's `read` fails at end of input, so the script takes the else branch. If standard
    // input were left open on a terminal or a pipe, it would sit in `read` instead.
    replaceTool("xgcc",
                "#!/bin/sh\nif read line; then echo \"got $line\"; else echo 'end of input'; fi\n"
                "exit 4\n");
    QElapsedTimer clock;
    clock.start();
    build();
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_NE(shown().find("\nend of input\nTool returned error: 4\n"), std::string::npos)
        << shown();
}

TEST_F(BuildTest, ASuccessfulBuildShowsBuildCompleteAndWritesTheWholeOutputToTheLog) {
    // Starts false so that the true checked below has to come from the build.
    Bool success = false;
    build(true, &success);
    EXPECT_TRUE(success) << shown();
    EXPECT_NE(shown().find("Build complete, time: "), std::string::npos) << shown();
    ASSERT_EQ(kit.boxes.shown.size(), 1u) << shown();
    EXPECT_EQ(kit.boxes.shown[0].kind, "information");
    EXPECT_EQ(kit.boxes.shown[0].title, "Build complete!");
    EXPECT_EQ(kit.boxes.shown[0].text, "The build completed successfully");
    // Box and log must be the same text to the last character, including the lines the build adds
    // itself.
    EXPECT_EQ(readText(folder + "Output/build.log"), shown());
    auto* progress = child<QProgressBar>(*window, "buildProgress");
    // One compile, the resources, the link and the package of each of the two runtimes.
    EXPECT_EQ(progress->maximum(), 5);
    // The bar has to end exactly at its maximum, so the steps counted as done match the steps
    // planned.
    EXPECT_EQ(progress->value(), 5);
    EXPECT_TRUE(
        child<QLabel>(*window, "buildStatus")->text().startsWith("Build of Demo complete in "));

    // The kit keeps adding boxes to this list. Without clearing it, the first build's box would
    // still be there when the second build is checked for showing none.
    kit.boxes.shown.clear();
    build(false, &success);
    EXPECT_TRUE(success);
    EXPECT_TRUE(kit.boxes.shown.empty()) << "no box when the complete message is not wanted";
}

TEST_F(BuildTest, ANewBuildsLogReplacesTheLastOnesAndLinksToItStayLinks) {
    namespace fs = std::filesystem;
    const std::string log = folder + "Output/build.log";
    const std::string elsewhere = kit.dir().file("kept-log");
    // One way the log's name can already be taken before a build, with what must be true of that
    // name afterwards.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::string written; // where the new log's text is found
        bool symbolic;       // the log's name stays a symbolic link
        unsigned names;      // the names the log's file has afterwards
    };
    // The large files hold 9 << 20 = 9437184 bytes of 'x', far more than the new log. Comparing
    // the whole file with the box shows that the old content is replaced and no tail of it stays
    // behind the new text.
    const Case cases[] = {
        {"a large log of the last build",
         [&] { std::ofstream(log) << std::string(9 << 20, 'x'); },
         log,
         false,
         1},
        {"a symbolic link",
         [&] {
             std::ofstream(elsewhere) << "old";
             fs::create_symlink(elsewhere, log);
         },
         elsewhere,
         true,
         1},
        {"a second name of the same large file",
         [&] {
             std::ofstream(elsewhere) << std::string(9 << 20, 'x');
             fs::create_hard_link(elsewhere, log);
         },
         elsewhere,
         false,
         2},
    };
    for (const Case& c : cases) {
        // The first round may find no output folder yet, and `before` needs it to place its file
        // or link there.
        fs::create_directories(folder + "Output");
        // fs::remove takes away the name itself and does not follow a symbolic link, so the file
        // that the link leads to needs its own removal below.
        fs::remove(log);
        fs::remove(elsewhere);
        c.before();
        build(false);
        EXPECT_EQ(readText(c.written), shown()) << c.name;
        // Reading by the log's own name must give the same text as reading the file behind it,
        // whichever kind of link joins the two.
        EXPECT_EQ(readText(log), shown()) << c.name;
        // symlink_status looks at the name without following it; status would describe the target
        // and could not tell a link from a plain file.
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(log)), c.symbolic) << c.name;
        // hard_link_count follows a symbolic link, so that case counts the names of the target,
        // which is 1. The hard link case must keep 2: replacing the log with a new file would
        // leave 1 and cut the second name off.
        EXPECT_EQ(fs::hard_link_count(log), c.names) << c.name;
    }
}

TEST_F(BuildTest, ThePassPhraseIsMaskedInTheBoxAndTheLog) {
    // Registers the option whose value is to be hidden, together with the value the test uses.
    Brenn::addSecretArgument("-pass", "pass-phrase-9");
    replaceTool("vmlinker", "#!/bin/sh\necho \"linker got $#\"\nexit 5\n");
    // The property's text is put into the linker's command, where the expected line shows it in
    // front of -R with eight asterisks for the value.
    window->projectManager().getProject()->setProperty("extraResourcer", "-pass pass-phrase-9");
    build();
    EXPECT_NE(shown().find("vmlinker -pass ******** -R "), std::string::npos) << shown();
    EXPECT_NE(shown().find("\nTool returned error: 5\n"), std::string::npos) << shown();
    EXPECT_EQ(shown().find("pass-phrase-9"), std::string::npos) << shown();
    std::string log = readText(folder + "Output/build.log");
    EXPECT_NE(log.find("-pass ********"), std::string::npos) << log;
    EXPECT_EQ(log.find("pass-phrase-9"), std::string::npos) << log;
}

// Puts a recorder in the emulator's place. Tests compare the arguments it wrote, or check that its
// file does not exist to show that no emulator was started.
class EmulatorTest : public BuildTest {
protected:
    void SetUp() override {
        BuildTest::SetUp();
        record = kit.dir().file("emulator-arguments");
        // Prints one argument per line, so a path with a blank that was split in two would show as
        // two lines. The text goes to a ".part" file and is then moved, so the record appears
        // whole; waitForFile would otherwise accept it after the first argument. The sleep keeps
        // the process alive, so a caller that waited for it would be noticed.
        replaceTool("VeloraEmu",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                        ".part'\nmv '" + record + ".part' '" + record + "'\nsleep 30\n");
    }
    // `folder` already ends with a slash, so the expected paths hold two in a row before "Output".
    // They are compared as text, and the emulator's arguments must be spelled the same way.
    std::vector<std::string> expected(const char* width, const char* height) {
        return {"-program",
                folder + "/Output/program",
                "-resource",
                folder + "/Output/resources",
                "-resolution",
                width,
                height};
    }
    std::string record;
};

TEST_F(EmulatorTest, BuildAndRunStartsTheEmulatorWithTheProjectScreenSizeAsSeparateArguments) {
    QElapsedTimer clock;
    clock.start();
    // Compiles and links with the kit's own tools; only the emulator is replaced in this test.
    TestSupport::captureStdout([&] { window->buildAndRun(); });
    // Not waited for: the stand-in sleeps long after it has written its arguments.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(kit.boxes.shown.empty()) << "no Build complete! box before the emulator";
    EXPECT_EQ(lines(waitForFile(record)), expected("176", "208"));
}

TEST_F(EmulatorTest, TheDefaultScreenSizeIs240By320) {
    // A project with no screen size and no source files, so the two numbers cannot come from the
    // project file.
    std::string other = kit.dir().write("Plain Project/P.vlp",
                                        "<Project name=\"P\"><Configuration>"
                                        "<Property name=\"configType\" value=\"app\"/>"
                                        "</Configuration></Project>");
    TestSupport::captureStdout([&] { window->openProjectFile(other.c_str()); });
    // expected() builds its paths from this member, which still names the folder of the sample
    // project.
    folder = std::filesystem::path(other).parent_path().string() + "/";
    TestSupport::captureStdout([&] { window->buildAndRun(); });
    EXPECT_EQ(lines(waitForFile(record)), expected("240", "320")) << shown();
}

// 4294967496 wraps to 200 and 4294967536 to 240 when read into 32 bits: a project file holding
// them is refused before anything builds or runs, with the field named.
TEST_F(EmulatorTest, StoredScreenSizesOutOfRangeStartNothing) {
    struct Case {
        const char* property;
        const char* value;
        const char* title;
        const char* named;
    };
    // The four values cover a width and a height that are too large, a number with a trailing
    // blank, and an empty text. The last two show that the whole text has to be a number.
    const Case cases[] = {
        {"screenWidth", "4294967496", "Incorrect screen width", "screen width \"4294967496\""},
        {"screenHeight", "4294967536", "Incorrect screen height", "screen height \"4294967536\""},
        {"screenWidth", "240 ", "Incorrect screen width", "screen width \"240 \""},
        {"screenHeight", "", "Incorrect screen height", "screen height \"\""},
    };
    for (const Case& c : cases) {
        // The same file is written anew for each case, so opening it again loads the changed
        // value.
        std::string other = kit.dir().write(
            "Sized/P.vlp",
            std::string("<Project name=\"P\"><Configuration>"
                        "<Property name=\"configType\" value=\"app\"/><Property name=\"") +
                c.property + "\" value=\"" + c.value + "\"/></Configuration></Project>");
        TestSupport::captureStdout([&] { window->openProjectFile(other.c_str()); });
        // Drops what opening the project may have shown, so the one box counted below belongs to
        // Build and Run.
        kit.boxes.shown.clear();
        TestSupport::captureStdout([&] { window->buildAndRun(); });
        ASSERT_EQ(kit.boxes.shown.size(), 1u) << c.value;
        EXPECT_EQ(kit.boxes.shown[0].title, c.title);
        // The message must quote the value as it is stored, with its trailing blank or its empty
        // quotes, so that the user can find it in the project file.
        EXPECT_NE(kit.boxes.shown[0].text.toStdString().find(c.named), std::string::npos)
            << kit.boxes.shown[0].text.toStdString();
        // No output folder means that the refusal came before the first build step, not between
        // the build and the emulator.
        EXPECT_FALSE(std::filesystem::exists(kit.dir().file("Sized/Output"))) << c.value;
    }
    // A missing file proves nothing right after the call: an emulator started by mistake needs a
    // moment to write its record.
    QTest::qWait(300);
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(EmulatorTest, AFailedBuildStartsNoEmulator) {
    replaceTool("xgcc", "#!/bin/sh\nexit 1\n");
    TestSupport::captureStdout([&] { window->buildAndRun(); });
    EXPECT_EQ(kit.boxes.titles(), std::vector<QString>{"Build error"});
    // Gives a wrongly started emulator time to write its record before its absence is checked.
    QTest::qWait(300);
    EXPECT_FALSE(std::filesystem::exists(record));
}

// Waits (bounded) until the output box holds `text`; false after `milliseconds`.
bool waitForOutput(Gui::OutputView* output, const char* text, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        // Looks at the whole box, so older text counts too. A caller that expects the same words
        // twice has to clear the box in between.
        if (output->toPlainText().contains(text))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// An emulator that ends within its first seconds says why in the output box: its end and its
// last 20 lines.
TEST_F(EmulatorTest, AnEmulatorThatEndsAtOnceShowsItsEndAndLastLines) {
    struct Case {
        const char* script;
        const char* end;
    } cases[] = {
        {"i=1; while [ $i -le 25 ]; do echo \"line $i\"; i=$((i+1)); done\necho 'line 26' >&2\n"
         "exit 3\n",
         "The emulator ended at once, exit status 3. Its last lines:\n"},
        {"i=7; while [ $i -le 26 ]; do echo \"line $i\"; i=$((i+1)); done\nkill -SEGV $$\n",
         "The emulator ended at once, ended by signal SIGSEGV. Its last lines:\n"},
    };
    std::string lastLines;
    for (int i = 7; i <= 26; ++i)
        lastLines += "line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // Without this, the message from the round before could satisfy waitForOutput at once.
        output->clear();
        replaceTool("VeloraEmu", std::string("#!/bin/sh\n") + c.script);
        TestSupport::captureStdout([&] { window->buildAndRun(); });
        ASSERT_TRUE(waitForOutput(output, "The emulator ended")) << shown();
        EXPECT_NE(shown().find(c.end + lastLines), std::string::npos) << shown();
        EXPECT_EQ(shown().find("line 6\n"), std::string::npos) << shown();
    }
}

TEST_F(EmulatorTest, AnEmulatorStillRunningAfterThreeSecondsShowsNothing) {
    // The script fails, but after 4 seconds, which is past the 3 seconds in which an end is
    // reported. Its exit status must therefore not bring up a message.
    replaceTool("VeloraEmu", "#!/bin/sh\necho started\nsleep 4\nexit 1\n");
    TestSupport::captureStdout([&] { window->buildAndRun(); });
    // Past the three seconds and the stand-in's end.
    EXPECT_FALSE(waitForOutput(output, "The emulator ended", 5000)) << shown();
}

// The real stand-in and runtime: a project without resources makes the runtime panic, and the
// user sees the panic without a terminal.
TEST_F(BuildTest, BuildAndRunShowsTheRuntimesPanicForAProjectWithoutResources) {
    std::string plain = kit.dir().write("Plain/P.vlp",
                                        "<Project name=\"P\"><Configuration>"
                                        "<Property name=\"configType\" value=\"app\"/>"
                                        "</Configuration><Folder name=\"src\">"
                                        "<File path=\".\\src\\main.c\"/></Folder></Project>");
    // Copying a folder without the recursive option creates the target and copies the files
    // directly inside it, which is enough for the one source the project names.
    std::filesystem::copy(folder + "src", kit.dir().file("Plain/src"));
    TestSupport::captureStdout([&] { window->openProjectFile(plain.c_str()); });
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    // The runtime's font, which the build tree's kit makes and the repository's does not hold.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                               kit.kit() + "/bin/vlspec.fon",
                               std::filesystem::copy_options::overwrite_existing);
    // Under ThreadSanitizer the runtime, a child, would report the threads of its uninstrumented
    // SDL and end with the sanitizer's status instead of its panic; only this process is watched.
    const char* sanitizer = std::getenv("TSAN_OPTIONS");
    // Copied at once, because changing the variable may invalidate the text that getenv returned.
    // The pointer is later only compared with null, to tell an unset variable from an empty one.
    const std::string sanitizerBefore = sanitizer != nullptr ? sanitizer : "";
    // The variables are set in this process because the runtime, started as its child, inherits
    // them.
    setenv("TSAN_OPTIONS", "report_bugs=0", 1);
    setenv("VL_RUNTIMEHOST", VL_RUNTIMEHOST, 1);
    // SDL's dummy drivers need no display, and with the audio one no sound device, so the runtime
    // can start on a machine that has neither.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    output->clear();
    TestSupport::captureStdout([&] { window->buildAndRun(); });
    bool ended = waitForOutput(output, "The emulator ended at once, exit status");
    // The environment is put back before the assertions. A failing ASSERT leaves the function, and
    // later tests in this process would then run with these variables still set.
    unsetenv("VL_RUNTIMEHOST");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    if (sanitizer != nullptr)
        setenv("TSAN_OPTIONS", sanitizerBefore.c_str(), 1);
    else
        unsetenv("TSAN_OPTIONS");
    ASSERT_TRUE(ended) << shown();
    EXPECT_NE(shown().find("Velora Panic 40003"), std::string::npos) << shown();
}

// Opening files: the "c" association runs a recorder that writes its arguments to a file.
class OpenFileTest : public BuildTest {
protected:
    void SetUp() override {
        BuildTest::SetUp();
        record = kit.dir().file("opened");
        // Appends "file|line" in a single printf. The separator shows where the first argument
        // ends even if the file name holds a blank, and a file opened twice would leave two lines.
        std::string editor = kit.dir().write(
            "editor.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$2\" >> '" + record + "'\n");
        std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
        FileAssociation type;
        type.extension = "c";
        type.cmdLine = (editor + " %file %line").c_str();
        Config* config = window->projectManager().getConfig();
        // The recorder becomes the one association, so no editor from the default settings can be
        // started by a test.
        config->fileTypes.clear();
        config->fileTypes.add(type);
    }

    // Shows `text` in the box and selects a word of its line `line`, as a double click does.
    void selectIn(const QString& text, int line) {
        output->setPlainText(text);
        // Takes the first two columns of the line. Setting the selection is what makes the window
        // look for a file name in that line, so no click has to be simulated.
        TestSupport::captureStdout([&] { output->setSelection({line, 0}, {line, 2}); });
    }

    std::string record;
};

TEST_F(OpenFileTest, ASelectionInACompilerMessageOpensItsFileAtItsLine) {
    struct Case {
        const char* text;
        const char* opened; // "" when nothing opens
    };
    const Case cases[] = {
        {"Running: C:\\kit\\bin\\xgcc -g -o C:\\Demo\\main.s\n", ""},
        {"Running: /kit/bin/xgcc -O2 main.c\n", ""},
        {"src\\main.c:12: error: expected ';'\n", "src\\main.c|12"},
        {"C:\\work\\demo\\main.c:7: warning: unused variable\n", "C:\\work\\demo\\main.c|7"},
        {"/home/me/My Demo/./src/main.c:21:5: error: 'x' undeclared\n",
         "/home/me/My Demo/./src/main.c|21"},
        {"In file included from /p/lapi.c:19:\n", "/p/lapi.c|19"},
        {"                 from /p/My Demo/lua.c:3:\n", "/p/My Demo/lua.c|3"},
        {"Running: /kit/bin/xgcc -c /p/lapi.c -o /p/Output/lapi.s\n", ""},
    };
    for (const Case& c : cases) {
        // The recorder appends, so a record from an earlier case would be read as the result of
        // this one.
        std::filesystem::remove(record);
        // The message stands on the second line, index 1. Looking at the first line of the box
        // instead of the selected one would open nothing.
        selectIn(QString("first line\n") + c.text, 1);
        if (*c.opened == '\0') {
            // Leaves time for an editor started by mistake to write its record.
            QTest::qWait(200);
            EXPECT_FALSE(std::filesystem::exists(record)) << c.text;
        } else {
            EXPECT_EQ(waitForFile(record), std::string(c.opened) + "\n") << c.text;
        }
    }
    EXPECT_TRUE(kit.boxes.shown.empty());
}

// The window's own folder is not the project's (no command changes it): the editor starts in
// the project folder, where the build ran the tool whose relative file name it is given.
TEST_F(OpenFileTest, ARelativeFileIsOpenedInTheProjectFolder) {
    // This recorder writes its working folder in place of the line number, so the test can see
    // where the editor was started.
    std::string editor = kit.dir().write(
        "where.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$PWD\" \"$1\" >> '" + record + "'\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    window->projectManager().getConfig()->fileTypes[0].cmdLine = (editor + " %file").c_str();
    const std::string before = std::filesystem::current_path().string();
    selectIn("src/main.c:3: error: x\n", 0);
    // The file name stays relative, as the message gave it; the editor finds the file through its
    // working folder. $PWD has no final slash, so the one in `folder` is cut off.
    EXPECT_EQ(waitForFile(record), folder.substr(0, folder.size() - 1) + "|src/main.c\n");
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    // Guards the test itself: if the window already ran in the project folder, the check on the
    // editor's folder would pass without proving anything.
    EXPECT_NE(before + "/", folder);
}

TEST_F(OpenFileTest, AFailedEditorStartShowsTheToolErrorBox) {
    Config* config = window->projectManager().getConfig();
    config->fileTypes[0].cmdLine = "/no/such/editor %file";
    selectIn("a.c:3: error: x\n", 0);
    // Checked without waiting, so the failed start has to be reported before the selection call
    // returns.
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].title, "Tool error");
    EXPECT_EQ(kit.boxes.shown[0].text,
              "The application associated with this file could not be invoked. Please check "
              "your file type settings in Tools->preferences");
}

TEST_F(OpenFileTest, CompilerMessagesOfARealBuildFillTheIssuesListAndOpenTheirFile) {
    // Appended to the project's copy: the first function uses an undeclared name, which is an
    // error, and the second leaves a variable unused, which brings a warning. The leading line end
    // keeps them apart from the last line of the file.
    std::ofstream(folder + "src/main.c", std::ios::app)
        << "\nint broken(void) { return undeclared_name; }\n"
           "int unused(void) { int x; return 0; }\n";
    build();
    auto* issues = child<QTreeWidget>(*window, "issuesList");
    ASSERT_GE(issues->topLevelItemCount(), 2) << shown();
    QTreeWidgetItem* error = nullptr;
    for (int i = 0; i < issues->topLevelItemCount(); ++i) {
        // Takes the first entry that mentions the name; further entries may mention it too.
        // Entries are found by text because their order depends on the compiler's output.
        if (issues->topLevelItem(i)->text(0).contains("undeclared_name") && error == nullptr)
            error = issues->topLevelItem(i);
    }
    ASSERT_NE(error, nullptr) << shown();
    EXPECT_EQ(error->text(1), "main.c");
    // The column holds the line and may hold a column number after a colon. The part before the
    // first colon is what the editor must be given.
    QString line = error->text(2).section(':', 0, 0);
    EXPECT_FALSE(error->icon(0).isNull());
    QString counts = child<QLabel>(*window, "issueCounts")->text();
    EXPECT_TRUE(counts.startsWith("1 error, ")) << counts.toStdString();
    EXPECT_TRUE(counts.contains("warning")) << counts.toStdString();

    // Sends the list's own signal, as activating the entry with the mouse or keyboard would.
    emit issues->itemActivated(error, 0);
    std::string opened = waitForFile(record);
    // The list shows just "main.c", but the editor must get the full path, spelled with the "./"
    // that comes from the project's relative file name.
    EXPECT_EQ(opened, folder + "./src/main.c|" + line.toStdString() + "\n");
}

// gcc's own message for a source that is not there names no file:line, yet it is the build's
// only error, so the list must not stay empty under the "There were build errors." box.
TEST_F(OpenFileTest, AMissingSourceIsListedAsTheBuildsIssue) {
    std::filesystem::remove(folder + "src/main.c");
    build();
    auto* issues = child<QTreeWidget>(*window, "issuesList");
    ASSERT_EQ(issues->topLevelItemCount(), 1) << shown();
    EXPECT_TRUE(issues->topLevelItem(0)->text(0).endsWith("main.c: No such file or directory"))
        << issues->topLevelItem(0)->text(0).toStdString();
    // The message names no position, so the file column stays empty while the entry still counts
    // as an error.
    EXPECT_EQ(issues->topLevelItem(0)->text(1), "");
    EXPECT_TRUE(child<QLabel>(*window, "issueCounts")->text().startsWith("1 error"));
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].text, "There were build errors.");
}

// With several jobs the window's build runs its compiles together, and each shows as one
// block: its "Running:" line straight followed by its own output.
TEST_F(BuildTest, SeveralJobsCompileTogetherAndEachCompileShowsAsOneBlock) {
    // Also used as the number of jobs, so no compile has to wait for another to end.
    const int sources = 6;
    std::string files;
    for (int i = 0; i < sources; ++i) {
        std::ofstream(folder + "src/part" + std::to_string(i) + ".c") << "int p(void);\n";
        files += "\t\t<File path=\".\\src\\part" + std::to_string(i) + ".c\"/>\n";
    }
    // Changes the project on disk; the window goes on with the old one until the file is opened
    // again below.
    std::ofstream(project) << "<Project name=\"Demo\">\n\t<Folder name=\"src\">\n"
                           << files << "\t</Folder>\n</Project>\n";
    // A compile takes half a second and says which source it was, in two writes.
    replaceTool("xgcc",
                "#!/bin/sh\nfor a; do last=$a; done\nout=\nwhile [ $# -gt 0 ]; do\n"
                "  [ \"$1\" = -o ] && out=$2; shift\ndone\n"
                "printf 'compiling %s\\n' \"${last##*/}\"\nsleep 0.5\n"
                "printf 'done %s\\n' \"${last##*/}\"\n: > \"$out\"\n");
    replaceTool("vmlinker", "#!/bin/sh\nexit 0\n");
    TestSupport::captureStdout([&] { window->openProjectFile(project.c_str()); });
    window->projectManager().getConfig()->jobs = sources;
    // Cleared so that a value in the environment of the test run cannot take part in choosing the
    // number of jobs.
    unsetenv("VELORA_JOBS");

    QElapsedTimer clock;
    clock.start();
    build(false);
    const qint64 elapsed = clock.elapsed();
    const std::string text = shown();
    // One after another, the compiles would sleep 6 × 0.5 = 3 seconds. Staying under 2.5 is
    // possible only if some of them overlap.
    EXPECT_LT(elapsed, 2500) << "the " << sources << " half-second compiles did not overlap";
    for (int i = 0; i < sources; ++i) {
        const std::string source = "part" + std::to_string(i) + ".c";
        // The end of the "Running:" line for this source. The closing quote is there because the
        // project's folder name holds a blank and the path is shown in quotes.
        const std::string line = "/src/" + source + "\"\n";
        const size_t running = text.find(line);
        ASSERT_NE(running, std::string::npos) << text;
        const std::string block = "compiling " + source + "\ndone " + source + "\n";
        EXPECT_EQ(text.substr(running + line.size(), block.size()), block)
            << source << " is not one block:\n"
            << text;
    }
}

TEST_F(BuildTest, StopEndsAToolThatIgnoresTermAndEverythingItStarted) {
    std::string pids = kit.dir().file("pids");
    // The shell ignores SIGTERM, and the sleep it starts inherits that, so a polite request ends
    // neither. The script records both process numbers, its own first, before it prints the
    // marker, so the file is complete when the stop comes.
    replaceTool("xgcc",
                "#!/bin/sh\ntrap '' TERM\nsleep 60 &\necho \"$$ $!\" > '" + pids +
                    "'\necho started\nwait\nwait\n");
    QElapsedTimer clock;
    clock.start();
    // Starts as the failing value, so the check below cannot pass unless the callback ran and
    // found the stop action enabled.
    bool stopOff = true;
    bool buildOff = true;
    EXPECT_TRUE(duringBuild("started", [&] {
        stopOff = !child<QAction>(*window, "actionStop_build")->isEnabled();
        buildOff = !child<QAction>(*window, "actionBuild")->isEnabled();
        child<QAction>(*window, "actionStop_build")->trigger();
    }));
    // Well under the 60 seconds of the sleep, so the build ended because of the stop and not
    // because the tool ran out.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(stopOff);
    EXPECT_TRUE(buildOff);
    std::string text = shown();
    // 137 is 128 + 9, the shell's way of reporting an end by SIGKILL, which is what it takes when
    // SIGTERM is ignored.
    EXPECT_NE(text.find("\nThe build was stopped.\nTool returned error: 137\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(" -B "), std::string::npos) << "no step after the stop";
    EXPECT_EQ(kit.boxes.titles(), std::vector<QString>{"Build error"});
    EXPECT_TRUE(child<QLabel>(*window, "buildStatus")->text().startsWith("Build of Demo stopped"));
    std::istringstream started(readText(pids));
    pid_t shell = 0;
    pid_t sleeper = 0;
    started >> shell >> sleeper;
    // Stays 0 if the file is missing or holds fewer than two numbers; the checks on /proc would
    // then look at the wrong entries and pass.
    ASSERT_GT(sleeper, 0);
    for (pid_t pid : {shell, sleeper}) {
        // Gone, or a zombie waiting for init.
        std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
        // In /proc/<pid>/stat the state letter follows the program name in parentheses, so ") Z "
        // marks a process that has ended but has not been collected. An empty text means the entry
        // is gone.
        EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << pid << stat;
    }
}

// Gives "" when getcwd fails, for example when the path does not fit the buffer.
std::string currentFolder() {
    char here[4096];
    return getcwd(here, sizeof here) != nullptr ? here : "";
}

// Whether `pid` still runs (a zombie waiting for its reaper does not), looked at for up to
// 5 s, the runner's grace time and the reaper's with room to spare.
bool staysRunning(pid_t pid) {
    // 250 rounds of 20 ms make the 5 seconds. The function returns as soon as the process is gone,
    // so the full time is spent only on one that survives.
    for (int i = 0; i < 250; ++i) {
        std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
        if (stat.empty() || stat.find(") Z ") != std::string::npos)
            return false;
        QTest::qWait(20);
    }
    return true;
}

TEST_F(BuildTest, RunnerStopLeavesNothingOfAToolThatPutAChildInTheBackground) {
    std::string pids = kit.dir().file("pids");
    // The child ignores SIGTERM, lets go of the output pipe and outlives its parent's end.
    replaceTool("xgcc",
                "#!/bin/sh\n(trap '' TERM; exec sleep 60) </dev/null >/dev/null 2>&1 &\n"
                "echo \"$$ $!\" > '" +
                    pids + "'\necho started\nexec sleep 60\n");
    // The working folder belongs to the whole process. It is moved away from the project so that a
    // build that changed it would show as a difference.
    ASSERT_EQ(chdir(kit.dir().path().c_str()), 0);
    const std::string before = currentFolder();
    std::string during;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(duringBuild("started", [&] {
        // Read while the tool runs; a build that changed the folder and then put it back would
        // pass a check made afterwards.
        during = currentFolder();
        child<QAction>(*window, "actionStop_build")->trigger();
    }));
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(during, before) << "the build changed the window's working folder";
    EXPECT_EQ(currentFolder(), before);
    // 143 is 128 + 15: the tool itself does not ignore SIGTERM and ends by it. Its background
    // child does ignore it, so ending the tool is not enough to end the child.
    EXPECT_NE(shown().find("\nThe build was stopped.\nTool returned error: 143\n"),
              std::string::npos)
        << shown();
    std::istringstream started(readText(pids));
    pid_t tool = 0;
    pid_t background = 0;
    started >> tool >> background;
    ASSERT_GT(background, 0);
    EXPECT_FALSE(staysRunning(tool));
    EXPECT_FALSE(staysRunning(background)) << "the tool's background child survived the stop";
    // Clears up after a failure, so the sleeping child does not outlive the test run.
    if (staysRunning(background))
        kill(background, SIGKILL);
}

TEST_F(BuildTest, RunnerBuildLeavesTheWindowsWorkingFolderAlone) {
    // The pause after the output gives duringBuild's 10 ms poll time to see the marker while the
    // tool still runs.
    replaceTool("xgcc", "#!/bin/sh\necho \"in $(pwd)\"\nsleep 0.3\nexit 0\n");
    replaceTool("vmlinker", "#!/bin/sh\nexit 0\n");
    // Somewhere that is not the project folder, which the window's dialogs may have made current.
    ASSERT_EQ(chdir(kit.dir().path().c_str()), 0);
    const std::string before = currentFolder();
    std::string during;
    EXPECT_TRUE(duringBuild("in /", [&] { during = currentFolder(); }));
    EXPECT_EQ(during, before);
    EXPECT_EQ(currentFolder(), before);
    // The tools ran in the project folder all the same.
    EXPECT_NE(shown().find("in " + folder.substr(0, folder.size() - 1) + "\n"), std::string::npos)
        << shown();
}

TEST_F(BuildTest, EscapeInTheOutputBoxStopsTheBuild) {
    // `exec` puts the sleep in the shell's place under the same process number, so the stop's
    // signal reaches it directly and the result is 143, which is 128 + 15.
    replaceTool("xgcc", "#!/bin/sh\necho started\nexec sleep 60\n");
    EXPECT_TRUE(duringBuild("started", [&] { QTest::keyClick(output, Qt::Key_Escape); }));
    EXPECT_NE(shown().find("\nThe build was stopped.\nTool returned error: 143\n"),
              std::string::npos)
        << shown();
}

TEST_F(BuildTest, ClosingTheWindowDuringABuildStopsItAndShowsNoBox) {
    replaceTool("xgcc", "#!/bin/sh\necho started\nexec sleep 60\n");
    QElapsedTimer clock;
    clock.start();
    window->show();
    // close() is called from inside the build's own event handling, so the window must survive
    // until build() has returned to the test.
    EXPECT_TRUE(duringBuild("started", [&] { window->close(); }));
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(window->isBuilding());
    // Other stopped builds end with the "Build error" box. Here it would appear over a window that
    // the user has just closed.
    EXPECT_TRUE(kit.boxes.shown.empty());
    EXPECT_NE(shown().find("The build was stopped."), std::string::npos);
}

TEST_F(BuildTest, TheWindowKeepsHandlingEventsAndShowsOutputWhileAToolRuns) {
    replaceTool("xgcc", "#!/bin/sh\necho first\nsleep 1\necho second\nexit 0\n");
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // Counts how often the event loop gets to run, independently of the poll timer in duringBuild.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    bool settingsOff = false;
    bool criteriaOff = false;
    EXPECT_TRUE(duringBuild("first\n", [&] {
        // The callback runs in the tool's one-second pause. Finding "second" here would mean that
        // output was held back until the tool ended.
        EXPECT_EQ(shown().find("second"), std::string::npos) << "output shows as it comes";
        settingsOff = !child<QWidget>(*window, "gccGroup")->isEnabled();
        criteriaOff = !child<QWidget>(*window, "addCriterionButton")->isEnabled();
    }));
    // A 10 ms timer could fire about 100 times in that second. Asking for 30 leaves room for a
    // slow machine and still fails if the window stands still while it waits.
    EXPECT_GE(ticks, 30) << "the event loop ran during the tool's second";
    EXPECT_TRUE(settingsOff);
    EXPECT_TRUE(criteriaOff);
    EXPECT_TRUE(child<QWidget>(*window, "gccGroup")->isEnabled());
    EXPECT_NE(shown().find("first\nsecond\n"), std::string::npos);
}

// What changes a build's inputs: the preferences, the project's settings, the device and phone
// choice, the criteria and the project tree's edits.
const char* const kBuildInputWidgets[] = {"projectTree",
                                          "profileTree",
                                          "criteriaList",
                                          "addCriterionButton",
                                          "deleteCriterionButton",
                                          "appRadio",
                                          "libRadio",
                                          "checkDeadCode",
                                          "checkWerror",
                                          "checkWall",
                                          "checkWextra",
                                          "checkIgnoreInclude",
                                          "checkIgnoreLibDirs",
                                          "checkIgnoreLibs",
                                          "lineOutputPath",
                                          "lineAddInclude",
                                          "lineAddLib",
                                          "lineLibs",
                                          "lineGcc",
                                          "lineResourcer",
                                          "lineLinker",
                                          "lineScreenWidth",
                                          "lineScreenHeight"};
// Kept apart from the widgets because inputsOn has to look each object up by its type as well as
// its name.
const char* const kBuildInputActions[] = {"actionPreferences",
                                          "actionSelect_phone",
                                          "actionNew_Project",
                                          "actionOpen",
                                          "actionImport_vcproj",
                                          "actionSave",
                                          "actionUpdate_profile_database",
                                          "actionRun",
                                          "actionBuild"};

// Whether each of them is on, by name.
std::map<std::string, bool> inputsOn(Buildtool& window) {
    // Keyed by object name, so two states can be compared as a whole and a difference names the
    // widget. isEnabled() is also false for a widget inside a disabled parent, which is how the
    // user meets it.
    std::map<std::string, bool> on;
    for (const char* name : kBuildInputWidgets)
        on[name] = child<QWidget>(window, name)->isEnabled();
    for (const char* name : kBuildInputActions)
        on[name] = child<QAction>(window, name)->isEnabled();
    return on;
}

TEST_F(BuildTest, WhatChangesTheBuildsInputsIsOffDuringABuildAndComesBackAsItWas) {
    replaceTool("xgcc", "#!/bin/sh\necho started\nsleep 1\nexit 1\n");
    // The tree needs a laid out, visible window, or the position of its top item and the clicks
    // sent to it would mean nothing.
    window->show();
    // A right click on the project's top item, as the mouse sends it; whether its menu came up.
    auto askForTreeMenu = [&] {
        auto* tree = child<QTreeWidget>(*window, "projectTree");
        // visualItemRect gives coordinates of the viewport, which is why the click and the menu
        // request go to the viewport and not to the tree.
        QPoint at = tree->visualItemRect(tree->topLevelItem(0)).center();
        tree->clearSelection();
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        // A simulated mouse press does not bring a context menu request with it as a real one
        // does, so the event is built and sent by hand.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &request);
        return window->rootMenu().isVisible();
    };
    // An application, then a library: each leaves other widgets off before the build.
    for (const char* type : {"appRadio", "libRadio"}) {
        SCOPED_TRACE(type);
        TestSupport::captureStdout(
            [&] { QTest::mouseClick(child<QWidget>(*window, type), Qt::LeftButton); });
        // Gives the library project an archive name as its output before its build starts.
        if (std::string(type) == "libRadio")
            TestSupport::captureStdout([&] {
                GuiTest::typeInto(child<QLineEdit>(*window, "lineOutputPath"), "Output/demo.a");
            });
        Brenn::Project* project = window->projectManager().getProject();
        const std::map<std::string, bool> before = inputsOn(*window);
        // Copied into a string now, so the comparison after the build is with the old value and
        // not with whatever the property holds by then.
        const std::string deadCode = project->getProperty("deadCodeElim").c_str();
        std::vector<std::string> onDuring;
        int dialogsDuring = 0;
        bool menuDuring = false;
        ASSERT_TRUE(duringBuild("started", [&] {
            // Collected before the simulated clicks, so it shows what the build itself switched
            // off.
            for (const auto& [name, on] : inputsOn(*window)) {
                if (on)
                    onDuring.push_back(name);
            }
            // A user clicks the dead-code box, chooses Preferences, types a gcc switch, adds a
            // criterion and asks for the project tree's menu.
            auto* checkDeadCode = child<QCheckBox>(*window, "checkDeadCode");
            // Aims at the left edge, where the check mark is. The middle of a wide check box can
            // lie beside its text, where a click does nothing, and the test would pass for the
            // wrong reason.
            QTest::mouseClick(
                checkDeadCode, Qt::LeftButton, {}, QPoint(4, checkDeadCode->height() / 2));
            child<QAction>(*window, "actionPreferences")->trigger();
            GuiTest::typeInto(child<QLineEdit>(*window, "lineGcc"), "-DDURING");
            QTest::mouseClick(child<QWidget>(*window, "addCriterionButton"), Qt::LeftButton);
            // Counted inside the callback, so the value covers the time in which the build runs.
            dialogsDuring = static_cast<int>(kit.dialogs.shown.size());
            menuDuring = askForTreeMenu();
        })) << shown();
        EXPECT_FALSE(menuDuring) << "the project tree's menu came up during the build";
        // The typed switch must not have reached the project, even if the text field took the
        // keys.
        EXPECT_EQ(std::string(project->getProperty("extraCmd").c_str()), "");
        // The same request after the build brings the menu, as it should.
        EXPECT_TRUE(askForTreeMenu());
        // A menu left open would make the next round's check report it as visible during the
        // build.
        window->rootMenu().hide();
        // The message is put together only when the check fails, and then the list has a first
        // element.
        EXPECT_TRUE(onDuring.empty()) << "on during the build: " << onDuring.front();
        EXPECT_EQ(dialogsDuring, 0) << "the preferences dialog came up during the build";
        EXPECT_EQ(project->getProperty("deadCodeElim").c_str(), deadCode);
        // Compared with the state before, not with "all on": application and library projects
        // leave different widgets off.
        EXPECT_EQ(inputsOn(*window), before);
        kit.boxes.shown.clear();
    }
    EXPECT_FALSE(child<QWidget>(*window, "checkDeadCode")->isEnabled())
        << "a library project's dead-code box stays off after its build";
}

// A log that cannot be made or written is not named as holding the output; the box says why.
TEST_F(BuildTest, TheBoxSaysWhyTheLogCouldNotBeWritten) {
    namespace fs = std::filesystem;
    const std::string log = folder + "Output/build.log";
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* reason;
        int lines; // that the tool prints
    };
    // A folder cannot be opened for writing, so the first case fails at the start. /dev/full can
    // be opened but refuses written data for lack of space, so the others fail later, when text is
    // written out.
    const Case cases[] = {
        {"a folder in its place", [&] { fs::create_directories(log); }, "Is a directory", 3},
        {"a full file system",
         [&] {
             fs::create_directories(folder + "Output");
             // The log's name becomes a link to the device, which works because the build writes
             // through a link that is already there.
             fs::create_symlink("/dev/full", log);
         },
         "No space left on device",
         3},
        {"more lines than the box keeps, and a full file system",
         [&] {
             fs::create_directories(folder + "Output");
             fs::create_symlink("/dev/full", log);
         },
         "No space left on device",
         Buildtool::kOutputLines + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the folder or link that the last case left in place of the log. A link is
        // removed itself; its target is not touched.
        fs::remove_all(folder + "Output");
        c.before();
        // Prints the numbers 1 to `lines`, one per line, so the last line before the build's own
        // message is known.
        replaceTool("xgcc", "#!/bin/sh\nseq 1 " + std::to_string(c.lines) + "\nexit 3\n");
        build();
        std::string text = shown();
        // The reason must stand directly before the tool's result, so both are matched as one
        // text.
        std::string told = "The build's log " + log + " could not be written: " + c.reason +
                           ".\nTool returned error: 3\n";
        EXPECT_NE(text.find(told), std::string::npos) << text.substr(text.size() - 300);
        EXPECT_EQ(text.find("the whole output is in"), std::string::npos)
            << text.substr(text.size() - 300);
        // When the box has dropped lines and there is no log, those lines exist nowhere, and the
        // message must say so. With 3 lines nothing was dropped, and the reason follows the last
        // number directly.
        if (c.lines > Buildtool::kOutputLines) {
            EXPECT_NE(text.find(" earlier lines are not shown here and are lost. " + told),
                      std::string::npos)
                << text.substr(text.size() - 300);
        } else {
            EXPECT_NE(text.find("\n3\n" + told), std::string::npos) << text;
        }
        EXPECT_EQ(kit.boxes.titles(), std::vector<QString>{"Build error"});
        kit.boxes.shown.clear();
    }
}

// A tool's last line without a line end is ended before the build's own lines follow it.
TEST_F(BuildTest, ALastLineWithoutALineEndIsEndedBeforeTheBuildsOwnLines) {
    replaceTool("xgcc", "#!/bin/sh\nprintf 'no line end'\nexit 3\n");
    // Called directly and not through build(), whose capture flushes open streams; the log is read
    // right after.
    window->build(false);
    const std::string ended = "\nno line end\nTool returned error: 3\n";
    EXPECT_NE(shown().find(ended), std::string::npos) << shown();
    EXPECT_NE(readText(folder + "Output/build.log").find(ended), std::string::npos)
        << readText(folder + "Output/build.log");

    replaceTool("xgcc", "#!/bin/sh\nprintf 'half a line'\nexec sleep 60\n");
    EXPECT_TRUE(duringBuild("half a line", [&] { window->stopBuild(); }));
    // Two lines of the build follow the unfinished one here, and the missing line end must be
    // added once, before the first of them.
    const std::string stopped = "\nhalf a line\nThe build was stopped.\nTool returned error: 143\n";
    EXPECT_NE(shown().find(stopped), std::string::npos) << shown();
    EXPECT_NE(readText(folder + "Output/build.log").find(stopped), std::string::npos)
        << readText(folder + "Output/build.log");
}

TEST_F(BuildTest, TheBoxKeepsTheLastLinesAndTheLogKeepsThemAll) {
    // A thousand lines more than the box keeps, so some must be dropped whatever the build adds
    // around them.
    const int total = Buildtool::kOutputLines + 1000;
    replaceTool("xgcc", "#!/bin/sh\nseq 1 " + std::to_string(total) + "\nexit 7\n");
    build();
    EXPECT_LE(output->lineCount(), Buildtool::kOutputLines);
    std::string text = shown();
    // The count the box gives is the lines it no longer holds: its first line is the log's
    // line of that number.
    uint64_t first = output->lines().firstLine();
    std::vector<std::string> logLines = lines(readText(folder + "Output/build.log"));
    // Guards the index into the log's lines on the next line; the test ends here if the count is
    // out of range.
    ASSERT_LT(first, logLines.size());
    EXPECT_EQ(output->lines().line(first), logLines[first]);
    EXPECT_NE(text.find("\n" + std::to_string(first) + " earlier lines are not shown"),
              std::string::npos)
        << first;
    EXPECT_NE(text.find("\n" + std::to_string(total) + "\n"), std::string::npos);
    // The tool's last number is the box's limit plus 1000, so even a box filled with numbers alone
    // would begin at 1001. Finding 1000 would mean that it holds more than its limit.
    EXPECT_EQ(text.find("\n1000\n"), std::string::npos);
    EXPECT_NE(text.find(" earlier lines are not shown here; the whole output is in " + folder +
                        "Output/build.log.\nTool returned error: 7\n"),
              std::string::npos)
        << text.substr(text.size() - 300);
    std::string log = readText(folder + "Output/build.log");
    EXPECT_NE(log.find("\n1\n2\n3\n"), std::string::npos);
    // In the log, the tool's result follows the last number directly: the note about lines not
    // shown belongs to the box and is not written to the file.
    EXPECT_NE(log.find("\n" + std::to_string(total) + "\nTool returned error: 7\n"),
              std::string::npos);
}

} // namespace

namespace {

TEST_F(BuildTest, ASecondBuildSaysNothingIsToCompileAndRebuildAllCompilesAgain) {
    QAction* rebuildAll = child<QAction>(*window, "actionRebuild_all");
    EXPECT_EQ(rebuildAll->shortcut(), QKeySequence("Ctrl+Alt+F7"));
    // The shortcut is no other action's.
    for (QAction* action : window->findChildren<QAction*>()) {
        // The action itself is left out, since it would of course have the same shortcut.
        if (action != rebuildAll) {
            EXPECT_NE(action->shortcut(), rebuildAll->shortcut())
                << action->objectName().toStdString();
        }
    }
    build();
    EXPECT_NE(shown().find("/bin/xgcc "), std::string::npos) << shown();
    build();
    // The box starts afresh with each build, so the absence of a compile command checked next
    // concerns the second build alone.
    EXPECT_NE(shown().find("Nothing to compile: 1 source up to date.\n"), std::string::npos)
        << shown();
    EXPECT_EQ(shown().find("/bin/xgcc "), std::string::npos) << shown();
    TestSupport::captureStdout([&] { rebuildAll->trigger(); });
    EXPECT_NE(shown().find("/bin/xgcc "), std::string::npos) << shown();
    EXPECT_EQ(shown().find("up to date"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Build complete, time: "), std::string::npos) << shown();
    // Three builds, three boxes: the two started by the test and the one from the action, which
    // reports its completion in the same way.
    ASSERT_EQ(kit.boxes.shown.size(), 3u);
    EXPECT_EQ(kit.boxes.shown[2].title, "Build complete!");
    build();
    // Compiling everything again must leave the records of what is up to date in order, so an
    // ordinary build afterwards has nothing to do.
    EXPECT_NE(shown().find("Nothing to compile"), std::string::npos) << shown();
}

} // namespace
