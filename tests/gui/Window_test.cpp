// The main window as it starts: widgets, actions, menus and tool bar, the state without a
// project, help and about, the output box, and Quit.
#include "GuiTestSupport.h"
#include "OutputView.h"
#include "ServiceTestSupport.h"
#include "StartUp.h"

#include "ChildProcess.h"
#include "LocalServers.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using GuiTest::child;
using GuiTest::GuiKit;

// Forwards to the kit so that the tests below can leave out the project; an empty path opens the
// window without one.
std::unique_ptr<Buildtool> quietWindow(GuiKit& kit, const std::string& project = "") {
    return kit.quietWindow(project);
}

// Separators become "|", so comparing the lists checks the grouping of the entries as well as
// their order and wording.
QStringList actionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QString("|") : GuiTest::shownText(action->text()));
    return texts;
}

// These seven widgets and the four actions in the next list are the eleven that stay disabled
// until a project is open. Something new that needs a project belongs in one of the two lists.
const char* const kProjectWidgets[] = {"gccGroup",
                                       "miscGroup",
                                       "buildTypeGroup",
                                       "addCriterionButton",
                                       "deleteCriterionButton",
                                       "lineScreenHeight",
                                       "lineScreenWidth"};
const char* const kProjectActions[] = {
    "actionSave", "actionRun", "actionSend_to_phone", "actionBuild"};

TEST(Window, StartsWithoutProjectWithTheElevenOffAndEmptyTrees) {
    GuiKit kit;
    auto window = quietWindow(kit);
    EXPECT_EQ(window->objectName(), "BuildtoolClass");
    EXPECT_EQ(window->windowTitle(), "VeloraBuild");
    for (const char* name : kProjectWidgets)
        EXPECT_FALSE(child<QWidget>(*window, name)->isEnabled()) << name;
    for (const char* name : kProjectActions)
        EXPECT_FALSE(child<QAction>(*window, name)->isEnabled()) << name;
    EXPECT_EQ(child<QTreeWidget>(*window, "projectTree")->topLevelItemCount(), 0);
    auto* profiles = child<QTreeWidget>(*window, "profileTree");
    // The quiet window leaves the profile tree unread, so only its header is there. The start-up
    // tests further down use kit.window() instead and look for the trace of the tree being built.
    EXPECT_EQ(profiles->topLevelItemCount(), 0);
    EXPECT_EQ(profiles->headerItem()->text(0), "Devices");
    EXPECT_TRUE(window->getProjectPath().isEmpty());
    EXPECT_TRUE(kit.boxes.shown.empty());
    EXPECT_EQ(child<QTabWidget>(*window, "tabPane")->currentIndex(), 0);
    // The output box is read-only: typing into it changes nothing.
    auto* output = child<Gui::OutputView>(*window, "outputBox");
    // Text added by the program still goes in. The keys sent afterwards, Return included, must
    // leave exactly this line behind.
    output->appendText("kept\n");
    QTest::keyClicks(output, "typed");
    QTest::keyClick(output, Qt::Key_Return);
    EXPECT_EQ(output->toPlainText(), "kept\n");
}

