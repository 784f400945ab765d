// The project tree, the settings panel and the project file commands, through the window's real
// widgets, with project files in temporary folders.
#include "GuiTestSupport.h"
#include "OutputView.h"

#include "ChildProcess.h"

#include "util/Paths.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using GuiTest::child;
using GuiTest::GuiKit;
using TestSupport::captureStdout;
using TestSupport::readFile;

// The order is part of the data: a name's position picks its colour, both when the pictures are
// written and when a shown icon is traced back. With steps of 35 the ten names get hues 0 to 315.
// Hues must stay below 360, so the scheme has room for one more name (350) and not for two (385).
const char* const kIconFiles[] = {"ikon16x16",
                                  "c",
                                  "s",
                                  "cpp",
                                  "h",
                                  "folder_open",
                                  "folder_closed",
                                  "pacman",
                                  "phone",
                                  "phoneTarget"};

// Each of the window's icons in a colour of its own, so a tree item's icon tells which file it
// was loaded from.
QColor colourOf(int index) { return QColor::fromHsv(index * 35, 255, 255); }

// Call this before the window is created, as the tree test does, so that the pictures are there
// when the window looks for them. Each picture is one flat colour, so the single pixel that
// iconName reads stands for the whole image.
void writeIcons(GuiKit& kit) {
    fs::create_directories(kit.kit() + "/bin/gfx");
    int index = 0;
    for (const char* name : kIconFiles) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(colourOf(index++));
        // PNG keeps colours exactly. iconName compares RGB values for equality, so a format that
        // changes pixels slightly would break the match.
        image.save(QString::fromStdString(kit.kit() + "/bin/gfx/" + name + ".png"));
    }
}

// The icon file an item shows ("" for none).
std::string iconName(const QIcon& icon) {
    // No icon and an unknown icon give different answers: "" here, "?" at the end. A test
    // expecting no icon therefore still fails when some other picture is shown.
    if (icon.isNull())
        return "";
    // The pixel is taken from the middle of the 16x16 picture, away from the edges, and compared
    // with the colours computed again from each index. For example, pure red is hue 0, thus index
    // 0 and "ikon16x16".
    QColor shown = icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    for (int i = 0; i < int(std::size(kIconFiles)); ++i)
        if (colourOf(i).rgb() == shown.rgb())
            return kIconFiles[i];
    return "?";
}

// Gives std::string so that EXPECT_EQ compares contents and prints them when it fails.
std::string text(const VLUtil::String& value) { return value.c_str(); }

// The smallest project the import takes: version 8.00, a name and one source. Its tests don't
// create main.c, which shows that a source missing on the disk doesn't stop an import.
const char kVcprojText[] = "<VisualStudioProject Version=\"8.00\" Name=\"Game\"><Files>\n"
                           "<File RelativePath=\".\\src\\main.c\"/>\n"
                           "</Files></VisualStudioProject>\n";

// A project with every setting given and files of each kind.
std::string writeFullProject(GuiKit& kit, const std::string& configType = "app") {
    // Writes just the .vlp file and returns its path; the sources it names are not created.
    // Switches are spelled both "true" and "1" so that reading must accept the two forms. The
    // output path is given for the "app" type as well, which lets a test see that its field is
    // disabled by the type and not by a missing value. Pass "lib" for the library variant of the
    // same project.
    return kit.dir().write(
        "full/Full.vlp",
        "<Project name=\"Full\">\n\t<Configuration>\n"
        "\t\t<Property name=\"configType\" value=\"" +
            configType +
            "\"/>\n"
            "\t\t<Property name=\"additionalIncludeDirectories\" value=\"inc1;inc2\"/>\n"
            "\t\t<Property name=\"additionalLibraryDirectories\" value=\"libdir\"/>\n"
            "\t\t<Property name=\"additionalDependencies\" value=\"m.lib\"/>\n"
            "\t\t<Property name=\"extraCmd\" value=\"-O2\"/>\n"
            "\t\t<Property name=\"extraResourcer\" value=\"-r\"/>\n"
            "\t\t<Property name=\"extraLinker\" value=\"-l\"/>\n"
            "\t\t<Property name=\"ignoreDefaultIncludeDirectories\" value=\"true\"/>\n"
            "\t\t<Property name=\"ignoreDefaultLibraryDirectories\" value=\"1\"/>\n"
            "\t\t<Property name=\"ignoreDefaultLibraries\" value=\"false\"/>\n"
            "\t\t<Property name=\"Wall\" value=\"true\"/>\n"
            "\t\t<Property name=\"Werror\" value=\"false\"/>\n"
            "\t\t<Property name=\"Wextra\" value=\"1\"/>\n"
            "\t\t<Property name=\"outputPath\" value=\"out/lib.a\"/>\n"
            "\t\t<Property name=\"deadCodeElim\" value=\"true\"/>\n"
            "\t\t<Property name=\"screenWidth\" value=\"176\"/>\n"
            "\t\t<Property name=\"screenHeight\" value=\"208\"/>\n"
            "\t\t<Property name=\"targetVendor\" value=\"Halcyon\"/>\n"
            "\t\t<Property name=\"targetDevice\" value=\"Aria\"/>\n"
            "\t</Configuration>\n\t<Criteria>\n\t</Criteria>\n"
            "\t<Folder name=\"src\">\n"
            "\t\t<File path=\".\\src\\main.c\"/>\n"
            "\t\t<File path=\".\\src\\A.CPP\"/>\n"
            "\t\t<Folder name=\"more\">\n"
            "\t\t\t<File path=\".\\src\\more\\b.cc\"/>\n"
            "\t\t\t<File path=\".\\src\\more\\c.cxx\"/>\n"
            "\t\t</Folder>\n"
            "\t</Folder>\n"
            "\t<File path=\".\\start.s\"/>\n"
            "\t<File path=\".\\api.h\"/>\n"
            "\t<File path=\".\\res.lst\"/>\n"
            "\t<File path=\".\\notes.txt\"/>\n"
            "</Project>\n");
}

// Tests share two things through this fixture. The kit holds the temporary folder, the scripted
// answers for dialogs (files.next, boxes.answers) and the record of what was asked or shown. The
// string holds the console output of the latest captured call. Windows are locals of the tests, so
// they are destroyed before the kit they were made from.
class ProjectPanel : public testing::Test {
protected:
    // The window is built inside the capture, so what it prints while loading the project lands in
    // `printed`. The next open or quietly call replaces that text; check it before making another.
    // An empty path starts the window without a project.
    std::unique_ptr<Buildtool> open(const std::string& path) {
        std::unique_ptr<Buildtool> made;
        printed = captureStdout([&] { made = kit.window(path); });
        return made;
    }
    // Runs `body` with its console output kept in `printed`.
    void quietly(const std::function<void()>& body) { printed = captureStdout(body); }

