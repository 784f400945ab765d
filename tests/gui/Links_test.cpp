// The window's network and Bluetooth library as VeloraBuild opens it: this program is linked
// with vl_gui but not with the library, which the build copies into links/ beside it, as it is
// beside VeloraBuild.
#include "Links.h"

#include "LocalServers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos)
            return true;
    }
    return false;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "gui_links_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

// One test: the library, once opened, stays for the process.
TEST(Links, NetworkLibrariesLoadOnlyWhenTheFirstPostOpensTheLibraryBesideTheProgram) {
    application();
    ASSERT_FALSE(mapped("libQt6Network")) << "loaded at start";
    ASSERT_FALSE(mapped("libQt6Bluetooth")) << "loaded at start";

    QString why;
    const Gui::LinksModule* links = Gui::linksModule(&why);
    ASSERT_NE(links, nullptr) << why.toStdString();
    EXPECT_TRUE(
        mapped(QCoreApplication::applicationDirPath().toStdString() + "/links/libvl_gui_links.so"));
    EXPECT_TRUE(mapped("libQt6Network"));
    EXPECT_EQ(Gui::linksModule(&why), links);

    // A real post through it. python's server takes no POST (501): a failure, after the request
    // reached it.
    TestSupport::TempDir folder;
    const std::string log = folder.path() + "/requests.log";
    NetTest::PythonHttpServer server(folder.path(), log);
    ASSERT_NE(server.port(), 0);
    QObject owner;
    Gui::FormSender* sender = links->newFormSender(&owner);
    int outcome = -1;
    sender->post(QString::fromStdString(server.hostAndPort()),
                 "/bugs/",
                 "id=1&message=hi",
                 5000,
                 10000,
                 [&](bool failed) { outcome = failed ? 1 : 0; });
    QElapsedTimer clock;
    clock.start();
    while (outcome < 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(outcome, 1);
    EXPECT_LT(clock.elapsed(), 5000) << "ended by the time limit, not by the answer";
    std::ifstream requests(log);
    const std::string logged((std::istreambuf_iterator<char>(requests)), {});
    EXPECT_NE(logged.find("\"POST /bugs/ HTTP/1.1\" 501"), std::string::npos) << logged;
}

TEST(Links, ALibraryThatCannotBeOpenedOrHasNoEntryIsRefusedWithTheReason) {
    QString why;
    EXPECT_EQ(Gui::loadLinksModule("/nonexistent/libvl_gui_links.so", &why), nullptr);
    EXPECT_TRUE(why.contains("/nonexistent/libvl_gui_links.so")) << why.toStdString();
    // A real library, but not this one.
    EXPECT_EQ(Gui::loadLinksModule("libexpat.so.1", &why), nullptr);
    EXPECT_TRUE(why.contains(Gui::kLinksEntry)) << why.toStdString();
}