TEST(Window, ActionsCarryTheirTextsShortcutsAndStartingState) {
    struct Case {
        const char* name;
        const char* text;
        const char* shortcut;
        bool hasIcon;
        bool enabled;
    };
    // The rows describe a window with no project and no open file, which is why saving, building,
    // running and sending start disabled while opening, importing and the services are enabled. An
    // empty shortcut means that the action has none.
    const Case cases[] = {
        {"actionNew_Project", "New Project...", "Ctrl+N", true, true},
        {"actionOpen", "Open Project...", "Ctrl+O", true, true},
        {"actionImport_vcproj", "Import vcproj...", "", false, true},
        {"actionSave", "Save Project...", "Ctrl+Shift+S", true, false},
        {"actionSave_file", "Save file", "Ctrl+S", false, false},
        {"actionClose_file", "Close file", "", false, false},
        {"actionQuit", "Quit", "Ctrl+Q", false, true},
        {"actionBuild", "Build", "F7", false, false},
        {"actionRun", "Build and Run", "F5", true, false},
        {"actionSend_to_phone", "Send to phone", "", true, false},
        {"actionSelect_phone", "Select phone", "", true, true},
        {"actionPreferences", "Preferences...", "", false, true},
        {"actionInvite", "Invite...", "", false, true},
        {"actionSend_feedback", "Send feedback...", "", false, true},
        {"actionCheck_for_updates", "Check for Velora updates", "", false, true},
        {"actionUpdate_profile_database", "Update profile database...", "", false, true},
        {"actionVelora_Help", "Velora Help...", "F1", true, true},
        {"actionAbout_Velora", "About Velora...", "", false, true},
    };
    GuiKit kit;
    // Icons are named relative to the kit's bin folder; give each a file so that a wrong
    // name shows as a missing icon.
    for (const char* icon : {"new", "open", "save", "play", "send2", "search_mobile2", "help0"}) {
        // Seven names are written, one for each row with hasIcon set to true. The content is
        // irrelevant, but it has to be a readable image or the icon would come out null.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        std::filesystem::create_directories(kit.kit() + "/bin/gfx");
        image.save(QString::fromStdString(kit.kit() + "/bin/gfx/" + icon + ".png"));
    }
    // Made only after the pictures exist, because the window loads its icons while it is being
    // built.
    auto window = quietWindow(kit);
    for (const Case& c : cases) {
        auto* action = child<QAction>(*window, c.name);
        // Stops at the first missing action, since the checks after it go through the pointer.
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(GuiTest::shownText(action->text()), c.text) << c.name;
        EXPECT_EQ(action->shortcut().toString(), c.shortcut) << c.name;
        EXPECT_EQ(!action->icon().isNull(), c.hasIcon) << c.name;
        // Build, Build and Run and Send to phone start off with the project widgets.
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
    }
}

