// The window's file dialogs: each filter as Qt reads it picks the files it is meant to, and each
// dialog starts in the folder it should, told through the seam, with the process's current
// folder left alone.
#include "GuiTestSupport.h"

#include "ChildProcess.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using GuiTest::child;
using GuiTest::GuiKit;
using TestSupport::captureStdout;

// The patterns Qt's own file dialog filters by when the `which`th of `filters` is chosen: a
// dialog of Qt's (not the desktop's) is given the filters and its file model asked.
QStringList qtPatterns(const QString& filters, int which) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filters);
    const QStringList names = dialog.nameFilters();
    EXPECT_LT(which, names.size()) << filters.toStdString();
    if (which >= names.size())
        return {};
    dialog.selectNameFilter(names[which]);
    auto* model = dialog.findChild<QFileSystemModel*>();
    EXPECT_NE(model, nullptr);
    return model != nullptr ? model->nameFilters() : QStringList();
}

bool shownBy(const QStringList& patterns, const QString& file) {
    for (const QString& pattern : patterns) {
        QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern));
        if (expression.match(file).hasMatch())
            return true;
    }
    return false;
}

struct Shows {
    int filter;
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

void expectShows(const QString& filters, const std::vector<Shows>& table) {
    for (const Shows& row : table) {
        QStringList patterns = qtPatterns(filters, row.filter);
        for (const char* file : row.shown)
            EXPECT_TRUE(shownBy(patterns, file))
                << filters.toStdString() << " #" << row.filter << " hides " << file << " (by "
                << patterns.join('|').toStdString() << ")";
        for (const char* file : row.hidden)
            EXPECT_FALSE(shownBy(patterns, file))
                << filters.toStdString() << " #" << row.filter << " shows " << file;
    }
}

class FileDialogs : public testing::Test {
protected:
    void SetUp() override {
        GuiTest::application();
        home = kit.dir().file("home");
        fs::create_directories(home);
        previousHome = qEnvironmentVariable("HOME");
        qputenv("HOME", home.c_str());
        startFolder = fs::current_path().string();
    }
    void TearDown() override {
        qputenv("HOME", previousHome.toLocal8Bit());
        // No command may have moved the process: dialogs are told where to start.
        EXPECT_EQ(fs::current_path().string(), startFolder);
    }

    std::unique_ptr<Buildtool> open(const std::string& path) {
        std::unique_ptr<Buildtool> made;
        captureStdout([&] { made = kit.window(path); });
        return made;
    }
    void trigger(Buildtool& window, const char* action) {
        captureStdout([&] { child<QAction>(window, action)->trigger(); });
    }
    void selectTop(Buildtool& window) {
        auto* tree = child<QTreeWidget>(window, "projectTree");
        tree->clearSelection();
        tree->topLevelItem(0)->setSelected(true);
    }
    std::string lastFolder() const {
        return QDir::cleanPath(kit.files.asked.back().directory).toStdString();
    }