    // Null when the tree is empty, since topLevelItem returns null for an index out of range.
    // Tests that expect an empty tree check its item count instead.
    QTreeWidgetItem* topItem(Buildtool& window) {
        return child<QTreeWidget>(window, "projectTree")->topLevelItem(0);
    }
    QTreeWidgetItem* find(Buildtool& window, const QString& name) {
        // MatchExactly compares letter case too, which the import test needs to tell "Main.c" from
        // "main.c". MatchRecursive reaches items inside folders, also collapsed ones. If a name
        // occurs more than once the first match is returned. Tests that add or remove items call
        // this again afterwards instead of keeping the old pointer.
        QList<QTreeWidgetItem*> found =
            child<QTreeWidget>(window, "projectTree")
                ->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The commands under test act on the tree's selection, so this has to come before them. The
    // old selection is cleared first; a null item therefore leaves nothing selected, a state the
    // context menu test uses.
    void select(Buildtool& window, QTreeWidgetItem* item) {
        auto* tree = child<QTreeWidget>(window, "projectTree");
        tree->clearSelection();
        if (item != nullptr)
            item->setSelected(true);
    }
    // Reads the model and not the widget, so a test can tell whether an edit really reached the
    // project. A project must be open, because the pointer is used without a check.
    std::string property(Buildtool& window, const char* name) {
        return text(window.projectManager().getProject()->getProperty(name));
    }

    // Declared before `printed` and alive for the whole test: each window opened through the
    // fixture uses this kit's folder and its scripted dialogs.
    GuiKit kit;
    std::string printed;
};

TEST_F(ProjectPanel, TreeShowsFoldersAndFilesWithIconsByExtensionAndTheirModelItems) {
    // The pictures have to exist before open(), which builds the window and its tree in one go.
    writeIcons(kit);
    auto window = open(writeFullProject(kit));
    auto* tree = child<QTreeWidget>(*window, "projectTree");
    EXPECT_EQ(tree->headerItem()->text(0), "Full");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Full");
    EXPECT_TRUE(top->isExpanded());
    // The top item alone is editable: editing it renames the project. The loop below checks that
    // the folders and files are not.
    EXPECT_TRUE(top->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(iconName(top->icon(0)), "ikon16x16");
    Brenn::Folder* root = window->projectManager().getProject()->getRoot();
    // Each tree item carries the address of its model object as an integer under UserRole. This
    // link is how a tree item leads to the folder or file it stands for, so an item must not
    // outlive its model object.
    EXPECT_EQ(top->data(0, Qt::UserRole).value<quintptr>(), reinterpret_cast<quintptr>(root));

    struct Case {
        const char* name;
        const char* icon;
    };
    // The cases cover what the choice of icon depends on: "A.CPP" shows that the extension is
    // matched in any letter case, ".cc" and ".cxx" share the icon of ".cpp", and "notes.txt" has
    // an extension without an icon. Folders get the closed icon, also when nested.
    const Case cases[] = {{"src", "folder_closed"},
                          {"main.c", "c"},
                          {"A.CPP", "cpp"},
                          {"more", "folder_closed"},
                          {"b.cc", "cpp"},
                          {"c.cxx", "cpp"},
                          {"start.s", "s"},
                          {"api.h", "h"},
                          {"res.lst", "pacman"},
                          {"notes.txt", ""}};
    for (const Case& c : cases) {
        QTreeWidgetItem* item = find(*window, c.name);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(iconName(item->icon(0)), c.icon) << c.name;
        EXPECT_FALSE(item->flags() & Qt::ItemIsEditable) << c.name;
        // Turns the stored integer back into a pointer. This is valid here because the project is
        // still open and owns the object; comparing the names shows that the address belongs to
        // this item and not to a neighbour.
        auto* model =
            reinterpret_cast<Brenn::ProjectItem*>(item->data(0, Qt::UserRole).value<quintptr>());
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_EQ(text(model->getName()), c.name);
    }
    // Order and nesting as in the file.
    ASSERT_EQ(top->childCount(), 5);
    EXPECT_EQ(top->child(0)->text(0), "src");
    EXPECT_EQ(top->child(0)->child(2)->text(0), "more");
    EXPECT_EQ(top->child(0)->child(2)->child(1)->text(0), "c.cxx");
    EXPECT_EQ(top->child(4)->text(0), "notes.txt");
    // `printed` still holds the output of open(), as nothing has been captured since.
    EXPECT_NE(printed.find("set folder closed icon!\n"), std::string::npos);
}

TEST_F(ProjectPanel, OpeningShowsEverySettingAndTheTargetDevice) {
    auto window = open(writeFullProject(kit));
    EXPECT_NE(printed.find("ooh, changed settings!\n"), std::string::npos);
    EXPECT_TRUE(child<QRadioButton>(*window, "appRadio")->isChecked());
    // The file does give an output path, yet an application has no use for the field, so it and
    // its label are disabled. The library test below checks the opposite state with the same
    // value.
    EXPECT_FALSE(child<QLineEdit>(*window, "lineOutputPath")->isEnabled());
    EXPECT_FALSE(child<QLabel>(*window, "outputPathLabel")->isEnabled());
    EXPECT_TRUE(child<QAction>(*window, "actionRun")->isEnabled());
    struct Check {
        const char* name;
        bool checked;
    };
    // checkWextra and checkIgnoreLibDirs come from the value "1", the other ticked boxes from
    // "true". Both spellings must tick a box.
    for (const Check& c : {Check{"checkWall", true},
                           Check{"checkWerror", false},
                           Check{"checkWextra", true},
                           Check{"checkDeadCode", true},
                           Check{"checkIgnoreInclude", true},
                           Check{"checkIgnoreLibDirs", true},
                           Check{"checkIgnoreLibs", false}})
        EXPECT_EQ(child<QCheckBox>(*window, c.name)->isChecked(), c.checked) << c.name;
    struct Line {
        const char* name;
        const char* text;
    };
    for (const Line& l : {Line{"lineAddInclude", "inc1;inc2"},
                          Line{"lineAddLib", "libdir"},
                          Line{"lineLibs", "m.lib"},
                          Line{"lineGcc", "-O2"},
                          Line{"lineResourcer", "-r"},
                          Line{"lineLinker", "-l"},
                          Line{"lineScreenWidth", "176"},
                          Line{"lineScreenHeight", "208"}})
        EXPECT_EQ(child<QLineEdit>(*window, l.name)->text(), l.text) << l.name;
    for (const char* name : {"gccGroup",
                             "miscGroup",
                             "buildTypeGroup",
                             "addCriterionButton",
                             "deleteCriterionButton",
                             "lineScreenHeight",
                             "lineScreenWidth"})
        EXPECT_TRUE(child<QWidget>(*window, name)->isEnabled()) << name;
    for (const char* name : {"actionSave", "actionRun", "actionSend_to_phone", "actionBuild"})
        EXPECT_TRUE(child<QAction>(*window, name)->isEnabled()) << name;
    // Having a project open is not enough for these two actions, unlike the four project actions
    // above.
    EXPECT_FALSE(child<QAction>(*window, "actionSave_file")->isEnabled());
    EXPECT_FALSE(child<QAction>(*window, "actionClose_file")->isEnabled());
    // The device is looked up by the vendor and device names in the project, Halcyon and Aria. A
    // null pointer would mean that the lookup in the database failed.
    ASSERT_NE(window->getTargetDevice(), nullptr);
    EXPECT_EQ(text(window->getTargetDevice()->getName()), "Aria");
    EXPECT_EQ(text(window->getProjectPath()), kit.dir().file("full/Full.vlp"));
    EXPECT_EQ(text(window->getProjectDirectory()), kit.dir().file("full/"));
    // Opening a project must not change the process's current folder. It stays the kit's bin
    // folder although the project lies elsewhere.
    EXPECT_EQ(fs::current_path().string(), kit.kit() + "/bin");
}

TEST_F(ProjectPanel, TheCriteriaListShowsEachCriterionWithItsIndex) {
    auto window = open(kit.copyDemo());
    auto* list = child<QListWidget>(*window, "criteriaList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "ScreenSize/X,pixels > 175");
    // The row carries the criterion's index as data, so code that handles a selected row need not
    // parse the text shown.
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(list->item(1)->text(), "Forbidden feature: Bug/No alpha blending");
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 1);
    // This check has to come before the next quietly call, which replaces the captured text.
    EXPECT_NE(printed.find("adding criterion: 'ScreenSize/X,pixels > 175'\n"), std::string::npos);
    // A project naming a device the database does not hold has no target.
    kit.dir().write("other/O.vlp",
                    "<Project name=\"O\"><Configuration>"
                    "<Property name=\"targetVendor\" value=\"Halcyon\"/>"
                    "<Property name=\"targetDevice\" value=\"Gone\"/>"
                    "</Configuration></Project>");
    // The second project has no criteria, so an empty list also shows that the rows of the first
    // one were removed and not merely added to.
    quietly([&] { window->openProjectFile(kit.dir().file("other/O.vlp").c_str()); });
    EXPECT_EQ(window->getTargetDevice(), nullptr);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(ProjectPanel, ALibraryProjectChecksLibraryAndTurnsOffRunAndDeadCode) {
    // The same file as in the application test apart from configType, so the differences in what
    // is enabled come from the type alone.
    auto window = open(writeFullProject(kit, "lib"));
    EXPECT_TRUE(child<QRadioButton>(*window, "libRadio")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(*window, "appRadio")->isChecked());
    EXPECT_EQ(child<QLineEdit>(*window, "lineOutputPath")->text(), "out/lib.a");
    EXPECT_TRUE(child<QLineEdit>(*window, "lineOutputPath")->isEnabled());
    EXPECT_FALSE(child<QAction>(*window, "actionRun")->isEnabled());
    // Dead code removal and running apply to applications; building stays possible for both types.
    EXPECT_FALSE(child<QCheckBox>(*window, "checkDeadCode")->isEnabled());
    EXPECT_TRUE(child<QAction>(*window, "actionBuild")->isEnabled());
}

TEST_F(ProjectPanel, EveryControlWritesItsPropertyAndTheSaveKeepsIt) {
    std::string path = writeFullProject(kit);
    auto window = open(path);
    struct Check {
        const char* name;
        const char* property;
        bool printsProject;
    };
    // The last column records which switches print the whole project after a change. Five do and
    // the two about libraries don't; the test holds both behaviours, so adding or dropping that
    // output for a switch makes it fail.
    const Check checks[] = {{"checkWerror", "Werror", true},
                            {"checkWall", "Wall", true},
                            {"checkWextra", "Wextra", true},
                            {"checkDeadCode", "deadCodeElim", true},
                            {"checkIgnoreInclude", "ignoreDefaultIncludeDirectories", true},
                            {"checkIgnoreLibDirs", "ignoreDefaultLibraryDirectories", false},
                            {"checkIgnoreLibs", "ignoreDefaultLibraries", false}};
    for (const Check& c : checks) {
        auto* box = child<QCheckBox>(*window, c.name);
        // Two clicks store both values and bring the box back to the state read from the file.
        // Werror, for example, goes from false to true and back to false; the single click after
        // this loop then leaves it at true for the save.
        for (int round = 0; round < 2; ++round) {
            quietly([&] { box->click(); });
            EXPECT_EQ(property(*window, c.property), box->isChecked() ? "true" : "false") << c.name;
            // The output is captured anew for each click, so a dump printed by the click before
            // cannot satisfy this check.
            EXPECT_EQ(printed.find("Project:\n") != std::string::npos, c.printsProject) << c.name;
        }
    }
    // Leave each switch the other way round from the file, then save and read the file back.
    for (const Check& c : checks)
        quietly([&] { child<QCheckBox>(*window, c.name)->click(); });

    struct Line {
        const char* name;
        const char* property;
    };
    const Line lines[] = {{"lineAddInclude", "additionalIncludeDirectories"},
                          {"lineAddLib", "additionalLibraryDirectories"},
                          {"lineLibs", "additionalDependencies"},
                          {"lineGcc", "extraCmd"},
                          {"lineResourcer", "extraResourcer"},
                          {"lineLinker", "extraLinker"}};
    for (const Line& l : lines) {
        // Each field gets a text containing its own property's name, such as "new extraCmd". Two
        // fields wired to each other's property would be noticed, both here and in the saved file.
        QString typed = QString("new ") + l.property;
        quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, l.name), typed); });
        EXPECT_EQ(property(*window, l.property), typed.toStdString()) << l.name;
        EXPECT_NE(printed.find("Project:\n"), std::string::npos) << l.name;
    }

    auto* lib = child<QRadioButton>(*window, "libRadio");
    // The type is switched before the output path is typed, because the field is disabled while
    // the project is an application.
    quietly([&] { lib->click(); });
    EXPECT_EQ(property(*window, "configType"), "lib");
    EXPECT_TRUE(child<QLineEdit>(*window, "lineOutputPath")->isEnabled());
    EXPECT_TRUE(child<QLabel>(*window, "outputPathLabel")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(*window, "checkDeadCode")->isEnabled());
    EXPECT_FALSE(child<QAction>(*window, "actionRun")->isEnabled());
    quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineOutputPath"), "bin/x.lib"); });
    EXPECT_EQ(property(*window, "outputPath"), "bin/x.lib");

    // The file is read back right after this save. The later switch to "app" is checked in the
    // model and widgets only, so the order keeps "lib" in the saved text.
    quietly([&] { child<QAction>(*window, "actionSave")->trigger(); });
    EXPECT_NE(printed.find("The project   saved to " + path + "\n"), std::string::npos);
    std::string saved = readFile(path);
    for (const Check& c : checks) {
        // The expected value comes from the box's present state, which is the reverse of the
        // file's original one. A save that wrote the old values back would fail here.
        std::string expected = std::string("<Property name=\"") + c.property + "\" value=\"" +
                               (child<QCheckBox>(*window, c.name)->isChecked() ? "true" : "false") +
                               "\"/>";
        EXPECT_NE(saved.find(expected), std::string::npos) << expected;
    }
    for (const Line& l : lines)
        EXPECT_NE(saved.find(std::string("name=\"") + l.property + "\" value=\"new " + l.property),
                  std::string::npos)
            << l.property;
    EXPECT_NE(saved.find("name=\"configType\" value=\"lib\""), std::string::npos);
    EXPECT_NE(saved.find("name=\"outputPath\" value=\"bin/x.lib\""), std::string::npos);

    auto* app = child<QRadioButton>(*window, "appRadio");
    quietly([&] { app->click(); });
    EXPECT_EQ(property(*window, "configType"), "app");
    EXPECT_FALSE(child<QLineEdit>(*window, "lineOutputPath")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(*window, "checkDeadCode")->isEnabled());
    EXPECT_TRUE(child<QAction>(*window, "actionRun")->isEnabled());
}