TEST(Window, AnIconWhoseFileIsMissingLeavesTheActionWithoutOneSoItsTextShows) {
    GuiKit kit;
    // Removing a file that is not there is no error, so this holds whether or not the kit came
    // with the picture.
    std::filesystem::remove(kit.kit() + "/bin/gfx/new.png");
    auto window = quietWindow(kit);
    EXPECT_TRUE(child<QAction>(*window, "actionNew_Project")->icon().isNull());
    // A null icon alone could also mean that the action had dropped off the tool bar. The button
    // shows that it is still there, with no box complaining about the picture.
    auto* button = child<QToolBar>(*window, "toolBar")
                       ->widgetForAction(child<QAction>(*window, "actionNew_Project"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(kit.boxes.shown.empty());
}

// The window is made in the kit's bin folder and painted after start-up has left it for the
// projects folder: the menu bar's picture must still be found then.
TEST(Window, TheMenuBarFindsItsPictureAfterStartUpLeavesTheBinFolder) {
    GuiKit kit;
    auto window = quietWindow(kit);
    const QString sheet = child<QMenuBar>(*window, "menuBar")->styleSheet();
    // Captures the text between the quotes of url("..."). A style sheet that named the picture
    // without quotes would not match and would fail at the assertion.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("url\\(\"([^\"]+)\"\\)")).match(sheet);
    ASSERT_TRUE(match.hasMatch()) << sheet.toStdString();
    // The path has to be absolute: a relative one would be looked up from whatever folder is
    // current when the bar is painted.
    EXPECT_EQ(match.captured(1).toStdString(), kit.kit() + "/bin/gfx/orange.png");
    EXPECT_TRUE(std::filesystem::exists(match.captured(1).toStdString()));
    EXPECT_TRUE(sheet.startsWith("background: #ff7f00; background-image: url("))
        << sheet.toStdString();
}

TEST(Window, MenusAndToolBarListTheirEntriesInOrder) {
    GuiKit kit;
    auto window = quietWindow(kit);
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions())
        menus << GuiTest::shownText(menu->text());
    EXPECT_EQ(menus, (QStringList{"File", "Build", "Tools", "Services", "Help"}));
    // Menus are found by object name, not by title, so a change of title shows up only in the list
    // of titles above, and a change of entries only in the list for that menu.
    EXPECT_EQ(actionTexts(child<QMenu>(*window, "menuFile")->actions()),
              (QStringList{"New Project...",
                           "Open Project...",
                           "Import vcproj...",
                           "Save Project...",
                           "|",
                           "Save file",
                           "Close file",
                           "|",
                           "Quit"}));
    EXPECT_EQ(actionTexts(child<QMenu>(*window, "menuBuild")->actions()),
              (QStringList{"Build", "Rebuild all", "Build and Run", "Stop build"}));
    EXPECT_EQ(actionTexts(child<QMenu>(*window, "menuTools")->actions()),
              (QStringList{"Preferences..."}));
    // The entries of the Services menu live under this object name, which does not follow the
    // title.
    EXPECT_EQ(actionTexts(child<QMenu>(*window, "menuInvite_a_friend")->actions()),
              (QStringList{"Update profile database...",
                           "Check for Velora updates",
                           "Invite...",
                           "Send feedback..."}));
    EXPECT_EQ(actionTexts(child<QMenu>(*window, "menuHelp")->actions()),
              (QStringList{"Velora Help...", "About Velora..."}));
    EXPECT_EQ(actionTexts(child<QToolBar>(*window, "toolBar")->actions()),
              (QStringList{"New Project...",
                           "Open Project...",
                           "Save Project...",
                           "|",
                           "Build and Run",
                           "Stop build",
                           "|",
                           "Select phone",
                           "Send to phone",
                           "|",
                           "Velora Help..."}));
    EXPECT_FALSE(child<QToolBar>(*window, "toolBar")->isMovable());
    // The context menus of the project and device trees hang from no menu bar, so the window hands
    // them out through accessors. The root's menu has no Remove, unlike those of folders and
    // files.
    EXPECT_EQ(actionTexts(window->rootMenu().actions()),
              (QStringList{"Add new item...", "Add existing item..."}));
    EXPECT_EQ(actionTexts(window->folderMenu().actions()),
              (QStringList{"Add new item...", "Add existing item...", "Remove"}));
    EXPECT_EQ(actionTexts(window->fileMenu().actions()), (QStringList{"Open", "Remove"}));
    EXPECT_EQ(actionTexts(window->deviceMenu().actions()),
              (QStringList{"View profile...", "Use as target"}));
}

// Help hands the kit's page to the desktop's browser through xdg-open: here a stand-in on PATH
// that writes each argument it was given on a line of its own.
TEST(Window, HelpOpensTheKitsIndexPageWithXdgOpenOrNamesTheFile) {
    // Each row takes away at most one of the two things help needs, the page or the opener, so
    // every failure message has exactly one cause.
    struct Case {
        const char* row;
        bool page;       // the kit holds docs/index.html
        bool xdgOpen;    // PATH holds the stand-in
        const char* box; // after the file's path; "" for no box
    } cases[] = {
        {"opened", true, true, ""},
        {"no page", false, true, "Could not find the documentation file "},
        {"no xdg-open", true, false, "Could not open the documentation file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        GuiKit kit;
        const std::string page = kit.kit() + "/docs/index.html";
        if (c.page)
            kit.dir().write("kit/docs/index.html", "<html></html>");
        else
            std::filesystem::remove(page);
        const std::string record = kit.dir().file("arguments");
        std::string tools = kit.dir().file("tools");
        std::filesystem::create_directories(tools);
        if (c.xdgOpen) {
            // The script writes to a .part file and renames it, so the record appears complete or
            // not at all and the wait below cannot catch it half written. It calls mv by its full
            // path because PATH will hold nothing but the tools folder.
            std::string script = kit.dir().write(
                "tools/xdg-open",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"" + record +
                    ".part\"\n/bin/mv \"" + record + ".part\" \"" + record + "\"\n");
            // A freshly written file is not executable, and without that permission it could not
            // be run as a program.
            std::filesystem::permissions(
                script, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        }
        // PATH is replaced, not extended. Otherwise an xdg-open installed on the machine would be
        // found in the row that is meant to have none.
        GuiTest::ScopedEnv path("PATH", tools.c_str());
        auto window = quietWindow(kit);
        TestSupport::captureStdout(
            [&] { child<QAction>(*window, "actionVelora_Help")->trigger(); });
        if (*c.box == '\0') {
            EXPECT_TRUE(kit.boxes.shown.empty());
            // The opener is a separate process that may still be running when trigger() returns,
            // so the test waits for its record.
            ASSERT_TRUE(GuiTest::spinUntil([&] { return std::filesystem::exists(record); }));
            // One line means one argument: the page's plain path, neither split at spaces nor
            // accompanied by options.
            EXPECT_EQ(TestSupport::readFile(record), page + "\n");
            continue;
        }
        ASSERT_EQ(kit.boxes.shown.size(), 1u);
        EXPECT_EQ(kit.boxes.shown[0].kind, "information");
        EXPECT_EQ(kit.boxes.shown[0].title, "VeloraBuild");
        EXPECT_TRUE(kit.boxes.shown[0].text.startsWith(QString(c.box) + page.c_str()))
            << kit.boxes.shown[0].text.toStdString();
        GuiTest::spinFor(200);
        EXPECT_FALSE(std::filesystem::exists(record));
    }
}

TEST(Window, TheKitShipsAHelpPage) {
    const char* source = std::getenv("VL_SOURCE_DIR");
    // Checked before use, because building a std::string from a null pointer is undefined.
    ASSERT_NE(source, nullptr);
    std::string page = TestSupport::readFile(std::string(source) + "/kit/docs/index.html");
    EXPECT_NE(page.find("<title>"), std::string::npos);
    EXPECT_NE(page.find("New Project"), std::string::npos);
}

TEST(Window, AboutShowsTheRichTextBox) {
    GuiKit kit;
    auto window = quietWindow(kit);
    child<QAction>(*window, "actionAbout_Velora")->trigger();
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].kind, "richText");
    // Only the beginning is compared, up to the opening of the paragraph, so the text that follows
    // can change without touching this test.
    EXPECT_TRUE(kit.boxes.shown[0].text.startsWith(
        "<h1 align=\"center\">Velora<br/>Build Tool</h1><h2 align=\"center\">Beta 3</h2>"
        "<p align=\"center\">"));
}

// Preferences edits the configuration in its dialog and saves it only when the dialog is
// accepted.
TEST(Window, PreferencesSavesTheConfigurationOnlyWhenAccepted) {
    GuiKit kit;
    auto window = quietWindow(kit);
    const std::string file = kit.kit() + "/bin/config.xml";
    // With the file gone, its existence later can only come from a save made by the window.
    std::filesystem::remove(file);

    // The answer function takes the place of showing the dialog: it receives the dialog and
    // returns the result the window will see.
    kit.dialogs.answer = [](QDialog&) { return int(QDialog::Rejected); };
    std::string trace = TestSupport::captureStdout([&] { window->doPreferences(); });
    EXPECT_FALSE(std::filesystem::exists(file)) << "a cancelled dialog writes nothing";
    EXPECT_EQ(trace.find("About to save config"), std::string::npos);

    // Edits the field as a user would and then accepts, so the new value has to travel from the
    // dialog into the configuration and from there to the file.
    kit.dialogs.answer = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("lineDefLibs")->setText("mine.ovo");
        dialog.accept();
        return dialog.result();
    };
    trace = TestSupport::captureStdout([&] { window->doPreferences(); });
    // One entry for the cancelled round and one for the accepted round; the check also guards the
    // index used next.
    ASSERT_EQ(kit.dialogs.shown.size(), 2u);
    EXPECT_EQ(kit.dialogs.shown[1], "ConfigDialog");
    EXPECT_NE(trace.find("About to save config...\nsaved config...\n"), std::string::npos) << trace;
    std::ifstream in(file);
    // The extra parentheses around the first iterator are needed, since without them the line
    // would declare a function instead of reading the file.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("mine.ovo"), std::string::npos) << text;
    // The running window must use the new value too, not only the file that is read at the next
    // start.
    EXPECT_STREQ(window->projectManager().getConfig()->defaultLibraries[0].c_str(), "mine.ovo");
}

