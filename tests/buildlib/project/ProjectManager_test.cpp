/*
 * Tests ProjectManager as a front end uses it: creating, opening, importing and saving projects,
 * telling listeners, keeping the configuration and selecting devices. The fixtures lay out a small
 * kit with a device database in a temporary folder before they build the manager, since it reads
 * both while it is constructed. Opening or importing replaces the current project, and a failure
 * leaves none and tells no listener. The last tests use names that are not valid UTF-8 and demand
 * that saving and reopening keeps their bytes and the devices they select.
 */
#include "project/ProjectManager.h"

#include "ChildProcess.h"
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::KitFixture;

// Writes each notification as "name:event" into a log that several recorders share, so the order
// between different listeners can be checked as well.
class Recorder : public Brenn::ProjectManagerListener {
public:
    Recorder(const char* name, std::vector<std::string>& log) : name(name), log(log) {}
    virtual ~Recorder() = default;
    void settingsChanged() override { log.push_back(name + ":settings"); }
    void treeChanged() override { log.push_back(name + ":tree"); }
    void profilesChanged() override { log.push_back(name + ":profiles"); }
    void criteriaChanged() override { log.push_back(name + ":criteria"); }

    std::string name;
    // A reference, not a copy: the log belongs to the test and has to outlive the recorder.
    std::vector<std::string>& log;
};

// A kit with two devices and a manager without an executor; neither project nor listener is set at
// the start.
class ProjectManagerTest : public ::testing::Test {
protected:
    ProjectManagerTest()
        : fixture(TestSupport::DeviceList{{"Acme/One", "profiles\\runtimes\\1"},
                                          {"Acme/Two", "profiles\\runtimes\\2"}}) {
        TestSupport::captureStdout([&] { manager = std::make_unique<ProjectManager>(nullptr); });
    }

    KitFixture fixture;
    std::unique_ptr<ProjectManager> manager;
};