TEST_F(ProjectPanel, ScreenSizesOutsideTheLimitsAreWarnedAboutAndReplaced) {
    auto window = open(kit.copyDemo());
    struct Case {
        const char* field;
        const char* typed;
        const char* stored;
        bool warned;
    };
    // The limits are inclusive: 128 and 1024 are kept, 127 and 1025 are replaced. The replacement
    // is 240 for the width and 320 for the height. Only plain digits count: "+300" and "300px" are
    // refused although they hold a number within range, while "0300" is accepted and stored
    // without its leading zero. The last long value exceeds 64 bits, so parsing must survive
    // overflow.
    const Case cases[] = {{"lineScreenWidth", "100", "240", true},
                          {"lineScreenWidth", "1024", "1024", false},
                          {"lineScreenWidth", "1025", "240", true},
                          {"lineScreenWidth", "128", "128", false},
                          {"lineScreenWidth", "abc", "240", true},
                          {"lineScreenHeight", "abc", "320", true},
                          {"lineScreenHeight", "127", "320", true},
                          {"lineScreenHeight", "1024", "1024", false},
                          {"lineScreenHeight", "1025", "320", true},
                          // Past 2^32 they wrapped into the range: 200 and 240.
                          {"lineScreenWidth", "4294967496", "240", true},
                          {"lineScreenHeight", "4294967536", "320", true},
                          {"lineScreenWidth", "99999999999999999999999", "240", true},
                          {"lineScreenWidth", "300px", "240", true},
                          {"lineScreenWidth", "+300", "240", true},
                          {"lineScreenHeight", "-300", "320", true},
                          {"lineScreenWidth", "0300", "300", false}};
    for (const Case& c : cases) {
        // Cleared for each case, so that the count below is of this case's boxes alone.
        kit.boxes.shown.clear();
        bool width = std::string(c.field) == "lineScreenWidth";
        auto* line = child<QLineEdit>(*window, c.field);
        quietly([&] { GuiTest::typeInto(line, c.typed); });
        EXPECT_EQ(property(*window, width ? "screenWidth" : "screenHeight"), c.stored) << c.typed;
        // The field has to show what was stored. After typing "1025" it reads "240", so the user
        // never sees a value the project doesn't hold.
        EXPECT_EQ(line->text(), c.stored) << c.typed;
        EXPECT_NE(printed.find(width ? "widthChanged\n" : "heightChanged\n"), std::string::npos);
        // This has to be an ASSERT: the checks below index the first box and must not run when
        // there is none.
        ASSERT_EQ(kit.boxes.shown.size(), c.warned ? 1u : 0u) << c.field << " " << c.typed;
        if (!c.warned)
            continue;
        EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
        EXPECT_EQ(kit.boxes.shown[0].title,
                  width ? "Incorrect screen width" : "Incorrect screen height");
        EXPECT_EQ(kit.boxes.shown[0].text,
                  width ? "The screen width is outside of allowed limits (128x128 - 1024x1024) - "
                          "the emulator will default to 240"
                        : "The screen height is outside of allowed limits (128x128 - 1024x1024) "
                          "- the emulator will default to 320");
    }
}