TEST(Window, ExecuteShowsTheCommandAndTheToolOutputAndReturnsItsCode) {
    GuiKit kit;
    auto window = quietWindow(kit);
    auto* output = child<Gui::OutputView>(*window, "outputBox");
    // Writes one line to each output stream and ends with a code other than 0 or 1, so that lost
    // error output or a code reduced to success or failure would be noticed.
    std::string tool =
        kit.dir().write("tool.sh", "#!/bin/sh\necho \"out $1\"\necho err >&2\nexit 3\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);

    EXPECT_EQ(window->execute((tool + " one").c_str(), true), 3);
    window->print("Done.\n");
    // The whole text is compared right after the calls, so execute() must have collected both
    // streams, in order, before it returned. Otherwise "Done." would come before the tool's last
    // line.
    EXPECT_EQ(output->toPlainText().toStdString(),
              "Running: " + tool + " one\nout one\nerr\nDone.\n");

    output->clear();
    // A tool that cannot be started yields 2, the system's number for a missing file, and the
    // reason appears in the output box instead of in a message box.
    EXPECT_EQ(window->execute("/no/such/tool", true), 2);
    EXPECT_EQ(output->toPlainText(),
              "Running: /no/such/tool\nError 2 on line 721\n"
              "/no/such/tool: could not be started: No such file or directory\n");

    output->clear();
    Brenn::addSecretArgument("-pass", "pass-phrase-7");
    // The secret is masked only in the command line shown. The tool still gets its real arguments:
    // it prints its first one, "-pass", and ends with 3 as before.
    EXPECT_EQ(window->execute((tool + " -pass pass-phrase-7").c_str(), true), 3);
    EXPECT_TRUE(output->toPlainText().startsWith(
        QString::fromStdString("Running: " + tool + " -pass ********\nout -pass\n")))
        << output->toPlainText().toStdString();
}

// Cancelling the file dialog alone does not lose the project: Quit asks, and No keeps it.
TEST(Window, QuitWithANeverSavedProjectAsksForAFileOnceAndWhenCancelledAsksBeforeLosingIt) {
    // A new kit and window for each answer, so that the counts of dialogs and boxes below belong
    // to a single attempt to quit.
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        GuiKit kit;
        auto window = quietWindow(kit);
        TestSupport::captureStdout(
            [&] { window->projectManager().newProject(kit.dir().path().c_str()); });
        // A new project has no path yet, and this is what makes Quit ask for a file instead of
        // saving silently.
        ASSERT_TRUE(window->getProjectPath().isEmpty());
        // One answer for the single question expected. No file name is queued, so the save dialog
        // counts as cancelled.
        kit.boxes.answers = {yes};
        // Quit is only run outside the event loop when it will not end it.
        int code = -1;
        TestSupport::captureStdout([&] {
            if (yes)
                code = GuiTest::quitFromEventLoop(*window);
            else
                window->doQuit();
        });
        // In the No round nothing assigns code, so it keeps its -1; in the Yes round it is the
        // exit code of the event loop that Quit ended.
        EXPECT_EQ(code, yes ? 0 : -1);
        ASSERT_EQ(kit.files.asked.size(), 1u);
        EXPECT_EQ(kit.files.asked[0].caption, "Save project");
        EXPECT_EQ(kit.files.asked[0].kind, "save");
        ASSERT_EQ(kit.boxes.shown.size(), 1u);
        EXPECT_EQ(kit.boxes.shown[0].kind, "question");
        EXPECT_EQ(kit.boxes.shown[0].text,
                  "The project has never been saved. Quit anyway and lose it?");
        // Even after Yes the project is only given up, not deleted: the window still holds it for
        // as long as the window lives.
        EXPECT_NE(window->projectManager().getProject(), nullptr);
    }
}

