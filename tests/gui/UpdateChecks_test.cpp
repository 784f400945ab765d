// The window's update checks on their worker: against a silent service the window shows and
// Quit ends at once; a profile update installs from the worker and the profile tree is read
// again; the answers come as boxes over the window, one after another and in order, also
// through the real boxes; a second check while one runs is refused. Real servers on 127.0.0.1.
// Also run under ThreadSanitizer (LABEL tsan): the worker meets the GUI thread here.
#include "GuiTestSupport.h"
#include "ServiceTestSupport.h"
#include "StartUp.h"

#include "ChildProcess.h"
#include "LocalServers.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using GuiTest::child;
using GuiTest::GuiKit;
using GuiTest::ScopedEnv;

const char kNewText[] = "A new version of Velora is available for download at http://dl.test/get/";

std::unique_ptr<Buildtool> quietWindow(GuiKit& kit) { return kit.quietWindow(); }

void enableAutomaticUpdates(GuiKit& kit) {
    kit.dir().write("kit/bin/config.xml",
                    "<Config version=\"1\">\n\t<Property name=\"autoUpdates\" value=\"true\"/>\n"
                    "</Config>");
}

// A service that accepts and never answers: the checks wait on it for a minute, the window not
// at all, and Quit ends them.
TEST(StartUpChecks, ASilentServiceHoldsNeitherTheWindowNorQuit) {
    GuiKit kit;
    enableAutomaticUpdates(kit);
    NetTest::ScriptedServer server("", NetTest::ScriptedServer::After::Hold);
    ASSERT_NE(server.port(), 0);
    ScopedEnv service("VELORA_SERVICE_HOST", server.hostAndPort().c_str());
    ScopedEnv timeout("VELORA_NET_TIMEOUT", "60");
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<Buildtool> window;
    TestSupport::captureStdout([&] {
        window = Gui::openMainWindow("", kit.seams());
        GuiTest::spinFor(300);
    });
    EXPECT_TRUE(window->isVisible());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(window->isCheckingForUpdates()) << "the check waits on the silent server";
    clock.restart();
    int code = 0;
    TestSupport::captureStdout([&] {
        code = GuiTest::quitFromEventLoop(*window);
        window.reset();
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(clock.elapsed(), 10000) << "Quit and the window's end waited for the server";
    EXPECT_TRUE(kit.boxes.shown.empty()) << kit.boxes.shown[0].title.toStdString();
    EXPECT_TRUE(server.connected());
}

// A site whose profile question answers "1", whose download is an update the kit has not got
// (one more vendor with one device) and whose release question answers `release`.
void serveProfileUpdate(GuiKit& kit, const char* release) {
    enableAutomaticUpdates(kit);
    kit.dir().write("kit/bin/version.dat", "5\n");
    kit.dir().write("site/currentProfile/index.php", "1");
    kit.dir().write("site/latest/index.html", release);
    TestSupport::TempDir update;
    std::filesystem::create_directories(update.file("profiles/vendors/Zenith"));
    std::filesystem::copy(kit.kit() + "/profiles/vendors/Halcyon/Aria",
                          update.file("profiles/vendors/Zenith/Zed"));
    std::filesystem::create_directories(kit.dir().file("site/update"));
    ASSERT_EQ(TestSupport::runCommand("/bin/sh",
                                      {"-c",
                                       "cd '" + update.path() + "' && zip -qr '" +
                                           kit.dir().file("site/update/index.php") +
                                           "' profiles"})
                  .exitCode,
              0);
}

TEST(StartUpChecks, TheProfileUpdateInstallsOnTheWorkerAndTheTreeIsReadAgain) {
    GuiKit kit;
    serveProfileUpdate(kit, "5");
    NetTest::PythonHttpServer server(kit.dir().file("site"), kit.dir().file("server.log"));
    ASSERT_NE(server.port(), 0);
    ScopedEnv service("VELORA_SERVICE_HOST", server.hostAndPort().c_str());
    std::string project = kit.copyDemo();
    std::unique_ptr<Buildtool> window;
    std::string printed = TestSupport::captureStdout([&] {
        window = kit.window(project);
        EXPECT_TRUE(GuiTest::waitForUpdateChecks(*window));
    });
    EXPECT_EQ(kit.boxes.titles(), (std::vector<QString>{"VeloraBuild", "VeloraBuild"}));
    ASSERT_EQ(kit.boxes.shown.size(), 2u);
    EXPECT_EQ(kit.boxes.shown[0].text, "A new profile database is ready for download.");
    EXPECT_EQ(kit.boxes.shown[1].text, "The profile update was successfully installed.");
    EXPECT_TRUE(std::filesystem::exists(kit.kit() + "/profiles/vendors/Zenith/Zed/profile.h"));
    EXPECT_FALSE(std::filesystem::exists(kit.kit() + "/update.zip"));
    EXPECT_NE(printed.find("Buildtool::buildProfileTree()\n"), std::string::npos);
    bool listed = false;
    auto* tree = child<QTreeWidget>(*window, "profileTree");
    for (int i = 0; tree != nullptr && i < tree->topLevelItemCount(); ++i)
        listed = listed || tree->topLevelItem(i)->text(0).contains("Zenith");
    EXPECT_TRUE(listed) << "the tree was read again after the update";
}

// Through the real boxes: each waits for the user in an event loop of its own, in which the
// worker's next answers arrive; they still come one at a time, in order, over the window.
TEST(StartUpChecks, RealBoxesComeOneAfterAnotherInOrderOverTheWindow) {
    GuiKit kit;
    serveProfileUpdate(kit, "7");
    NetTest::PythonHttpServer server(kit.dir().file("site"), kit.dir().file("server.log"));
    ASSERT_NE(server.port(), 0);
    ScopedEnv service("VELORA_SERVICE_HOST", server.hostAndPort().c_str());
    ScopedEnv page("VELORA_DOWNLOAD_PAGE", "http://dl.test/get/");
    Gui::Seams seams = kit.seams();
    seams.boxes = Gui::realDialogs().boxes;
    std::vector<QString> texts;
    std::vector<const QWidget*> parents;
    int open = 0;
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        texts.push_back(box->text());
        parents.push_back(box->parentWidget());
        const QWidgetList shown = QApplication::topLevelWidgets();
        open = std::max(open,
                        static_cast<int>(std::count_if(shown.begin(), shown.end(), [](QWidget* w) {
                            return qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
                        })));
        if (texts.size() < 3)
            GuiTest::whenModal(answer);
        box->button(QMessageBox::Ok)->click();
    };
    GuiTest::whenModal(answer);
    std::unique_ptr<Buildtool> window;
    TestSupport::captureStdout([&] {
        window = std::make_unique<Buildtool>("", seams);
        EXPECT_TRUE(GuiTest::spinUntil([&] { return texts.size() == 3; }));
        EXPECT_TRUE(GuiTest::waitForUpdateChecks(*window));
    });
    EXPECT_EQ(texts,
              (std::vector<QString>{"A new profile database is ready for download.",
                                    "The profile update was successfully installed.",
                                    kNewText}));
    EXPECT_EQ(parents, (std::vector<const QWidget*>(3, window.get())));
    EXPECT_EQ(open, 1) << "a box showed inside another";
}

TEST(UpdateChecks, ASecondCheckWhileOneRunsIsRefusedWithAWord) {
    GuiKit kit;
    NetTest::ScriptedServer server("", NetTest::ScriptedServer::After::Hold);
    ScopedEnv service("VELORA_SERVICE_HOST", server.hostAndPort().c_str());
    auto window = quietWindow(kit);
    TestSupport::captureStdout([&] {
        child<QAction>(*window, "actionCheck_for_updates")->trigger();
        child<QAction>(*window, "actionUpdate_profile_database")->trigger();
    });
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].text,
              "The last check for updates has not ended yet. Its answer comes when it has.");
    TestSupport::captureStdout([&] { window.reset(); });
}

} // namespace