TEST_F(ProjectPanel, NewProjectWritesTheFileAtOnceAndLeavesTheCurrentFolderAlone) {
    auto window = open("");
    fs::create_directories(kit.dir().file("made"));
    // `next` is the scripted answer of the file dialog and is used up by the dialog that takes it.
    // A dialog that finds no answer counts as cancelled, which the end of this test relies on.
    kit.files.next = {QString::fromStdString(kit.dir().file("made/Fresh.vlp"))};
    quietly([&] { child<QAction>(*window, "actionNew_Project")->trigger(); });
    ASSERT_EQ(kit.files.asked.size(), 1u);
    EXPECT_EQ(kit.files.asked[0].kind, "save");
    EXPECT_EQ(kit.files.asked[0].caption, "Save project");
    EXPECT_EQ(kit.files.asked[0].filter, "Velora projects (*.vlp)");
    // No project folder yet: the dialog starts in the home folder, not where the process is.
    EXPECT_EQ(kit.files.asked[0].directory, QDir::homePath());
    // The kit notes the process's current folder at the moment the dialog is asked for, so a
    // temporary change of folder around the dialog would be seen too.
    EXPECT_EQ(kit.files.asked[0].current.toStdString(), kit.kit() + "/bin");

    std::string saved = readFile(kit.dir().file("made/Fresh.vlp"));
    // rfind with position 0 is a test for "starts with": it can match at the very beginning or not
    // at all. The project's name, Fresh, is the chosen file's name without its extension.
    EXPECT_EQ(saved.rfind("<Project name=\"Fresh\">", 0), 0u) << saved;
    EXPECT_NE(saved.find("name=\"configType\" value=\"app\""), std::string::npos);
    EXPECT_EQ(text(window->getProjectPath()), kit.dir().file("made/Fresh.vlp"));
    // The folder is kept with its trailing slash, so a relative path can be appended to it
    // directly.
    EXPECT_EQ(text(window->getProjectDirectory()), kit.dir().file("made/"));
    EXPECT_EQ(text(window->getLastDirectory()), kit.dir().file("made/"));
    EXPECT_EQ(fs::current_path().string(), kit.kit() + "/bin");
    EXPECT_EQ(topItem(*window)->text(0), "Fresh");
    EXPECT_TRUE(child<QWidget>(*window, "miscGroup")->isEnabled());
    EXPECT_TRUE(child<QAction>(*window, "actionSave")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), "240");

    // The next dialog starts in the project's folder; a name without extension gets ".vlp".
    fs::current_path(kit.dir().path());
    // The current folder was moved just before, so a dialog folder that followed the process would
    // now differ from the expected one.
    kit.files.next = {QString::fromStdString(kit.dir().file("made/Second"))};
    quietly([&] { child<QAction>(*window, "actionNew_Project")->trigger(); });
    // cleanPath removes the trailing slash and the like, so the folders are compared and not their
    // spelling.
    EXPECT_EQ(QDir::cleanPath(kit.files.asked[1].directory).toStdString(), kit.dir().file("made"));
    EXPECT_TRUE(fs::exists(kit.dir().file("made/Second.vlp")));
    EXPECT_EQ(text(window->getProjectPath()), kit.dir().file("made/Second.vlp"));

    // Cancelling changes nothing.
    quietly([&] { child<QAction>(*window, "actionNew_Project")->trigger(); });
    EXPECT_EQ(text(window->getProjectPath()), kit.dir().file("made/Second.vlp"));
    EXPECT_EQ(topItem(*window)->text(0), "Second");
}

TEST_F(ProjectPanel, OpenAndSaveRoundTripThroughTheDialogs) {
    std::string first = kit.copyDemo("one");
    // Both copies have the same name and contents and differ in folder only. The checks must
    // therefore go by path; the tree shows "Demo" for either.
    std::string second = kit.copyDemo("two");
    auto window = open(first);
    // Moves the process away from the project, so that the dialog's starting folder can only come
    // from the project itself. The check at the end of this part shows that opening leaves the
    // current folder where it was put.
    fs::current_path(kit.dir().path());
    kit.files.next = {QString::fromStdString(second)};
    quietly([&] { child<QAction>(*window, "actionOpen")->trigger(); });
    ASSERT_EQ(kit.files.asked.size(), 1u);
    EXPECT_EQ(kit.files.asked[0].kind, "open");
    EXPECT_EQ(kit.files.asked[0].caption, "Open Project");
    EXPECT_EQ(kit.files.asked[0].filter, "Velora projects (*.vlp);;All Files (*)");
    EXPECT_EQ(QDir::cleanPath(kit.files.asked[0].directory).toStdString(), kit.dir().file("one"));
    EXPECT_EQ(text(window->getProjectPath()), second);
    EXPECT_EQ(text(window->getProjectDirectory()), kit.dir().file("two/"));
    EXPECT_EQ(text(window->getLastDirectory()), kit.dir().file("two/"));
    EXPECT_EQ(fs::current_path().string(), kit.dir().path());

    quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineScreenWidth"), "300"); });
    quietly([&] { child<QAction>(*window, "actionSave")->trigger(); });
    EXPECT_TRUE(kit.files.asked.size() == 1u) << "a known file is saved without a dialog";
    EXPECT_NE(printed.find("The project   saved to " + second + "\nProject:\n<Project"),
              std::string::npos);

    // A second window reads the file from the disk, so the 300 it shows must have been written and
    // can't be a leftover in the first window's memory.
    auto again = open(second);
    EXPECT_EQ(child<QLineEdit>(*again, "lineScreenWidth")->text(), "300");
    EXPECT_EQ(topItem(*again)->text(0), "Demo");
    EXPECT_EQ(readFile(first).find("300"), std::string::npos) << "the other file is untouched";
}

// Open, Import and a project file named at start-up all go through these two calls.
void openOrImport(Buildtool& window, const std::string& path) {
    // The name must be longer than the seven characters of ".vcproj", which also keeps the start
    // position from going below zero. The comparison respects letter case, so ".VCPROJ" would be
    // opened as an ordinary project.
    if (path.size() > 7 && path.compare(path.size() - 7, 7, ".vcproj") == 0)
        window.importProjectFile(path.c_str());
    else
        window.openProjectFile(path.c_str());
}

// Replacing the project keeps its edits: they are saved as Quit saves them, without a word.
TEST_F(ProjectPanel, OpenImportAndNewSaveTheCurrentProjectsEditsFirst) {
    const std::string replacements[] = {"other/Demo.vlp", "vc/Game.vcproj", "made/New.vlp"};
    for (const std::string& name : replacements) {
        SCOPED_TRACE(name);
        // Each replacement gets a kit of its own, so files, scripted answers and recorded boxes
        // can't carry over from one round to the next.
        GuiKit fresh;
        std::string first = fresh.copyDemo("one");
        // The demo copy and the import source are written to the disk now. The path for New is
        // only named, since the command itself has to make that file.
        std::string next = name == "other/Demo.vlp" ? fresh.copyDemo("other")
                           : name == "made/New.vlp" ? fresh.dir().file(name)
                                                    : fresh.dir().write(name, kVcprojText);
        fs::create_directories(fresh.dir().file("made"));
        std::unique_ptr<Buildtool> window;
        captureStdout([&] { window = fresh.window(first); });
        captureStdout(
            [&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineScreenWidth"), "300"); });
        captureStdout([&] {
            if (name == "made/New.vlp") {
                fresh.files.next = {QString::fromStdString(next)};
                child<QAction>(*window, "actionNew_Project")->trigger();
            } else {
                openOrImport(*window, next);
            }
        });
        // The edit was never saved by the test. The 300 can be in the first file only because
        // replacing the project wrote it there.
        EXPECT_NE(readFile(first).find("\"screenWidth\" value=\"300\""), std::string::npos)
            << readFile(first);
        EXPECT_TRUE(fresh.boxes.shown.empty());
        ASSERT_NE(window->projectManager().getProject(), nullptr);
        // Shows that the project was really replaced. After Open and New this is the new path;
        // after an import it is empty, as an imported project has no .vlp file yet.
        EXPECT_NE(text(window->getProjectPath()), first);
    }
}

// Opening the project's own file again is a reload: what was changed on the disk is read, not
// written over.
TEST_F(ProjectPanel, OpeningTheProjectsOwnFileAgainReadsWhatIsOnTheDisk) {
    std::string path = kit.copyDemo();
    auto window = open(path);
    quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineScreenWidth"), "300"); });
    std::string changed = readFile(path);
    // The 11 characters are value="176" with its quotes. Typing 300 has changed the project in
    // memory only, so the file still says 176; were it saved at once, find would fail and replace
    // would throw.
    changed.replace(changed.find("value=\"176\""), 11, "value=\"200\"");
    kit.dir().write("Demo/Demo.vlp", changed);
    quietly([&] { window->openProjectFile(path.c_str()); });
    // Three widths tell the outcomes apart: 176 was the original, 300 the unsaved edit and 200 the
    // change on the disk. The file must still equal the altered bytes, and the field must then
    // show 200.
    EXPECT_EQ(readFile(path), changed);
    EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), "200");
}

// When that save fails the user chooses: keep working on the project, or lose the edits.
TEST_F(ProjectPanel, AFailedSaveBeforeOpenAsksAndNoKeepsTheProject) {
    std::string first = kit.copyDemo("one");
    std::string second = kit.copyDemo("two");
    auto window = open(first);
    quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineScreenWidth"), "300"); });
    fs::remove(first);
    fs::create_directory(first); // a folder where the file was: it cannot be written
    // One answer per question, in order: No for the first attempt, Yes for the second.
    kit.boxes.answers = {false, true};
    kit.files.next = {QString::fromStdString(second)};
    quietly([&] { child<QAction>(*window, "actionOpen")->trigger(); });
    // Each attempt shows two boxes, the warning that the save failed and then the question. The
    // count is therefore 2 here and 4 after the second attempt, as the record isn't cleared in
    // between.
    ASSERT_EQ(kit.boxes.shown.size(), 2u);
    EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
    EXPECT_EQ(kit.boxes.shown[1].kind, "question");
    EXPECT_EQ(kit.boxes.shown[1].text.toStdString(),
              "The project could not be saved to " + first +
                  ". Open anyway and lose the changes since the last save?");
    EXPECT_EQ(text(window->getProjectPath()), first) << "No keeps the project open";
    // After No the edit is still there too, not just the path: the field shows 300. After Yes it
    // shows the second project's own 176.
    EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), "300");

    quietly([&] { window->openProjectFile(second.c_str()); });
    ASSERT_EQ(kit.boxes.shown.size(), 4u);
    EXPECT_EQ(text(window->getProjectPath()), second) << "Yes lets it go";
    EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), "176");
}