TEST(Window, QuitSavesAKnownProjectSilentlyAndWithoutProjectWritesNothing) {
    GuiKit kit;
    std::string path = kit.copyDemo();
    auto window = quietWindow(kit, path);
    // Changed in memory only, so the name in the file shows that Quit saved without asking.
    window->projectManager().getProject()->setName("Renamed");
    TestSupport::captureStdout([&] { EXPECT_EQ(GuiTest::quitFromEventLoop(*window), 0); });
    EXPECT_NE(TestSupport::readFile(path).find("<Project name=\"Renamed\">"), std::string::npos);
    EXPECT_TRUE(kit.files.asked.empty());

    // The second window shares the kit, whose lists of dialogs and boxes are not cleared in
    // between. The empty lists below therefore speak for both quits.
    auto empty = quietWindow(kit);
    TestSupport::captureStdout([&] { EXPECT_EQ(GuiTest::quitFromEventLoop(*empty), 0); });
    EXPECT_TRUE(kit.files.asked.empty());
    EXPECT_TRUE(kit.boxes.shown.empty());
}

TEST(Window, QuitWhoseSaveFailsAsksBeforeLosingTheProject) {
    GuiKit kit;
    auto window = quietWindow(kit);
    TestSupport::captureStdout(
        [&] { window->projectManager().newProject(kit.dir().path().c_str()); });
    // The folder does not exist, so the user's choice of file is accepted but writing to it fails.
    kit.files.next = {QString::fromStdString(kit.dir().path() + "/no/such/folder/P.vlp")};
    kit.boxes.answers = {false};
    // Called outside an event loop, which works here because the answer No means that there is no
    // loop to end.
    TestSupport::captureStdout([&] { window->doQuit(); });
    // Both boxes carry the same title, so their kinds tell them apart: first the warning that
    // saving failed, then the question whether to quit anyway.
    ASSERT_EQ(kit.boxes.titles(), (std::vector<QString>{"Save project", "Save project"}));
    EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
    EXPECT_EQ(kit.boxes.shown[1].kind, "question");
    EXPECT_TRUE(window->isVisible()) << "the window stays to keep working in";
}

