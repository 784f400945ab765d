// Opening a file through the kit's default associations: the kit's editor stand-ins choose
// $VL_EDITOR, else an editor on PATH that takes a line, else xdg-open, and the window says so
// when nothing opened the file. The editors are recorders on a PATH of the test's own.
#include "GuiTestSupport.h"

#include "ChildProcess.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GuiTest::GuiKit;
using TestSupport::captureStdout;
using TestSupport::readFile;

class Editors : public testing::Test {
protected:
    void SetUp() override {
        GuiTest::application();
        const char* path = std::getenv("PATH");
        previousPath = path != nullptr ? path : "";
        const char* editor = std::getenv("VL_EDITOR");
        hadEditor = editor != nullptr;
        previousEditor = hadEditor ? editor : "";
        unsetenv("VL_EDITOR");
        bin = kit.dir().file("path");
        record = kit.dir().file("opened");
        project = kit.copyDemo("My Demo");
        captureStdout([&] { window = kit.window(project); });
        ASSERT_NE(window->projectManager().getProject(), nullptr);
    }
    void TearDown() override {
        setenv("PATH", previousPath.c_str(), 1);
        if (hadEditor)
            setenv("VL_EDITOR", previousEditor.c_str(), 1);
        else
            unsetenv("VL_EDITOR");
    }

    // Puts a program `name` on the test's PATH (and nothing else there) that records its name
    // and arguments, one a line, and ends with `status`. Built-ins only: PATH holds no tools.
    std::string recorder(const std::string& name, int status = 0) {
        fs::create_directories(bin);
        std::string program = kit.dir().write("path/" + name,
                                              "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > '" +
                                                  record + "'\n: > '" + record + ".done'\nexit " +
                                                  std::to_string(status) + "\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }
    void usePath() {
        fs::create_directories(bin);
        setenv("PATH", bin.c_str(), 1);
    }

    // What the editor was given, "" when nothing recorded within 10 s.
    std::string opened() {
        if (!QTest::qWaitFor([&] { return fs::exists(record + ".done"); }, 10000))
            return std::string();
        return readFile(record);
    }
    // The boxes shown once `milliseconds` have passed or one came.
    void waitForBox(int milliseconds) {
        (void)QTest::qWaitFor([&] { return !kit.boxes.shown.empty(); }, milliseconds);
    }
    void forget() {
        fs::remove(record);
        fs::remove(record + ".done");
        kit.boxes.shown.clear();
    }

    GuiKit kit;
    std::unique_ptr<Buildtool> window;
    std::string project;
    std::string bin;
    std::string record;
    std::string previousPath;
    std::string previousEditor;
    bool hadEditor = false;
};

TEST_F(Editors, TheFirstEditorThereOpensTheFileAtItsLine) {
    const std::string file = kit.dir().file("My Demo/src/main.c");
    struct Case {
        std::vector<const char*> onPath;
        bool editorVariable;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"gedit", "xdg-open"}, true, "myeditor\n+12\n" + file + "\n"},
        {{"code", "gedit", "kate", "gvim", "xdg-open"}, false, "code\n-g\n" + file + ":12\n"},
        {{"gedit", "kate", "gvim", "xdg-open"}, false, "gedit\n+12\n" + file + "\n"},
        {{"kate", "gvim", "xdg-open"}, false, "kate\n-l\n12\n" + file + "\n"},
        {{"gvim", "xdg-open"}, false, "gvim\n+12\n" + file + "\n"},
        {{"xdg-open"}, false, "xdg-open\n" + file + "\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(bin);
        forget();
        for (const char* name : c.onPath)
            recorder(name);
        if (c.editorVariable)
            setenv("VL_EDITOR", recorder("myeditor").c_str(), 1);
        else
            unsetenv("VL_EDITOR");
        usePath();
        captureStdout([&] { window->openFile(file.c_str(), 12); });
        EXPECT_EQ(opened(), c.expected) << c.onPath.front();
        QTest::qWait(200);
        EXPECT_TRUE(kit.boxes.shown.empty()) << c.onPath.front();
    }
}

// The project tree opens without a line (the first), a device's profile through the viewer,
// and a name that starts with "-" stays a file name.
TEST_F(Editors, TreeProfileAndDashedNamesReachTheEditorAsFiles) {
    recorder("gedit");
    usePath();
    auto* tree = GuiTest::child<QTreeWidget>(*window, "projectTree");
    QList<QTreeWidgetItem*> found =
        tree->findItems("main.c", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    captureStdout([&] { emit tree->itemDoubleClicked(found.first(), 0); });
    EXPECT_EQ(opened(), "gedit\n+1\n" + kit.dir().file("My Demo/./src/main.c") + "\n");

    forget();
    captureStdout([&] { window->openFile("-rf.c", 7); });
    EXPECT_EQ(opened(), "gedit\n+7\n./-rf.c\n");
    EXPECT_TRUE(kit.boxes.shown.empty());
}

// Nothing opens the file: no editor at all, or xdg-open failing. The box names the settings.
TEST_F(Editors, WhenNothingOpensTheFileABoxNamesTheSetting) {
    const std::string file = kit.dir().file("My Demo/src/main.c");
    struct Case {
        const char* what;
        int xdgOpenStatus; // -1: no xdg-open
        int shownStatus;
    };
    const Case cases[] = {{"no editor", -1, 69}, {"xdg-open fails", 4, 4}};
    for (const Case& c : cases) {
        fs::remove_all(bin);
        forget();
        if (c.xdgOpenStatus >= 0)
            recorder("xdg-open", c.xdgOpenStatus);
        usePath();
        captureStdout([&] { window->openFile(file.c_str(), 3); });
        waitForBox(10000);
        ASSERT_EQ(kit.boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
        EXPECT_EQ(kit.boxes.shown[0].title, "Nothing opened the file");
        const std::string text = kit.boxes.shown[0].text.toStdString();
        EXPECT_NE(text.find("Nothing opened " + file + ":"), std::string::npos) << text;
        EXPECT_NE(text.find("exit status " + std::to_string(c.shownStatus)), std::string::npos)
            << text;
        EXPECT_NE(text.find("Set VL_EDITOR"), std::string::npos) << text;
        EXPECT_NE(text.find("Tools > Preferences"), std::string::npos) << text;
        if (c.xdgOpenStatus >= 0) {
            EXPECT_EQ(opened(), "xdg-open\n" + file + "\n");
        }
    }
}

// Closing the window while an editor is watched neither waits out the watch nor ends the editor.
TEST_F(Editors, AnEditorOutlivesTheWindowThatStartedIt) {
    const std::string done = kit.dir().file("late");
    // Runs until told (at most 10 s), then leaves its mark.
    std::string slow =
        kit.dir().write("path/gedit",
                        "#!/bin/sh\ni=0\nwhile [ $i -lt 200 ] && [ ! -e '" + done +
                            ".go' ]; do /bin/sleep 0.05; i=$((i + 1)); done\n: > '" + done + "'\n");
    fs::permissions(slow, fs::perms::owner_all);
    usePath();
    captureStdout([&] { window->openFile(kit.dir().file("My Demo/src/main.c").c_str(), 1); });
    QElapsedTimer clock;
    clock.start();
    window.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    kit.dir().write("late.go", "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(done); }, 10000))
        << "the editor was ended with the window";
}

} // namespace