// A project file that breaks off at line 7, with two files before the error and one after it.
const char kCutProject[] = "<Project name=\"Cut\">\n\t<Configuration>\n"
                           "\t\t<Property name=\"screenWidth\" value=\"200\"/>\n"
                           "\t</Configuration>\n\t<Folder name=\"src\">\n"
                           "\t\t<File path=\".\\src\\a.c\"/>\n"
                           "\t\t<File path=\".\\src\\b.c\"/></Wrong>\n"
                           "\t\t<File path=\".\\src\\lost.c\"/>\n"
                           "\t</Folder>\n</Project>\n";

std::string overwriteQuestion(const std::string& path) {
    return path + " was read only up to its XML error at line 7 (mismatched tag). Saving writes "
                  "the project as shown over it, and everything the file holds from line 7 on "
                  "is lost. Save over it?";
}

// A file that breaks off at an XML error shows what was read before it and says where it
// broke; the project before it was saved first. (Its folder's name is no pattern for the box.)
TEST_F(ProjectPanel, APartlyReadFileShowsWhatWasReadAndSaysWhereItBroke) {
    std::string first = kit.copyDemo("one");
    // QString::arg replaces markers such as "%2". A path holding one would come out garbled if it
    // were put into the message before a further arg call, so the folder's name tests for that.
    std::string cut = kit.dir().write("cut 100%2/Cut.vlp", kCutProject);
    auto window = open(first);
    quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineScreenWidth"), "300"); });
    kit.files.next = {QString::fromStdString(cut)};
    quietly([&] { child<QAction>(*window, "actionOpen")->trigger(); });
    EXPECT_NE(readFile(first).find("\"screenWidth\" value=\"300\""), std::string::npos);
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    EXPECT_EQ(topItem(*window)->text(0), "Cut");
    EXPECT_NE(find(*window, "b.c"), nullptr);
    EXPECT_EQ(find(*window, "lost.c"), nullptr);
    EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), "200");
    EXPECT_EQ(text(window->getProjectPath()), cut);
    // A single box: the edits of the project before were saved without one, so the warning about
    // the break is all there is.
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
    EXPECT_EQ(kit.boxes.shown[0].title, "Open Project");
    EXPECT_EQ(kit.boxes.shown[0].text.toStdString(),
              cut + ":7: mismatched tag\n\nThe project file breaks off at this XML error: the "
                    "window shows only what was read before line 7. Saving would write that "
                    "over the file and lose the rest, so no save does so without asking.");

    // Named at start-up (or opened from the desktop), the same.
    auto started = open(cut);
    // The record runs on from the first window, so the second warning is number 2. Its text must
    // equal the first, whichever way the file was opened.
    ASSERT_EQ(kit.boxes.shown.size(), 2u);
    EXPECT_EQ(kit.boxes.shown[1].text, kit.boxes.shown[0].text);
    EXPECT_NE(find(*started, "b.c"), nullptr);
}

// Save, Build, Quit and the save before another project opens each ask before writing over a
// partly read file, naming what would be lost; No writes nothing.
TEST_F(ProjectPanel, APartlyReadFileIsNeverSavedOverWithoutAYes) {
    std::string cut = kit.dir().write("cut 100%2/Cut.vlp", kCutProject);
    std::string other = kit.copyDemo("other");
    // Four ways that lead to a write, each run on a fresh window by the loop below. In the last
    // one, No protects the cut file but doesn't stop the other project from opening, which differs
    // from the question asked after a failed save.
    const std::function<void(Buildtool&)> writes[] = {
        [&](Buildtool& window) { child<QAction>(window, "actionSave")->trigger(); },
        [&](Buildtool& window) { child<QAction>(window, "actionBuild")->trigger(); },
        [&](Buildtool& window) { EXPECT_EQ(GuiTest::quitFromEventLoop(window), 0); },
        [&](Buildtool& window) {
            kit.files.next = {QString::fromStdString(other)};
            child<QAction>(window, "actionOpen")->trigger();
            EXPECT_EQ(text(window.getProjectPath()), other);
        },
    };
    const char* const names[] = {"Save", "Build", "Quit", "Open"};
    for (size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(names[i]);
        auto window = open(cut);
        // Opening the cut file has already shown its warning. Clearing the record makes the first
        // box below the question about overwriting.
        kit.boxes.shown.clear();
        kit.boxes.answers = {false};
        quietly([&] { writes[i](*window); });
        ASSERT_FALSE(kit.boxes.shown.empty());
        EXPECT_EQ(kit.boxes.shown[0].kind, "question");
        EXPECT_EQ(kit.boxes.shown[0].title, "Save project");
        EXPECT_EQ(kit.boxes.shown[0].text.toStdString(), overwriteQuestion(cut));
        // The whole file is compared with its original bytes, so a partial write would be noticed
        // as well.
        EXPECT_EQ(readFile(cut), kCutProject);
    }

    // Yes writes the project as shown, which the file then holds whole: no more questions.
    auto window = open(cut);
    // The record is cleared once more after opening and then left to run on: the count stays at 1
    // through the second save and the second window, which shows that neither asked nor warned
    // again.
    kit.boxes.shown.clear();
    kit.boxes.answers = {true};
    quietly([&] { child<QAction>(*window, "actionSave")->trigger(); });
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    std::string saved = readFile(cut);
    EXPECT_NE(saved.find("b.c"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("lost.c"), std::string::npos) << saved;
    quietly([&] { child<QAction>(*window, "actionSave")->trigger(); });
    EXPECT_EQ(kit.boxes.shown.size(), 1u);
    auto again = open(cut);
    EXPECT_EQ(kit.boxes.shown.size(), 1u) << "the file reads whole now";
}

TEST_F(ProjectPanel, AFileWithoutProjectLeavesNoProjectAndAnEmptyTree) {
    auto window = open(kit.copyDemo());
    // Well-formed XML, but without a project. This is a different failure from a file that breaks
    // off: there is nothing to show, so the window ends up without a project instead of with a
    // part of one.
    std::string broken = kit.dir().write("broken.vlp", "<Config/>");
    kit.files.next = {QString::fromStdString(broken)};
    quietly([&] { child<QAction>(*window, "actionOpen")->trigger(); });
    EXPECT_EQ(window->projectManager().getProject(), nullptr);
    EXPECT_EQ(child<QTreeWidget>(*window, "projectTree")->topLevelItemCount(), 0);
    EXPECT_EQ(child<QTreeWidget>(*window, "profileTree")->topLevelItemCount(), 0);
    EXPECT_FALSE(child<QWidget>(*window, "miscGroup")->isEnabled());
    EXPECT_FALSE(child<QAction>(*window, "actionSave")->isEnabled());
    // With the path emptied, a later save has no file it could write to by mistake.
    EXPECT_TRUE(window->getProjectPath().isEmpty());
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].title, "Open Project");
    EXPECT_EQ(kit.boxes.shown[0].text.toStdString(),
              "The project could not be opened: " + broken + ": the file holds no project");
    // Quitting now writes nothing anywhere.
    quietly([&] { EXPECT_EQ(GuiTest::quitFromEventLoop(*window), 0); });
    EXPECT_EQ(readFile(broken), "<Config/>");
    // Still the one Open dialog: quitting without a project doesn't ask where to save.
    EXPECT_EQ(kit.files.asked.size(), 1u);
}