    GuiKit kit;
    std::string home;
    std::string startFolder;
    QString previousHome;
};

TEST_F(FileDialogs, EveryFilterShowsTheFilesItNames) {
    std::string project = kit.copyDemo();
    auto window = open(project);
    const char* const sources[] = {"main.c", "engine.cpp", "api.h", "res.lst"};
    const std::vector<const char*> other = {"notes.txt", "main.o", "Demo.vlp", "main.c.orig"};

    trigger(*window, "actionNew_Project");
    trigger(*window, "actionOpen");
    trigger(*window, "actionImport_vcproj");
    selectTop(*window);
    captureStdout([&] { window->existingItemAdded(); });
    selectTop(*window);
    captureStdout([&] { window->newItemAdded(); });
    ASSERT_EQ(kit.files.asked.size(), 5u);
    for (const GuiTest::FileRequest& request : kit.files.asked)
        EXPECT_FALSE(request.filter.contains(';') && !request.filter.contains(";;") &&
                     request.filter.contains("*."))
            << request.filter.toStdString();

    expectShows(kit.files.asked[0].filter,
                {{0, {"Demo.vlp", "my game.vlp"}, {"main.c", "a.vlp~"}}});
    expectShows(
        kit.files.asked[1].filter,
        {{0, {"Demo.vlp"}, {"main.c", "Game.vcproj"}}, {1, {"Demo.vlp", "main.c", "README"}, {}}});
    expectShows(kit.files.asked[2].filter,
                {{0, {"Game.vcproj"}, {"Game.sln", "Demo.vlp"}}, {1, {"Game.sln", "x"}, {}}});
    expectShows(kit.files.asked[3].filter,
                {{0, std::vector<const char*>(std::begin(sources), std::end(sources)), other},
                 {1, {"main.c", "notes.txt", "main.o"}, {}}});
    // Add new item asks for any name: no filter at all.
    EXPECT_EQ(kit.files.asked[4].filter, "");
}

// Before a project: the home folder. Then the folder of the project last opened, made or
// imported for New, Open and Import; the project's own folder for its items and its first save.
TEST_F(FileDialogs, EachDialogStartsInItsFolder) {
    auto window = open("");
    trigger(*window, "actionNew_Project");
    EXPECT_EQ(lastFolder(), home);
    trigger(*window, "actionOpen");
    EXPECT_EQ(lastFolder(), home);
    trigger(*window, "actionImport_vcproj");
    EXPECT_EQ(lastFolder(), home);

    fs::create_directories(kit.dir().file("games"));
    std::string project = kit.copyDemo("games/Demo");
    kit.files.next = {QString::fromStdString(project)};
    trigger(*window, "actionOpen");
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    trigger(*window, "actionOpen");
    EXPECT_EQ(lastFolder(), kit.dir().file("games/Demo"));
    trigger(*window, "actionNew_Project");
    EXPECT_EQ(lastFolder(), kit.dir().file("games/Demo"));
    selectTop(*window);
    captureStdout([&] { window->existingItemAdded(); });
    EXPECT_EQ(lastFolder(), kit.dir().file("games/Demo"));

    // An item chosen elsewhere does not move where the next item dialog starts.
    std::string far = kit.dir().write("elsewhere/far.c", "");
    selectTop(*window);
    kit.files.next = {QString::fromStdString(far)};
    captureStdout([&] { window->existingItemAdded(); });
    selectTop(*window);
    captureStdout([&] { window->newItemAdded(); });
    EXPECT_EQ(lastFolder(), kit.dir().file("games/Demo"));

    std::string vcproj =
        kit.dir().write("imports/Game/Game.vcproj",
                        "<VisualStudioProject Version=\"8.00\" Name=\"Game\"><Files>\n"
                        "<File RelativePath=\".\\main.c\"/>\n</Files></VisualStudioProject>\n");
    kit.files.next = {QString::fromStdString(vcproj)};
    trigger(*window, "actionImport_vcproj");
    ASSERT_NE(window->projectManager().getProject(), nullptr);
    trigger(*window, "actionSave");
    EXPECT_EQ(kit.files.asked.back().caption, "Save project");
    EXPECT_EQ(lastFolder(), kit.dir().file("imports/Game"));
    trigger(*window, "actionOpen");
    EXPECT_EQ(lastFolder(), kit.dir().file("imports/Game"));
}

// A bare name typed into Add new item names a file in the project's folder, whatever folder the
// process is in.
TEST_F(FileDialogs, ABareNewItemNameIsMadeInTheProjectFolder) {
    std::string project = kit.copyDemo();
    auto window = open(project);
    selectTop(*window);
    kit.files.next = {"fresh.c"};
    captureStdout([&] { window->newItemAdded(); });
    EXPECT_TRUE(fs::exists(kit.dir().file("Demo/fresh.c")));
    EXPECT_FALSE(fs::exists(startFolder + "/fresh.c"));
    captureStdout([&] { window->saveProject(); });
    EXPECT_NE(TestSupport::readFile(project).find("<File path=\"./fresh.c\"/>"), std::string::npos)
        << TestSupport::readFile(project);
}

} // namespace