// What closing the shown window brought: each modal box or dialog in order, and the event
// loop's exit code (0 when the program quit, kStillOpen when no further box came for half a
// second, kRunaway after ten boxes).
struct Closing {
    std::vector<QString> shown; // "title: text" of each box, the class name of other dialogs
    int code = -1;
};
// The two codes differ from each other, from the 0 of a proper quit and from the initial -1, so a
// failed comparison names the way the loop ended.
constexpr int kStillOpen = 97;
constexpr int kRunaway = 98;

// Closes `window` as its close button does (a close event, then the last-window-closed path)
// and answers every modal widget with `answer` (a box's button), rejecting dialogs.
Closing closeAnswering(Buildtool& window, QMessageBox::StandardButton answer) {
    Closing closing;
    // A modal box runs an event loop inside the call that shows it, and timers keep firing there.
    // This poll can therefore see and answer boxes while the window's close is still waiting on
    // them.
    QTimer poll;
    QElapsedTimer sinceLast;
    sinceLast.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A box already answered may stay up for another poll or two; the property set on it below
        // keeps it from being recorded and answered twice.
        if (modal == nullptr || !modal->isVisible() || modal->property("answered").toBool()) {
            // The clock starts before the loop and starts again at each new box, so the first box
            // and each later one have half a second to appear. exit() ends the nested loops along
            // with the outer one.
            if (sinceLast.hasExpired(500))
                QCoreApplication::exit(kStillOpen);
            return;
        }
        // Reached when an eleventh box turns up, which means that closing keeps asking instead of
        // settling.
        if (closing.shown.size() >= 10) {
            QCoreApplication::exit(kRunaway);
            return;
        }
        sinceLast.restart();
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Anything that is not a message box is recorded by its class name alone, for example
        // "QFileDialog".
        closing.shown.push_back(box != nullptr ? box->windowTitle() + ": " + box->text()
                                               : modal->metaObject()->className());
        // Answered once this poll has returned: what the answer starts may be the next box,
        // and a timer does not fire again while its own call runs.
        modal->setProperty("answered", true);
        // The modal widget is the timer's context, so the call is dropped if the widget is
        // destroyed before it runs.
        QTimer::singleShot(0, modal, [modal, box, answer] {
            if (box == nullptr) {
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            // A box may lack the wanted button, in which case its first one is clicked. Closing
            // with No after a failed save thus clicks the warning's only choice and then No on the
            // question.
            QAbstractButton* button = box->button(answer);
            (button != nullptr ? button : box->buttons().first())->click();
        });
    });
    poll.start(10);
    // Posted, so that the close happens inside exec(). Called directly, its first modal box would
    // open before exec() and hold up everything after this line.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kRunaway); });
    // A last resort after ten seconds, for a case the poll does not settle. Both timers are local
    // and stop when the function returns.
    guard.start(10000);
    TestSupport::captureStdout([&] { closing.code = QCoreApplication::exec(); });
    return closing;
}

// The window as start-up makes it (shown, the last window closing runs Quit), with real boxes
// and dialogs where `real` says.
std::unique_ptr<Buildtool> startedWindow(GuiKit& kit, const std::string& path, bool realFiles) {
    Gui::Seams seams = kit.seams();
    seams.boxes = Gui::realDialogs().boxes;
    if (realFiles)
        seams.files = Gui::realDialogs().files;
    std::unique_ptr<Buildtool> window;
    TestSupport::captureStdout([&] { window = Gui::openMainWindow(path.c_str(), seams); });
    return window;
}