// A failed Open or Import says why, and leaves nothing of the project before on show.
TEST_F(ProjectPanel, AFailedOpenOrImportSaysWhyAndShowsNothingOfTheProjectBefore) {
    fs::create_directories(kit.dir().file("folder.vlp"));
    struct Case {
        const char* name;
        const char* bytes; // nullptr: not written
        const char* shown; // after "<title>: ", the path and then this
    };
    // Three kinds of failure for each command: the file can't be read, it can't be parsed, or its
    // contents are refused. "early.vlp" breaks off inside its first tag, so unlike the cut project
    // it has nothing worth showing and counts as failed. The parser's messages carry a line
    // number, the others follow the path directly.
    const Case cases[] = {
        {"missing.vlp", nullptr, ": No such file or directory"},
        {"folder.vlp", nullptr, ": is a folder"},
        {"early.vlp", "<Project name=\"E\"\n", ":1: unclosed token"},
        {"Old.vcproj",
         "<VisualStudioProject Version=\"7.10\" Name=\"Old\"/>",
         ": the project is of format version 7.10; only version 8.00 is imported"},
        {"Coded.vcproj",
         "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>\n<VisualStudioProject/>",
         ":1: unknown encoding"},
        {"missing.vcproj", nullptr, ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.bytes ? kit.dir().write(c.name, c.bytes) : kit.dir().file(c.name);
        // A project with its fields filled is opened in each round. Without it the checks for
        // empty fields would pass even if nothing had been cleared.
        auto window = open(writeFullProject(kit));
        // Puts text in the output box, so that its being empty at the end shows that it was
        // cleared.
        window->print("the output of the last build");
        kit.boxes.shown.clear();
        quietly([&] { openOrImport(*window, path); });
        bool imported = std::string(c.name).find(".vcproj") != std::string::npos;
        ASSERT_EQ(kit.boxes.shown.size(), 1u);
        EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
        EXPECT_EQ(kit.boxes.shown[0].title, imported ? "Import Project" : "Open Project");
        EXPECT_EQ(kit.boxes.shown[0].text.toStdString(),
                  (imported ? "The project could not be imported: "
                            : "The project could not be opened: ") +
                      path + c.shown);

        EXPECT_EQ(window->projectManager().getProject(), nullptr);
        auto* tree = child<QTreeWidget>(*window, "projectTree");
        EXPECT_EQ(tree->topLevelItemCount(), 0);
        EXPECT_EQ(tree->headerItem()->text(0), "");
        // Goes through the line edits by type and not by name, so a field added to the window
        // later is covered without a change here. The object's name in the message tells which one
        // kept its text.
        for (QLineEdit* line : window->findChildren<QLineEdit*>())
            EXPECT_EQ(line->text(), "") << line->objectName().toStdString();
        for (QCheckBox* box : window->findChildren<QCheckBox*>())
            EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_EQ(child<Gui::OutputView>(*window, "outputBox")->toPlainText(), "");
    }
}

// Unlike the shorter text above, this one declares an encoding and puts its files into a Filter,
// so the import has to look for files inside such groups.
const char kVcproj[] = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
                       "<VisualStudioProject ProjectType=\"Visual C++\" Version=\"8.00\" "
                       "Name=\"Game\">\n"
                       "<Files>\n<Filter Name=\"Source Files\">\n"
                       "<File RelativePath=\".\\src\\main.c\"/>\n"
                       "<File RelativePath=\".\\src\\game.cpp\"/>\n"
                       "</Filter>\n</Files>\n</VisualStudioProject>\n";

TEST_F(ProjectPanel, ImportBuildsTheProjectAndTheFirstSaveAsksForItsFile) {
    auto window = open("");
    std::string vcproj = kit.dir().write("vc/Game.vcproj", kVcproj);
    kit.files.next = {QString::fromStdString(vcproj)};
    quietly([&] { child<QAction>(*window, "actionImport_vcproj")->trigger(); });
    ASSERT_EQ(kit.files.asked.size(), 1u);
    EXPECT_EQ(kit.files.asked[0].caption, "Import Project");
    EXPECT_EQ(kit.files.asked[0].filter, "Visual C++ projects (*.vcproj);;All Files (*)");
    EXPECT_EQ(topItem(*window)->text(0), "Game");
    EXPECT_NE(find(*window, "game.cpp"), nullptr);
    // The import has no .vlp file of its own, hence the empty path. This is what makes the first
    // Save ask for a name, while the next dialog still starts in the folder of the imported file.
    EXPECT_TRUE(window->getProjectPath().isEmpty());
    EXPECT_EQ(fs::current_path().string(), kit.kit() + "/bin");
    EXPECT_TRUE(child<QAction>(*window, "actionSave")->isEnabled());

    kit.files.next = {QString::fromStdString(kit.dir().file("vc/Game.vlp"))};
    quietly([&] { child<QAction>(*window, "actionSave")->trigger(); });
    ASSERT_EQ(kit.files.asked.size(), 2u);
    EXPECT_EQ(kit.files.asked[1].caption, "Save project");
    EXPECT_EQ(kit.files.asked[1].filter, "");
    EXPECT_EQ(QDir::cleanPath(kit.files.asked[1].directory).toStdString(), kit.dir().file("vc"));
    std::string saved = readFile(kit.dir().file("vc/Game.vlp"));
    EXPECT_EQ(saved.rfind("<Project name=\"Game\">", 0), 0u) << saved;
    // The path is saved as the import read it, backslashes included; neither source exists on the
    // disk here.
    EXPECT_NE(saved.find("<File path=\".\\src\\game.cpp\"/>"), std::string::npos) << saved;
    EXPECT_EQ(text(window->getProjectPath()), kit.dir().file("vc/Game.vlp"));

    // A file that is no Visual C++ project: no project afterwards.
    kit.files.next = {QString::fromStdString(kit.dir().write("vc/Bad.vcproj", "not xml"))};
    // A project is open at this point, so the failed import also has to take it away: the tree is
    // emptied and Build is disabled.
    quietly([&] { child<QAction>(*window, "actionImport_vcproj")->trigger(); });
    EXPECT_EQ(window->projectManager().getProject(), nullptr);
    EXPECT_EQ(child<QTreeWidget>(*window, "projectTree")->topLevelItemCount(), 0);
    EXPECT_FALSE(child<QAction>(*window, "actionBuild")->isEnabled());
}

// A project made on Windows names files in another letter case than the disk's, and some that
// are on no disk here: the tree shows the files as on disk, the output box lists the others.
TEST_F(ProjectPanel, ImportSpellsSourcesAsOnDiskAndListsThoseFoundNowhere) {
    auto window = open("");
    // Folder and file both differ in case from the ".\src\main.c" in the project, so each part of
    // the path has to be matched against the disk and not just the last.
    kit.dir().write("vc/Src/Main.c", "int main(void) { return 0; }\n");
    std::string vcproj =
        kit.dir().write("vc/Game.vcproj",
                        "<VisualStudioProject Version=\"8.00\" Name=\"Game\"><Files>\n"
                        "<File RelativePath=\".\\src\\main.c\"/>\n"
                        "<File RelativePath=\"G:\\engine\\sound.cpp\"/>\n"
                        "</Files></VisualStudioProject>\n");
    kit.files.next = {QString::fromStdString(vcproj)};
    quietly([&] { child<QAction>(*window, "actionImport_vcproj")->trigger(); });
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    EXPECT_NE(find(*window, "Main.c"), nullptr);
    // Works because find respects letter case; with a looser match this would find "Main.c".
    EXPECT_EQ(find(*window, "main.c"), nullptr);
    QString shown = child<Gui::OutputView>(*window, "outputBox")->toPlainText();
    // The source on drive G: stays in the project as it was written and is listed, so the user
    // learns of it without the import failing. The file that was found under another spelling must
    // not be in the list.
    EXPECT_TRUE(shown.contains("not found in any letter case (kept as written):\n"
                               "  G:\\engine\\sound.cpp\n"))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains("Main.c")) << shown.toStdString();
}

TEST_F(ProjectPanel, SavingANeverSavedProjectThatIsCancelledWritesNothing) {
    auto window = open("");
    // The project is made through the manager and not the New command, so it has no file. Saving
    // must then ask, and as no answer is set the dialog is cancelled. Cancelling is no failure,
    // hence no warning box either.
    quietly([&] { window->projectManager().newProject(kit.dir().file("x").c_str()); });
    quietly([&] { window->saveProject(); });
    EXPECT_TRUE(window->getProjectPath().isEmpty());
    EXPECT_EQ(printed.find("saved to"), std::string::npos);
    EXPECT_TRUE(kit.boxes.shown.empty());
}

TEST_F(ProjectPanel, ASaveThatFailsIsReportedAndKeepsTheOldFile) {
    std::string path = kit.copyDemo();
    auto window = open(path);
    std::string before = readFile(path);
    fs::remove(path);
    fs::create_directory(path); // a folder where the file was: it cannot be written
    quietly([&] { window->saveProject(); });
    // One box and no question: nothing is about to replace the project, so there is nothing to
    // choose. Open after a failed save adds the question to the same warning.
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].kind, "warning");
    EXPECT_EQ(kit.boxes.shown[0].text.toStdString(),
              "The project could not be saved to " + path + ".");
    EXPECT_EQ(printed.find("saved to"), std::string::npos);
}

