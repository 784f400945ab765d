/*
 * Tests how a ProjectManager picks a phone and sends a package to it, without a real device. A
 * fixed chooser stands in for the user, a feed supplies the lookup results, and a recording
 * executor keeps the commands and messages it is given. selectPhone answers 1 for a stored phone,
 * 0 for a failure and 2 for a cancelled choice, and it changes the configuration and its file only
 * in the first case. sendToPhone builds one obexpush command from the project, the runtime and the
 * stored phone.
 */
#include "project/ProjectManager.h"

#include "ChildProcess.h"
#include "FeedServiceLookup.h"
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::captureStdout;

using TestSupport::FixedChooser;
using TestSupport::pushService;

class PhoneTest : public ::testing::Test {
protected:
    // The kit folder has to exist before the manager is built, because the manager reads its
    // configuration from there while it is constructed.
    PhoneTest() : fixture(TestSupport::DeviceList{{"Acme/One", "profiles\\runtimes\\1"}}) {
        captureStdout([&] { manager = std::make_unique<ProjectManager>(&executor); });
        configFile = fixture.kit() + "/bin/config.xml";
    }
    // The lookup factory is shared by the whole process and would otherwise carry this test's feed
    // into the next one.
    ~PhoneTest() override { Brenn::setServiceLookupFactory({}); }

    // Runs "Select phone" against a device offering `services`; returns what it printed.
    std::string select(int answer, std::vector<Brenn::SdpLookupResult> services, int& result) {
        auto feed = std::make_shared<TestSupport::Feed>();
        feed->results = std::move(services);
        TestSupport::useFeed(feed);
        FixedChooser chooser(answer);
        // The chooser is a local object and the manager keeps only its address, so the pointer is
        // taken back before this method returns.
        manager->setPhoneChooser(&chooser);
        std::string printed = captureStdout([&] { result = manager->selectPhone(); });
        manager->setPhoneChooser(nullptr);
        return printed;
    }

    TestSupport::KitFixture fixture;
    TestSupport::RecordingExecutor executor;
    // Declared after the executor and the fixture, so it is destroyed before them; it holds the
    // executor's address.
    std::unique_ptr<ProjectManager> manager;
    std::string configFile;
};

TEST_F(PhoneTest, ChosenPhoneIsStoredAndSavedAtOnce) {
    int result = -1;
    // Two services are on offer, on ports 9 and 4; the first one is expected to be stored.
    select(1, {pushService(9), pushService(4)}, result);
    EXPECT_EQ(1, result);
    EXPECT_STREQ("010203040506", manager->getConfig()->phoneAddress.c_str());
    EXPECT_EQ(9, manager->getConfig()->phonePort);
    // The test never calls saveConfig: selectPhone itself has to have written the file.
    std::string saved = TestSupport::readFile(configFile);
    EXPECT_NE(std::string::npos, saved.find("010203040506")) << saved;
}

TEST_F(PhoneTest, EveryOtherOutcomeLeavesConfigurationAndFileAlone) {
    manager->getConfig()->phoneAddress = "0123456789ab";
    manager->getConfig()->phonePort = 7;
    // Writes the old phone out first, so that the file has content an unwanted save would change.
    ASSERT_TRUE(manager->saveConfig());
    const std::string before = TestSupport::readFile(configFile);
    struct Case {
        const char* name;
        int answer;
        bool withService;
        int result;
        // Has to occur in the printed text. An empty string is found in any text, so the cancelled
        // case demands nothing of the output.
        const char* line;
    };
    const Case cases[] = {
        {"cancelled", Brenn::kPhoneChoiceCancelled, true, 2, ""},
        {"no service", 1, false, 0, "No service found!\n"},
        {"two devices", 2, true, 0, "2 devices selected!\n"},
    };
    for (const Case& c : cases) {
        int result = -1;
        std::vector<Brenn::SdpLookupResult> services;
        if (c.withService)
            services.push_back(pushService(9));
        std::string printed = select(c.answer, services, result);
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_NE(std::string::npos, printed.find(c.line)) << c.name << ": " << printed;
        EXPECT_STREQ("0123456789ab", manager->getConfig()->phoneAddress.c_str()) << c.name;
        EXPECT_EQ(7, manager->getConfig()->phonePort) << c.name;
        EXPECT_EQ(before, TestSupport::readFile(configFile)) << c.name;
    }
}