// A save that fails asks once whether to lose the changes; No keeps the window open, Yes
// ends the program.
TEST(Window, ClosingTheWindowWhoseSaveFailsKeepsItOpenOnceThenQuitsOnYes) {
    GuiKit kit;
    std::string path = kit.copyDemo("one");
    auto window = startedWindow(kit, path, false);
    // A file where the project's folder was: the project cannot be written, even by root.
    std::filesystem::rename(kit.dir().file("one"), kit.dir().file("moved"));
    // The saved path now runs through a plain file as if it were a folder, which no permission can
    // make work.
    kit.dir().write("one", "a file");
    Closing closing = closeAnswering(*window, QMessageBox::No);
    EXPECT_EQ(closing.code, kStillOpen);
    const QString failed = QString::fromStdString("The project could not be saved to " + path);
    // Two boxes and no more: the warning and one question. A close that ran Quit twice would show
    // four.
    ASSERT_EQ(closing.shown.size(), 2u) << closing.shown.size();
    EXPECT_EQ(closing.shown[0], "Save project: " + failed + ".");
    EXPECT_EQ(closing.shown[1],
              "Save project: " + failed +
                  ". Quit anyway and lose the changes since the last save?");
    EXPECT_TRUE(window->isVisible());

    // The same window is closed again while saving still fails, which shows that No left it in
    // working order and that Yes then ends the loop with 0.
    closing = closeAnswering(*window, QMessageBox::Yes);
    EXPECT_EQ(closing.code, 0);
    EXPECT_EQ(closing.shown.size(), 2u);
}