TEST_F(ProjectPanel, EditingTheTopItemRenamesTheProjectForTheNextSave) {
    std::string path = kit.copyDemo();
    auto window = open(path);
    // Setting the text sends the same change notice as typing into the item. The window passes the
    // new name on to the project; the file keeps its own name, as the save to the old path shows.
    quietly([&] { topItem(*window)->setText(0, "Renamed"); });
    EXPECT_NE(printed.find("Edited root item - 'Renamed'!!!\n"), std::string::npos);
    EXPECT_EQ(text(window->projectManager().getProject()->getName()), "Renamed");
    quietly([&] { window->saveProject(); });
    EXPECT_EQ(readFile(path).rfind("<Project name=\"Renamed\">", 0), 0u);
}

TEST_F(ProjectPanel, RemovingAFolderTakesItAndItsFilesOutOfTheProjectOnly) {
    std::string path = kit.copyDemo();
    auto window = open(path);
    // itemRemoved takes no argument and works on the selected item, so the selection must be made
    // first.
    select(*window, find(*window, "src"));
    quietly([&] { window->itemRemoved(); });
    EXPECT_NE(printed.find("item\t    : 0x"), std::string::npos);
    EXPECT_EQ(find(*window, "src"), nullptr);
    EXPECT_EQ(find(*window, "main.c"), nullptr);
    EXPECT_NE(find(*window, "resources.lst"), nullptr);
    quietly([&] { window->saveProject(); });
    std::string saved = readFile(path);
    EXPECT_EQ(saved.find("main.c"), std::string::npos) << saved;
    EXPECT_NE(saved.find("resources.lst"), std::string::npos) << saved;
    // Removing takes the entry out of the project and leaves the source on the disk.
    EXPECT_TRUE(fs::exists(kit.dir().file("Demo/src/main.c")));

    // A single file, through its menu entry; the top item cannot be removed.
    select(*window, find(*window, "resources.lst"));
    // The menu's actions are reached by position: in the file menu 0 opens and 1 removes.
    // Reordering the menu means changing these numbers in the tests.
    quietly([&] { window->fileMenu().actions()[1]->trigger(); });
    EXPECT_EQ(find(*window, "resources.lst"), nullptr);
    select(*window, topItem(*window));
    quietly([&] { window->itemRemoved(); });
    ASSERT_NE(topItem(*window), nullptr);
    // After the folder and the list file are gone the root has one child left. Finding it still
    // there shows that removing the top item did nothing, neither to the item nor to what it
    // holds.
    EXPECT_EQ(window->projectManager().getProject()->getRoot()->getChildren().size(), 1);
}

TEST_F(ProjectPanel, AddingFilesStoresThemRelativeToTheProjectFolder) {
    std::string path = kit.copyDemo();
    auto window = open(path);
    kit.dir().write("Demo/src/extra.c", "int x;\n");
    select(*window, find(*window, "src"));
    kit.files.next = {QString::fromStdString(kit.dir().file("Demo/src/extra.c"))};
    // The process is moved out of the project folder. A path made relative to the current folder
    // would start with "./Demo/" and not be the expected "./src/extra.c".
    fs::current_path(kit.dir().path());
    quietly([&] { window->folderMenu().actions()[1]->trigger(); });
    ASSERT_EQ(kit.files.asked.size(), 1u);
    EXPECT_EQ(kit.files.asked[0].kind, "open");
    EXPECT_EQ(kit.files.asked[0].caption, "Add existing item");
    EXPECT_EQ(kit.files.asked[0].filter, "Velora files (*.c *.cpp *.h *.lst);;All Files (*)");
    EXPECT_NE(printed.find("added existing item: ./src/extra.c\n"), std::string::npos);
    ASSERT_NE(find(*window, "extra.c"), nullptr);
    EXPECT_EQ(find(*window, "extra.c")->parent()->text(0), "src");
    EXPECT_EQ(text(window->getLastDirectory()), kit.dir().file("Demo/src/"));
    // Adding an existing item must not touch its contents, in contrast to the new item below,
    // which is emptied.
    EXPECT_EQ(readFile(kit.dir().file("Demo/src/extra.c")), "int x;\n");

    // A new item under the top item: the file is made (emptied when it was there), and the
    // dialog starts in the project's folder.
    kit.dir().write("Demo/notes.h", "old text");
    select(*window, topItem(*window));
    kit.files.next = {QString::fromStdString(kit.dir().file("Demo/notes.h"))};
    quietly([&] { window->rootMenu().actions()[0]->trigger(); });
    ASSERT_EQ(kit.files.asked.size(), 2u);
    EXPECT_EQ(kit.files.asked[1].kind, "save");
    EXPECT_EQ(kit.files.asked[1].caption, "Add new item");
    EXPECT_EQ(kit.files.asked[1].filter, "");
    // The last used folder is Demo/src/ by now, so this shows that the dialog goes by the
    // project's folder and not by the last choice.
    EXPECT_EQ(QDir::cleanPath(kit.files.asked[1].directory).toStdString(), kit.dir().file("Demo"));
    EXPECT_EQ(readFile(kit.dir().file("Demo/notes.h")), "");
    EXPECT_NE(printed.find("added new item: ./notes.h\n"), std::string::npos);
    EXPECT_EQ(topItem(*window)->child(topItem(*window)->childCount() - 1)->text(0), "notes.h");

    // A file elsewhere climbs out of the project folder.
    kit.dir().write("elsewhere/far.c", "");
    select(*window, topItem(*window));
    kit.files.next = {QString::fromStdString(kit.dir().file("elsewhere/far.c"))};
    quietly([&] { window->existingItemAdded(); });
    quietly([&] { window->saveProject(); });
    std::string saved = readFile(path);
    EXPECT_NE(saved.find("<File path=\"./src/extra.c\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<File path=\"./notes.h\"/>"), std::string::npos) << saved;
    // The paths are written with forward slashes and relative to the folder of the .vlp file, so
    // the project can be moved together with its sources. Here one step up from Demo leads to the
    // neighbouring folder.
    EXPECT_NE(saved.find("<File path=\"../elsewhere/far.c\"/>"), std::string::npos) << saved;

    // A new file that cannot be made is reported and not added.
    select(*window, topItem(*window));
    kit.files.next = {QString::fromStdString(kit.dir().file("no/such/dir/x.c"))};
    int before = topItem(*window)->childCount();
    quietly([&] { window->newItemAdded(); });
    // The failure must be noticed before the item goes into the tree; otherwise the project would
    // name a file that doesn't exist.
    EXPECT_EQ(topItem(*window)->childCount(), before);
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].title, "Add new item");
}

// Adding or removing an item leaves each folder as open or closed as the user left it.
TEST_F(ProjectPanel, TheTreeKeepsWhatWasExpandedWhenItemsAreAddedOrRemoved) {
    auto window = open(writeFullProject(kit));
    auto* tree = child<QTreeWidget>(*window, "projectTree");
    // The starting state needs a mix of open and closed folders. With src open and "more" closed,
    // neither expanding nor collapsing everything would give the right result.
    tree->expandItem(find(*window, "src"));
    ASSERT_FALSE(find(*window, "more")->isExpanded());
    // Looks the items up anew on each call, so it stays valid when a command replaces them. "Full+
    // src+ more- " means that the first two are open and the third is closed.
    auto expanded = [&]() {
        std::string names;
        for (const char* name : {"Full", "src", "more"})
            names += std::string(name) + (find(*window, name)->isExpanded() ? "+ " : "- ");
        return names;
    };
    ASSERT_EQ(expanded(), "Full+ src+ more- ");

    kit.dir().write("full/src/more/d.c", "");
    select(*window, find(*window, "more"));
    kit.files.next = {QString::fromStdString(kit.dir().file("full/src/more/d.c"))};
    quietly([&] { window->folderMenu().actions()[1]->trigger(); });
    ASSERT_NE(find(*window, "d.c"), nullptr);
    EXPECT_EQ(expanded(), "Full+ src+ more- ") << "after adding";

    // Now "more" is open inside a closed src. A folder's state must be kept even while its parent
    // hides it, so it can't be derived from what is visible.
    tree->expandItem(find(*window, "more"));
    tree->collapseItem(find(*window, "src"));
    select(*window, find(*window, "main.c"));
    quietly([&] { window->fileMenu().actions()[1]->trigger(); });
    ASSERT_EQ(find(*window, "main.c"), nullptr);
    EXPECT_EQ(expanded(), "Full+ src- more+ ") << "after removing";

    // Closes the top item as well, which is open after loading. The last check shows that adding
    // an item doesn't open it again.
    tree->collapseItem(topItem(*window));
    select(*window, topItem(*window));
    kit.files.next = {QString::fromStdString(kit.dir().write("full/e.c", ""))};
    quietly([&] { window->rootMenu().actions()[0]->trigger(); });
    ASSERT_NE(find(*window, "e.c"), nullptr);
    EXPECT_EQ(expanded(), "Full- src- more+ ") << "after adding a new item";
}