TEST_F(PhoneTest, PhoneThatCannotBeSavedIsNotChosen) {
    manager->getConfig()->phoneAddress = "0123456789ab";
    // A file-size limit stands in for a full disk: the configuration cannot be written.
    auto child = TestSupport::runInChild([&] {
        // Ignoring the signal makes a write beyond the limit fail with an error; by default the
        // signal would end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        // The limit holds for the whole process, which is why this part runs in a child and the
        // test process keeps its own limits.
        setrlimit(RLIMIT_FSIZE, &limit);
        auto feed = std::make_shared<TestSupport::Feed>();
        feed->results = {pushService(9)};
        TestSupport::useFeed(feed);
        FixedChooser chooser(1);
        manager->setPhoneChooser(&chooser);
        int result = manager->selectPhone(); // prints to the pipe, which has no size limit
        // The leading line feed starts a fresh line whatever was printed before, and the parent
        // searches for the text including it.
        std::printf("\nresult %d %s\n", result, manager->getConfig()->phoneAddress.c_str());
        // What the executor recorded exists only in the child's memory, so it is sent to the
        // parent through the output.
        for (const std::string& text : executor.printed)
            std::printf("shown: %s", text.c_str());
    });
    EXPECT_EQ(0, child.exitCode);
    // Result 0 with the old address: after the failed save the new phone must not stay in memory
    // either.
    EXPECT_NE(std::string::npos, child.output.find("\nresult 0 0123456789ab\n")) << child.output;
    // The window shows what the executor prints: both reasons reach it.
    EXPECT_NE(std::string::npos,
              child.output.find("shown: Could not write the configuration to " + fixture.kit() +
                                "/bin/config.xml\n"))
        << child.output;
    EXPECT_NE(
        std::string::npos,
        child.output.find("shown: Could not save the configuration; the phone is not stored\n"))
        << child.output;
}

TEST_F(PhoneTest, WithoutAChooserNothingIsSelected) {
    int result = -1;
    captureStdout([&] { result = manager->selectPhone(); });
    EXPECT_EQ(0, result);
    EXPECT_EQ(executor.printed,
              std::vector<std::string>{"No device chooser to select a phone with\n"});
}

TEST_F(PhoneTest, SendRunsObexpushOnTheRuntimesPackage) {
    // The blank in the folder name is deliberate: the path has to arrive in quotes to remain one
    // argument.
    std::string folder = fixture.dir().path() + "/my demo";
    captureStdout([&] { manager->newProject(folder.c_str()); });
    manager->getProject()->setName("Demo");
    manager->getConfig()->phoneAddress = "0123456789ab";
    manager->getConfig()->phonePort = 9;
    executor.answer = [](const std::string&) { return 245; };

    int32_t result = 0;
    std::string printed =
        captureStdout([&] { result = manager->sendToPhone("profiles\\runtimes\\3"); });
    EXPECT_EQ(245, result); // obexpush's own failure, passed up
    EXPECT_EQ("Should use runtime profiles\\runtimes\\3\nsending Output/3/\n", printed);
    ASSERT_EQ(1u, executor.commands.size());
    // The last part of "profiles\runtimes\3" names the output folder, the project name gives
    // Demo.jar, and address and port follow in that order.
    EXPECT_EQ("obexpush \"" + folder + "/Output/3/Demo.jar\" 0123456789ab 9", executor.commands[0]);
}

// Takes away one requirement at a time: first a manager with a project but no executor, then one
// with an executor but no project. Both give -1, and no command may be run.
TEST_F(PhoneTest, SendWithoutExecutorOrProjectFails) {
    std::unique_ptr<ProjectManager> bare;
    captureStdout([&] { bare = std::make_unique<ProjectManager>(nullptr); });
    int32_t result = 0;
    captureStdout([&] { bare->newProject("/p"); });
    captureStdout([&] { result = bare->sendToPhone("profiles\\runtimes\\1"); });
    EXPECT_EQ(-1, result);

    captureStdout([&] { result = manager->sendToPhone("x"); });
    EXPECT_EQ(-1, result);
    EXPECT_EQ(executor.printed, std::vector<std::string>{"No project open to send\n"});
    EXPECT_TRUE(executor.commands.empty());
}

} // namespace