// An imported project has no file yet: cancelling its save dialog keeps the window open.
TEST(Window, ClosingWithAnImportedProjectWhoseSaveIsCancelledKeepsTheWindowOpenOnce) {
    GuiKit kit;
    // The smallest project to import: an element with a version and a name, and no files or
    // configurations.
    std::string vcproj = kit.dir().write("vc/Game.vcproj",
                                         "<VisualStudioProject Version=\"8.00\" Name=\"Game\"/>\n");
    // Real file dialogs are needed here, because closeAnswering() cancels the save by rejecting
    // the dialog on screen.
    auto window = startedWindow(kit, "", true);
    TestSupport::captureStdout([&] { window->importProjectFile(vcproj.c_str()); });
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    // The No applies only to the message box; the file dialog before it is rejected whatever the
    // answer is.
    Closing closing = closeAnswering(*window, QMessageBox::No);
    EXPECT_EQ(closing.code, kStillOpen);
    ASSERT_EQ(closing.shown.size(), 2u) << closing.shown.size();
    EXPECT_EQ(closing.shown[0], "QFileDialog");
    EXPECT_EQ(closing.shown[1],
              "Save project: The project has never been saved. Quit anyway and lose it?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->projectManager().getProject(), nullptr);
}

// Writes a configuration holding this one setting. It must be called before the window is made, as
// the window reads the file when it starts.
void writeConfig(GuiKit& kit, bool autoUpdates) {
    kit.dir().write(
        "kit/bin/config.xml",
        std::string("<Config version=\"1\">\n\t<Property name=\"autoUpdates\" value=\"") +
            (autoUpdates ? "true" : "false") + "\"/>\n</Config>");
}

// A config.xml with an XML error holds the user's settings, which the window does not have:
// it says so at start. A missing one is no news.
TEST(Window, AConfigurationThatCannotBeReadIsNamedAtStart) {
    GuiKit kit;
    // The text breaks off inside an attribute value on its third line, which is why the message is
    // expected to begin with the file's path followed by ":3: ".
    const std::string cut = "<Config version=\"1\">\n"
                            "\t<Property name=\"autoUpdates\" value=\"false\"/>\n"
                            "\t<Property name=\"IncludeDirectories\" value=\"/mi";
    std::string path = kit.dir().write("kit/bin/config.xml", cut);
    auto window = quietWindow(kit);
    // First: the defaults it runs on check for updates, and say so when they cannot.
    ASSERT_FALSE(kit.boxes.shown.empty());
    EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
    EXPECT_EQ(kit.boxes.shown[0].title, "Configuration");
    EXPECT_TRUE(kit.boxes.shown[0].text.startsWith(QString::fromStdString(path + ":3: ")))
        << kit.boxes.shown[0].text.toStdString();
    EXPECT_TRUE(kit.boxes.shown[0].text.endsWith(
        "\n\nThe configuration could not be read, so the window runs on the default settings, "
        "and Preferences will not save over the file. Mend or remove it."))
        << kit.boxes.shown[0].text.toStdString();
    // The damaged file must stay byte for byte as it was, so that the user can still rescue the
    // settings in it.
    EXPECT_EQ(TestSupport::readFile(path), cut);

    std::filesystem::remove(path);
    // The kit gathers the boxes of every window made with it, so the first window's warning has to
    // go before the second is judged.
    kit.boxes.shown.clear();
    auto plain = quietWindow(kit);
    // Only the title is checked, not that the list is empty: without a file the defaults apply,
    // and their update check may show a box of its own.
    for (const GuiTest::ShownBox& box : kit.boxes.shown)
        EXPECT_NE(box.title, "Configuration");
}

// A complete answer with a body of one byte, "0", to match the announced length of 1. The empty
// line before it ends the headers.
const char kNothingNewer[] = "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n0";

TEST(Window, WithAutomaticUpdatesOffStartUpAsksNoServerButFillsTheProfileTree) {
    GuiKit kit;
    writeConfig(kit, false);
    // The server would answer if it were asked, so connected() staying false shows that no request
    // was made, not that one failed.
    NetTest::ScriptedServer server(kNothingNewer);
    setenv("VELORA_SERVICE_HOST", server.hostAndPort().c_str(), 1);
    std::unique_ptr<Buildtool> window;
    std::string printed = TestSupport::captureStdout([&] { window = kit.window(); });
    EXPECT_FALSE(server.connected());
    EXPECT_NE(printed.find("Buildtool::buildProfileTree()\n"), std::string::npos);
    EXPECT_TRUE(kit.boxes.shown.empty());
}

TEST(Window, WithAutomaticUpdatesOnStartUpAsksForANewerDatabaseSilently) {
    GuiKit kit;
    writeConfig(kit, true);
    // The profile question, then the release question, each answered "nothing newer".
    kit.dir().write("kit/bin/version.dat", "5\n");
    // The profile question is answered "0". The release page says 5, the same number as in
    // version.dat, so neither check has anything to report.
    kit.dir().write("site/currentProfile/index.php", "0");
    kit.dir().write("site/latest/index.html", "5");
    NetTest::PythonHttpServer server(kit.dir().file("site"), kit.dir().file("server.log"));
    ASSERT_NE(server.port(), 0);
    setenv("VELORA_SERVICE_HOST", server.hostAndPort().c_str(), 1);
    std::unique_ptr<Buildtool> window;
    TestSupport::captureStdout([&] {
        window = kit.window();
        // The checks run beside the window, so the log is complete and the list of boxes final
        // only once they have ended.
        EXPECT_TRUE(GuiTest::waitForUpdateChecks(*window));
    });
    std::string log = TestSupport::readFile(kit.dir().file("server.log"));
    EXPECT_NE(log.find("\"GET /currentProfile/index.php?version="), std::string::npos) << log;
    EXPECT_TRUE(kit.boxes.shown.empty()) << "nothing newer is no news when silent";
}

TEST(Window, UpdateProfileDatabaseAsksAloudClearsTheTargetAndRebuildsTheTree) {
    GuiKit kit;
    std::string path = kit.copyDemo();
    // Overwrites the copied demo project, which lies at this path, with one that names a target
    // vendor and device, so that opening it selects a target.
    kit.dir().write("Demo/Demo.vlp",
                    "<Project name=\"Demo\"><Configuration>"
                    "<Property name=\"targetVendor\" value=\"Halcyon\"/>"
                    "<Property name=\"targetDevice\" value=\"Aria\"/>"
                    "</Configuration></Project>");
    NetTest::ScriptedServer server(kNothingNewer);
    setenv("VELORA_SERVICE_HOST", server.hostAndPort().c_str(), 1);
    auto window = quietWindow(kit, path);
    // The target has to be set at this point, or its being null after the update would prove
    // nothing.
    ASSERT_NE(window->getTargetDevice(), nullptr);
    std::string printed = TestSupport::captureStdout([&] {
        child<QAction>(*window, "actionUpdate_profile_database")->trigger();
        EXPECT_TRUE(GuiTest::waitForUpdateChecks(*window));
    });
    EXPECT_EQ(window->getTargetDevice(), nullptr);
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].kind, "information");
    EXPECT_EQ(kit.boxes.shown[0].title, "VeloraBuild");
    // A check the user asked for reports even that there is nothing new, whereas the automatic one
    // at start-up stays silent on the same answer.
    EXPECT_EQ(kit.boxes.shown[0].text,
              "Nothing to update - you are using the latest profile database");
    EXPECT_NE(printed.find("Buildtool::buildProfileTree()\n"), std::string::npos);
}

} // namespace