TEST_F(ProjectPanel, TheContextMenuFitsTheSelectedItem) {
    auto window = open(kit.copyDemo());
    // The menu's position is compared in screen coordinates below, so the window is shown first.
    window->show();
    auto* tree = child<QTreeWidget>(*window, "projectTree");
    QMenu* menus[] = {&window->rootMenu(), &window->folderMenu(), &window->fileMenu()};
    // Null when no menu is open, which is the expected result without a selection. It returns one
    // menu even if several were open, so each case hides the one it found before the next begins.
    auto shown = [&]() -> QMenu* {
        QMenu* visible = nullptr;
        for (QMenu* menu : menus)
            if (menu->isVisible())
                visible = menu;
        return visible;
    };
    struct Case {
        const char* item;
        QMenu* menu;
    };
    const Case cases[] = {{nullptr, nullptr},
                          {"Demo", &window->rootMenu()},
                          {"src", &window->folderMenu()},
                          {"main.c", &window->fileMenu()}};
    for (const Case& c : cases) {
        select(*window, c.item ? find(*window, c.item) : nullptr);
        // Sends the signal a right click would cause, at a fixed point in the tree. The window
        // picks the menu by the selected item and not by this point, so the same point serves all
        // the cases.
        quietly([&] { emit tree->customContextMenuRequested(QPoint(5, 5)); });
        EXPECT_EQ(shown(), c.menu) << (c.item ? c.item : "no selection");
        EXPECT_NE(printed.find("Project menu requested!!\n"), std::string::npos);
        if (QMenu* menu = shown()) {
            // The menu opens 16 pixels below the requested point: (5, 5) becomes (5, 21), mapped
            // from the tree to the screen.
            EXPECT_EQ(menu->pos(), tree->mapToGlobal(QPoint(5, 21)));
            menu->hide();
        }
    }
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
}

// A file type whose program records its arguments, to see which file the window opens.
std::string recordingAssociation(GuiKit& kit, const std::string& extension) {
    // The script writes its arguments into the record file, which then shows both that the program
    // ran and what it was given. Call this before opening the window, so that the file type is in
    // the configuration when the window starts.
    std::string record = kit.dir().file("opened.txt");
    std::string tool = kit.dir().write("editor.sh", "#!/bin/sh\necho \"$@\" > " + record + "\n");
    // The script is started as a program, which needs the right to execute; a freshly written file
    // doesn't have it.
    fs::permissions(tool, fs::perms::owner_all);
    kit.dir().write("kit/bin/config.xml",
                    "<Config version=\"1\">\n<Filetype extension=\"" + extension + "\" cmdLine=\"" +
                        tool +
                        " %line %file\"/>\n"
                        "\t<Property name=\"autoUpdates\" value=\"false\"/>\n</Config>");
    return record;
}

std::string waitForFile(const std::string& path) {
    // The program runs on its own, so its result has to be waited for: at most 500 times 10 ms,
    // about 5 seconds. The test is for contents and not for the file, because the shell creates
    // the file empty before echo writes to it. When the time runs out the result is "".
    for (int i = 0; i < 500 && readFile(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readFile(path);
}

TEST_F(ProjectPanel, DoubleClickAndOpenStartTheFilesProgramOnItsLocation) {
    std::string record = recordingAssociation(kit, "c");
    auto window = open(kit.copyDemo());
    auto* tree = child<QTreeWidget>(*window, "projectTree");
    // Sends the signal of a double click on column 0 directly, without having to find the item's
    // place on the screen.
    quietly([&] { emit tree->itemDoubleClicked(find(*window, "main.c"), 0); });
    // The project folder followed by the path as stored.
    std::string location = kit.dir().file("Demo/./src/main.c");
    EXPECT_NE(printed.find("Doubleclicked: " + location + "\n"), std::string::npos) << printed;
    // "0" is what %line becomes when a file is opened from the tree, followed by the location in
    // place of %file. The "./" in the middle is kept, since the two parts are joined without being
    // tidied.
    EXPECT_EQ(waitForFile(record), "0 " + location + "\n");

    // Without this the next wait would find the old contents and succeed at once, even if the menu
    // entry started nothing.
    fs::remove(record);
    select(*window, find(*window, "main.c"));
    quietly([&] { window->fileMenu().actions()[0]->trigger(); });
    EXPECT_EQ(waitForFile(record), "0 " + location + "\n");

    // Folders and files without a type open nothing.
    fs::remove(record);
    quietly([&] { emit tree->itemDoubleClicked(find(*window, "src"), 0); });
    quietly([&] { emit tree->itemDoubleClicked(find(*window, "resources.lst"), 0); });
    // Nothing can be waited for when nothing should happen, so the test gives a wrongly started
    // program 100 ms to leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(kit.boxes.shown.empty());
}

TEST_F(ProjectPanel, AProgramThatCannotStartGivesTheToolErrorBox) {
    // The file type exists but its program doesn't, so starting it fails. That is reported, while
    // a file without any type, as in the test above, is passed over in silence.
    kit.dir().write("kit/bin/config.xml",
                    "<Config version=\"1\">\n<Filetype extension=\"c\" cmdLine=\"/no/such/editor "
                    "%file\"/>\n\t<Property name=\"autoUpdates\" value=\"false\"/>\n</Config>");
    auto window = open(kit.copyDemo());
    quietly([&] {
        emit child<QTreeWidget>(*window, "projectTree")
            ->itemDoubleClicked(find(*window, "main.c"), 0);
    });
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].title, "Tool error");
    EXPECT_EQ(kit.boxes.shown[0].text,
              "The application associated with this file could not be invoked. Please check "
              "your file type settings in Tools->preferences");
}

// The same warning through the real QMessageBox, answered as a person would.
TEST_F(ProjectPanel, TheRealWarningBoxShowsAndIsAnswered) {
    Gui::Seams seams = kit.seams();
    // Exchanges the message boxes alone; the other seams stay the kit's own. The window is then
    // built directly, because open() would use the kit's scripted boxes.
    seams.boxes = Gui::realDialogs().boxes;
    std::unique_ptr<Buildtool> window;
    quietly([&] { window = std::make_unique<Buildtool>(kit.copyDemo().c_str(), seams); });
    QString title, shownText;
    // Has to be set up before the action that opens the box: a modal box holds up its caller until
    // it is closed, so nothing after that call could answer it. Title and text are copied out
    // because the box may be gone when they are checked.
    GuiTest::whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        shownText = box->text();
        EXPECT_EQ(box->parent(), nullptr);
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        EXPECT_EQ(box->buttons().size(), 1);
        // Pressing OK ends the modal loop, and the typing below can return. The height 99 is then
        // replaced by 320, as with the scripted boxes.
        box->button(QMessageBox::Ok)->click();
    });
    quietly([&] { GuiTest::typeInto(child<QLineEdit>(*window, "lineScreenHeight"), "99"); });
    EXPECT_EQ(title, "Incorrect screen height");
    EXPECT_TRUE(shownText.startsWith("The screen height is outside of allowed limits"));
    EXPECT_EQ(property(*window, "screenHeight"), "320");
}

TEST_F(ProjectPanel, TheRealAboutAndMessageBoxesShowTheirTexts) {
    Gui::Seams seams = kit.seams();
    seams.boxes = Gui::realDialogs().boxes;
    std::unique_ptr<Buildtool> window;
    quietly([&] { window = std::make_unique<Buildtool>("", seams); });
    // Afterwards this pointer is only compared with null, to show that a message box came up. It
    // must not be used to read from the box, which may no longer exist by then.
    QMessageBox* seen = nullptr;
    // Starts as the format that is not expected, so the check for RichText can pass only if the
    // handler has run and read it from the box.
    Qt::TextFormat format = Qt::PlainText;
    GuiTest::whenModal([&](QWidget* modal) {
        seen = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(seen, nullptr);
        format = seen->textFormat();
        EXPECT_TRUE(seen->text().contains("Build Tool</h1>"));
        seen->accept();
    });
    child<QAction>(*window, "actionAbout_Velora")->trigger();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(format, Qt::RichText);

    QString title, shownText;
    // The handler is set once for each box, so the second box needs its own, again before the call
    // that shows it.
    GuiTest::whenModal([&](QWidget* modal) {
        title = modal->windowTitle();
        shownText = qobject_cast<QMessageBox*>(modal)->text();
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    window->showMessage("A new profile database is ready for download.");
    EXPECT_EQ(title, "VeloraBuild");
    EXPECT_EQ(shownText, "A new profile database is ready for download.");
}

} // namespace