TEST_F(ProjectManagerTest, ListenersHearTheFourNotificationsGrouped) {
    std::vector<std::string> log;
    Recorder first("A", log), second("B", log);
    manager->addListener(&first);
    manager->addListener(&second);
    // The folder does not exist: creating a project only keeps its path, with a slash added at the
    // end.
    EXPECT_TRUE(manager->newProject("/does/not/exist"));
    // One kind of notification goes to all listeners, in the order they were added, before the
    // next kind begins.
    EXPECT_EQ(log,
              (std::vector<std::string>{"A:settings",
                                        "B:settings",
                                        "A:tree",
                                        "B:tree",
                                        "A:profiles",
                                        "B:profiles",
                                        "A:criteria",
                                        "B:criteria"}));
    ASSERT_NE(manager->getProject(), nullptr);
    EXPECT_EQ(manager->getProject()->getDirectory(), "/does/not/exist/");

    log.clear();
    // Starts as true so that only a real "false" from openProject can satisfy the check.
    bool opened = true;
    TestSupport::captureStdout(
        [&] { opened = manager->openProject(fixture.dir().file("missing.vlp").c_str()); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(manager->getProject(), nullptr) << "a failed open leaves no project";
    EXPECT_TRUE(log.empty());

    // This file is sound XML but has no Project element, so the open fails for a different reason
    // than a missing file, with the same silence towards listeners.
    std::string onlyConfiguration = fixture.dir().write("c.vlp", "<Configuration/>");
    TestSupport::captureStdout([&] { opened = manager->openProject(onlyConfiguration.c_str()); });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(log.empty());
}

TEST_F(ProjectManagerTest, ImportReplacesTheProjectAndNotifiesOnlyOnSuccess) {
    std::vector<std::string> log;
    Recorder listener("A", log);
    manager->addListener(&listener);
    manager->newProject("/old");
    // Drops the four notifications of newProject, so that the count below belongs to the import
    // alone.
    log.clear();
    std::string vcproj = fixture.dir().write(
        "vc/App.vcproj",
        "<VisualStudioProject ProjectType=\"Visual C++\" Version=\"8.00\" Name=\"App\">\n"
        "<Files><Filter Name=\"Source Files\"><File RelativePath=\".\\main.c\"/></Filter></Files>\n"
        "</VisualStudioProject>\n");
    bool imported = false;
    std::string output =
        TestSupport::captureStdout([&] { imported = manager->importVcproj(vcproj.c_str()); });
    ASSERT_TRUE(imported);
    EXPECT_EQ(manager->getProject()->getName(), "App");
    EXPECT_EQ(log.size(), 4u);
    // main.c does not exist yet. The import still succeeds, keeps the path as it was written and
    // lists it as not found.
    EXPECT_NE(output.find("not found in any letter case (kept as written):\n  .\\main.c\n"),
              std::string::npos)
        << output;

    // Differs from the ".\main.c" of the project only in letter case. The second import looks at
    // the disk again and has to accept it as the same file, so the message goes away.
    fixture.dir().write("vc/MAIN.C", "int main(void) { return 0; }\n");
    output = TestSupport::captureStdout([&] { imported = manager->importVcproj(vcproj.c_str()); });
    ASSERT_TRUE(imported);
    EXPECT_EQ(output.find("not found"), std::string::npos) << output;

    log.clear();
    std::string old = fixture.dir().write("vc/Old.vcproj",
                                          "<VisualStudioProject Version=\"7.10\" Name=\"Old\"/>");
    TestSupport::captureStdout([&] { imported = manager->importVcproj(old.c_str()); });
    EXPECT_FALSE(imported);
    // The project from the import before is gone as well: a failed import does not fall back to
    // it.
    EXPECT_EQ(manager->getProject(), nullptr);
    EXPECT_TRUE(log.empty());
}

// Only a front end that asks for it gets what was read before an XML error, and only when the
// error came after the Project element; the read still says Malformed, with the line.
TEST_F(ProjectManagerTest, APartlyReadFileGivesWhatCameBeforeTheErrorOnlyWhenKept) {
    using Partly = ProjectManager::PartlyRead;
    const std::string cut = "<Project name=\"Cut\">\n<Folder name=\"src\">\n"
                            "<File path=\"a.c\"/>\n</Wrong>\n<File path=\"b.c\"/>\n";
    std::string path = fixture.dir().write("cut/Cut.vlp", cut);
    std::vector<std::string> log;
    Recorder listener("A", log);
    manager->addListener(&listener);
    Virtanel::XML::ReadResult read;
    bool opened = true;
    // Without the third argument a partly read file is refused, and listeners are told nothing.
    TestSupport::captureStdout([&] { opened = manager->openProject(path.c_str(), &read); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(manager->getProject(), nullptr);
    EXPECT_TRUE(log.empty());

    TestSupport::captureStdout(
        [&] { opened = manager->openProject(path.c_str(), &read, Partly::Keep); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(read.kind, Virtanel::XML::ReadResult::Malformed);
    EXPECT_EQ(read.line, 4u);
    ASSERT_NE(manager->getProject(), nullptr);
    EXPECT_EQ(manager->getProject()->getName(), "Cut");
    const Brenn::Folder* root = manager->getProject()->getRoot();
    ASSERT_EQ(root->getChildren().size(), 1);
    // Only a.c is in the folder; nothing after the error may be taken in.
    EXPECT_EQ(static_cast<const Brenn::Folder*>(root->getChildren()[0])->getChildren().size(), 1);
    // A project that was kept in part is announced with the same four notifications as a whole
    // one.
    EXPECT_EQ(log.size(), 4u);

    // Nothing to keep: an error before the Project element, or a file that cannot be read.
    const std::string nothing[] = {fixture.dir().write("early.vlp", "<Project name=\"x\"\n"),
                                   fixture.dir().file("missing.vlp")};
    for (const std::string& none : nothing) {
        TestSupport::captureStdout(
            [&] { opened = manager->openProject(none.c_str(), &read, Partly::Keep); });
        EXPECT_FALSE(opened) << none;
        EXPECT_EQ(manager->getProject(), nullptr) << none;
        // The result has to say that the file was not read whole even when there was no file to
        // read.
        EXPECT_FALSE(read.isWhole()) << none;
    }
}

// A failed import says why in one line that names the file.
TEST_F(ProjectManagerTest, AFailedImportSaysWhy) {
    struct Case {
        const char* bytes;
        // The part of the message after the path. Errors of the XML itself begin with a line
        // number, such as ":2:"; complaints about the content have none.
        const char* why;
    };
    const Case cases[] = {
        {"<VisualStudioProject Version=\"7.10\" Name=\"Old\"/>",
         ": the project is of format version 7.10; only version 8.00 is imported"},
        {"<VisualStudioProject Name=\"None\"/>",
         ": the project names no format version; only version 8.00 is imported"},
        {"<Project name=\"P\"/>", ": the file holds no Visual C++ project"},
        {"<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>\n<VisualStudioProject/>",
         ":1: unknown encoding"},
        {"<VisualStudioProject Version=\"8.00\" Name=\"Cut\">\n<Files>", ":2: no element found"},
    };
    for (const Case& c : cases) {
        std::string path = fixture.dir().write("vc/P.vcproj", c.bytes);
        VLUtil::String why;
        bool imported = true;
        // The second argument would receive the read result; null leaves it out, and the reason
        // arrives through the third.
        TestSupport::captureStdout(
            [&] { imported = manager->importVcproj(path.c_str(), nullptr, &why); });
        EXPECT_FALSE(imported) << c.bytes;
        EXPECT_EQ(std::string(why.c_str()), path + c.why) << c.bytes;
    }
    // For a file that cannot be opened the reason is the system's own error text, again behind the
    // path.
    VLUtil::String why;
    bool imported = false;
    TestSupport::captureStdout([&] {
        imported =
            manager->importVcproj(fixture.dir().file("vc/none.vcproj").c_str(), nullptr, &why);
    });
    EXPECT_FALSE(imported);
    EXPECT_EQ(std::string(why.c_str()),
              fixture.dir().file("vc/none.vcproj") + ": No such file or directory");
}

TEST_F(ProjectManagerTest, SaveAndOpenRoundTrip) {
    std::string path = fixture.dir().file("p/Demo.vlp");
    // With no project open, saving has to report failure and leave no text behind at the path.
    EXPECT_FALSE(manager->saveProject(path.c_str())) << "no project is open";
    EXPECT_TRUE(TestSupport::readFile(path).empty());

    // The property value is given as escaped XML; after opening it has to read as plain text, with
    // real quotes, ampersand and angle brackets.
    std::string original = TestSupport::writeProject(fixture.dir().file("p"),
                                                     "Demo",
                                                     {{"Wall", "a &quot;q&quot; &amp; &lt;b&gt;"}},
                                                     {".\\src\\main.c"},
                                                     "\t\t<Has feature=\"Camera\"/>\n");
    bool opened = false;
    TestSupport::captureStdout([&] { opened = manager->openProject(original.c_str()); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(manager->getProject()->getProperty("Wall"), "a \"q\" & <b>");
    ASSERT_TRUE(manager->saveProject(path.c_str()));
    std::string saved = TestSupport::readFile(path);
    TestSupport::captureStdout([&] { opened = manager->openProject(path.c_str()); });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(manager->saveProject(path.c_str()));
    // Two saves are compared with each other, not with the text the helper laid out, so this tests
    // that the writer's own form is stable.
    EXPECT_EQ(TestSupport::readFile(path), saved);
    EXPECT_NE(saved.find("<Has feature=\"Camera\"/>"), std::string::npos);
}

TEST_F(ProjectManagerTest, FailedSaveKeepsTheOldProjectFile) {
    manager->newProject(fixture.dir().path().c_str());
    // 500 values of 34 characters come to 17000 bytes before any markup, far above the limit of
    // 1024 bytes set in the child.
    for (int i = 0; i < 500; ++i)
        manager->getProject()->setProperty(("p" + std::to_string(i)).c_str(),
                                           "a long enough value to fill a disk");
    std::string path = fixture.dir().write("Demo.vlp", "the old project text");
    TestSupport::ChildResult child = TestSupport::runInChild([&] {
        // With the signal ignored, a write beyond the limit returns an error to the program
        // instead of ending it.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Reversed on purpose: the child exits with 0 when the save reports failure, which is the
        // wanted outcome.
        std::exit(manager->saveProject(path.c_str()) ? 1 : 0);
    });
    EXPECT_EQ(child.exitCode, 0) << "the failed write was reported as success";
    // The old text can only still be there if the save does not touch it before the new text has
    // been written in full.
    EXPECT_EQ(TestSupport::readFile(path), "the old project text");
}

TEST_F(ProjectManagerTest, ConfigurationIsReadAndSavedUnderTheKit) {
    Config* config = manager->getConfig();
    ASSERT_NE(config, nullptr);
    ASSERT_NE(manager->getUpdateManager(), nullptr);
    // No configuration was set by the test, so the first include directory is the default, which
    // lies in the kit.
    EXPECT_EQ(config->includeDirectories[0], (fixture.kit() + "/include").c_str());
    config->phoneAddress = "001122334455";
    config->phonePort = 4;
    ASSERT_TRUE(manager->saveConfig());
    std::string text = TestSupport::readFile(fixture.kit() + "/bin/config.xml");
    EXPECT_NE(text.find("\t<Property name=\"PhonePort\" value=\"4\"/>\n"), std::string::npos);

    // A second manager on the same kit shows that the settings come from the file and not from the
    // memory of the first.
    std::unique_ptr<ProjectManager> again;
    TestSupport::captureStdout([&] { again = std::make_unique<ProjectManager>(nullptr); });
    EXPECT_EQ(again->getConfig()->phoneAddress, "001122334455");

    VLUtil::String line;
    TestSupport::captureStdout([&] { line = manager->getCommandLine("main.cpp", 12, false); });
    EXPECT_EQ(line, ("\"" + fixture.kit() + "/bin/Notepad++/Notepad++\" -n12 main.cpp").c_str());
    TestSupport::captureStdout(
        [&] { line = manager->getCommandLine("/kit/dev/profile.h", 0, true); });
    EXPECT_EQ(line, "Notepad /kit/dev/profile.h");
}

// A config.xml with an XML error (cut short) still holds the user's settings: the manager runs
// on the defaults, says so, and never writes them over the file.
TEST_F(ProjectManagerTest, AConfigurationFileWithAnXmlErrorIsNeverSavedOver) {
    const std::string path = fixture.kit() + "/bin/config.xml";
    const std::string cut = "<Config version=\"1\">\n"
                            "\t<Property name=\"PhoneAddress\" value=\"001122334455\"/>\n"
                            "\t<Property name=\"IncludeDirectories\" value=\"/mi";
    // Written after the fixture's manager was built but before the second one, so only "broken"
    // meets the damaged file.
    fixture.dir().write("kit/bin/config.xml", cut);
    TestSupport::RecordingExecutor executor;
    std::unique_ptr<ProjectManager> broken;
    TestSupport::captureStdout([&] { broken = std::make_unique<ProjectManager>(&executor); });
    EXPECT_EQ(broken->getConfig()->phoneAddress, "") << "part of the file was taken";
    EXPECT_EQ(broken->getConfig()->includeDirectories[0], (fixture.kit() + "/include").c_str());
    const Virtanel::XML::ReadResult& read = broken->configReadResult();
    EXPECT_EQ(read.kind, Virtanel::XML::ReadResult::Malformed);
    EXPECT_EQ(read.line, 3u);
    EXPECT_EQ(std::string(ProjectManager::configPath().c_str()), path);

    // Changes a setting, so that there is something to save when the refusal is tested.
    broken->getConfig()->phonePort = 4;
    bool saved = true;
    TestSupport::captureStdout([&] { saved = broken->saveConfig(); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(TestSupport::readFile(path), cut);
    ASSERT_FALSE(executor.printed.empty());
    EXPECT_NE(executor.printed.back().find(path + ":3: "), std::string::npos)
        << executor.printed.back();

    // A file that reads whole is the manager's to write again.
    EXPECT_TRUE(manager->configReadResult().isWhole());
}

TEST_F(ProjectManagerTest, DevicesAndReloading) {
    EXPECT_TRUE(manager->selectDevices().isEmpty()) << "no project, no devices";
    manager->newProject(fixture.dir().path().c_str());
    // A new project has no criteria, so both devices of the fixture are selected.
    EXPECT_EQ(manager->selectDevices().size(), 2);
    // Adds a third device folder that shares a runtime with the first. The manager does not know
    // of it until the database is read again; the open project stays as it is.
    fixture.dir().write("kit/profiles/vendors/Acme/Three/runtime.txt", "profiles\\runtimes\\1\n");
    bool reloaded = false;
    TestSupport::captureStdout([&] { reloaded = manager->reloadProfileDatabase(); });
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(manager->selectDevices().size(), 3);
}

// A profile database on a Latin-1 file system: folder names, device names and descriptions
// that are not UTF-8, beside their UTF-8 twins and a name with a control character. A
// criterion naming any of them selects the same devices after the project is saved and opened
// again.
class ByteNamesTest : public ::testing::Test {
protected:
    // Sets up two pairs of twins, one name in Latin-1 and one in UTF-8. Each twin has a macro of
    // its own, TOUCH against TOUCH8 and WIDTH against WIDTH8, so a description whose bytes were
    // changed from one form to the other would select the wrong device.
    ByteNamesTest()
        : fixture(
              TestSupport::DeviceList{{"Caf\xE9/T\xE9l\xE9", "profiles\\runtimes\\1"},
                                      {"Caf\xC3\xA9/T\xC3\xA9l\xC3\xA9", "profiles\\runtimes\\1"},
                                      {"Plain/Ctl\x01", "profiles\\runtimes\\1"},
                                      {"Plain/Basic", "profiles\\runtimes\\1"}}) {
        // Each line gives a macro its description, which is what criteria refer to. The literals
        // are split after \xE9 and \xA9 because the "c" that follows is a hexadecimal digit and
        // would be taken into the escape.
        fixture.dir().write("kit/profiles/vendors/definitions.txt",
                            "VL_PROF_SUPPORT_TOUCH,\xE9"
                            "cran tactile\n"
                            "VL_PROF_SUPPORT_TOUCH8,\xC3\xA9"
                            "cran tactile\n"
                            "VL_PROF_SUPPORT_TAB,with\ttab\n"
                            "VL_PROF_CONST_WIDTH,Largeur \xE9"
                            "cran,pixels\n"
                            "VL_PROF_CONST_WIDTH8,Largeur \xC3\xA9"
                            "cran,pixels\n");
        // Only the Latin-1 device defines this width, as 176; for the other three the constant
        // with the Latin-1 description is undefined.
        fixture.dir().write("kit/profiles/vendors/Caf\xE9/T\xE9l\xE9/profile.h",
                            "#define VL_PROF_SUPPORT_TOUCH\n#define VL_PROF_CONST_WIDTH 176\n");
        fixture.dir().write("kit/profiles/vendors/Caf\xC3\xA9/T\xC3\xA9l\xC3\xA9/profile.h",
                            "#define VL_PROF_SUPPORT_TOUCH8\n#define VL_PROF_CONST_WIDTH8 176\n");
        fixture.dir().write("kit/profiles/vendors/Plain/Ctl\x01/profile.h",
                            "#define VL_PROF_SUPPORT_TAB\n");
        // Brings the "proj" folder into being, in which the tests save Bytes.vlp.
        fixture.dir().write("proj/main.c", "");
        TestSupport::captureStdout([&] { manager = std::make_unique<ProjectManager>(nullptr); });
    }

    // "vendor/device" of every selected device, in database order, sorted for comparison.
    std::vector<std::string> selected() const {
        std::vector<std::string> names;
        for (const Brenn::Device* device : manager->selectDevices())
            names.push_back(std::string(device->getVendor()->getName().c_str()) + "/" +
                            device->getName().c_str());
        // Sorted by bytes, as the expected names are, so the order of the database plays no part
        // in the comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    KitFixture fixture;
    std::unique_ptr<ProjectManager> manager;
};

TEST_F(ByteNamesTest, CriteriaSelectTheSameDevicesAfterSaveAndReopen) {
    const std::string latin = "Caf\xE9/T\xE9l\xE9", utf8 = "Caf\xC3\xA9/T\xC3\xA9l\xC3\xA9";
    const std::string control = "Plain/Ctl\x01", basic = "Plain/Basic";
    using Names = std::vector<std::string>;
    struct Case {
        const char* kind;
        // Makes a new criterion on each call, because the pointer is handed to a project that is
        // replaced when the file is opened again.
        std::function<Brenn::Criterion*()> make;
        Names expected;
    };
    // In "Constant defined" the Latin-1 device passes with 176 > 100 and the others fail, since
    // undefined is not allowed. In "Constant or undefined" it fails, as 176 is not unequal to 176,
    // and the others pass as undefined. If saving changed the bytes of the name, the constant
    // would be undefined for the Latin-1 device too, and both selections would change.
    const Case cases[] = {
        {"Has",
         [] {
             return new Brenn::Has("\xE9"
                                   "cran tactile");
         },
         {latin}},
        {"Has UTF-8",
         [] {
             return new Brenn::Has("\xC3\xA9"
                                   "cran tactile");
         },
         {utf8}},
        {"Has tab", [] { return new Brenn::Has("with\ttab"); }, {control}},
        {"Lacks",
         [] {
             return new Brenn::Lacks("\xE9"
                                     "cran tactile");
         },
         {utf8, basic, control}},
        {"Is vendor", [] { return new Brenn::Is(true, "Caf\xE9"); }, {latin}},
        {"Is vendor UTF-8", [] { return new Brenn::Is(true, "Caf\xC3\xA9"); }, {utf8}},
        {"Is device", [] { return new Brenn::Is(false, "T\xE9l\xE9"); }, {latin}},
        {"Is device control", [] { return new Brenn::Is(false, "Ctl\x01"); }, {control}},
        {"Not vendor", [] { return new Brenn::Not(true, "Caf\xE9"); }, {utf8, basic, control}},
        {"Not device", [] { return new Brenn::Not(false, "Ctl\x01"); }, {latin, utf8, basic}},
        {"Constant defined",
         [] {
             return new Brenn::Constant(Brenn::GT,
                                        "Largeur \xE9"
                                        "cran,pixels",
                                        100,
                                        false);
         },
         {latin}},
        {"Constant or undefined",
         [] {
             return new Brenn::Constant(Brenn::NE,
                                        "Largeur \xE9"
                                        "cran,pixels",
                                        176,
                                        true);
         },
         {utf8, basic, control}},
    };
    const std::string path = fixture.dir().file("proj/Bytes.vlp");
    for (const Case& c : cases) {
        // A fresh project for each case, so the criterion of the case before does not narrow the
        // selection.
        manager->newProject(fixture.dir().file("proj").c_str());
        manager->getProject()->addCriterion(c.make());
        Names expected = c.expected;
        std::sort(expected.begin(), expected.end());
        // The check before saving separates a wrong selection from a wrong round trip.
        EXPECT_EQ(selected(), expected) << c.kind << ", before saving";
        ASSERT_TRUE(manager->saveProject(path.c_str())) << c.kind;
        bool opened = false;
        TestSupport::captureStdout([&] { opened = manager->openProject(path.c_str()); });
        ASSERT_TRUE(opened) << c.kind;
        // A criterion lost on the way would select all four devices; this stops the test with a
        // clearer reason.
        ASSERT_EQ(manager->getProject()->getCriteria().size(), 1) << c.kind;
        EXPECT_EQ(selected(), expected) << c.kind << ", after reopening";
    }
}

// Everything else a project holds keeps its bytes too; ordinary UTF-8 is written as before.
TEST_F(ByteNamesTest, NamesPropertiesAndPathsKeepTheirBytes) {
    const std::string folder = fixture.dir().file("proj");
    manager->newProject(folder.c_str());
    Brenn::Project* project = manager->getProject();
    project->setName("Caf\xE9");
    // One value is in Latin-1 and the next in UTF-8, so a single file holds both a value that
    // needs its bytes kept apart and one that does not.
    project->setProperty("targetVendor", "Caf\xE9");
    project->setProperty("targetDevice", "T\xC3\xA9l\xC3\xA9");
    Brenn::Folder* sources = new Brenn::Folder(project->getRoot(), "src \xE9t\xE9");
    new Brenn::Sourcefile(".\\src \xE9t\xE9\\caf\xE9.c", sources);
    const std::string path = fixture.dir().file("proj/Bytes.vlp");
    ASSERT_TRUE(manager->saveProject(path.c_str()));
    const std::string saved = TestSupport::readFile(path);
    // The match runs up to the end of the element, so it also fails if a second attribute were
    // added to a value that is valid UTF-8.
    EXPECT_NE(saved.find("<Property name=\"targetDevice\" value=\"T\xC3\xA9l\xC3\xA9\"/>\n"),
              std::string::npos)
        << saved;
    bool opened = false;
    TestSupport::captureStdout([&] { opened = manager->openProject(path.c_str()); });
    ASSERT_TRUE(opened);
    // Opening replaced the project, so the pointer from before must not be used any more and is
    // fetched again.
    project = manager->getProject();
    EXPECT_EQ(project->getName(), "Caf\xE9");
    EXPECT_EQ(project->getProperty("targetVendor"), "Caf\xE9");
    EXPECT_EQ(project->getProperty("targetDevice"), "T\xC3\xA9l\xC3\xA9");
    ASSERT_EQ(project->getRoot()->getChildren().size(), 1);
    const Brenn::ProjectItem* item = project->getRoot()->getChildren()[0];
    EXPECT_EQ(item->getName(), "src \xE9t\xE9");
    ASSERT_EQ(item->getChildren().size(), 1);
    EXPECT_EQ(static_cast<const Brenn::Sourcefile*>(item->getChildren()[0])->getPath(),
              ".\\src \xE9t\xE9\\caf\xE9.c");
    ASSERT_TRUE(manager->saveProject(path.c_str()));
    // Saving what was read gives the same file, so repeated saves do not encode the names a second
    // time.
    EXPECT_EQ(TestSupport::readFile(path), saved);
}

} // namespace
