// Java ME and Symbian packaging, run with the kit's tools (real cp, zip and unzip).
#include "platform/Process.h"
#include "project/ProjectManager.h"

#include "ChildProcess.h"
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::DeviceList;
using TestSupport::KitFixture;

// The names in a zip archive, as unzip lists them.
std::vector<std::string> archiveEntries(const std::string& archive) {
    std::vector<std::string> names;
    // Standard error is merged in, so when the archive is missing or broken unzip's complaint
    // becomes the list instead of an empty one. The tests look for exact names, and such a text
    // matches none of them.
    std::FILE* pipe = popen(("unzip -Z1 '" + archive + "' 2>&1").c_str(), "r");
    char line[4096];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string name(line);
        // fgets keeps the line end, and a name that still carried it would equal none of the
        // expected ones.
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.push_back(name);
    }
    // popen gives null when no pipe or process could be made. The loop above is then skipped and
    // the caller gets an empty list.
    if (pipe != nullptr)
        pclose(pipe);
    return names;
}

// Whole names are compared: "program" is not found in a list that holds only "x/program" or
// "program.txt".
bool contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& entry : list) {
        if (entry == item)
            return true;
    }
    return false;
}

// Base of the packaging tests. A derived class gives the device list, from which the kit is made,
// and the tests then call build() and look at its result, the files under the output folder, the
// captured trace and what the executor recorded.
class PackagingTest : public ::testing::Test {
protected:
    // All members exist before this body runs, so the manager can be given the executor's address.
    // It keeps using that same object, which is why tests that want fresh records assign to the
    // executor or clear its lists.
    explicit PackagingTest(const DeviceList& devices) : fixture(devices) {
        TestSupport::captureStdout([&] { manager = std::make_unique<ProjectManager>(&executor); });
        projectFolder = fixture.dir().path() + "/proj";
        output = projectFolder + "/Output";
        fixture.dir().write("proj/main.c", "int main(void) { return 0; }\n");
        fixture.dir().write("proj/res.lst", "tone 50 440\nlabel hello\n");
    }

    // Writes the project file anew, opens it and builds it with the shared manager. Several calls
    // in one test work on the same project folder, so output of an earlier call is still there,
    // and the executor's records grow from call to call unless the test resets them.
    int32_t build(const std::vector<std::pair<std::string, std::string>>& properties,
                  const std::vector<std::string>& files,
                  const std::string& criteria = "") {
        std::string path =
            TestSupport::writeProject(projectFolder, "Demo", properties, files, criteria);
        // No test expects -99, so a build that never gave a result can't pass for one that did.
        int32_t result = -99;
        // The trace gets only what goes to standard output. Messages and commands that go through
        // the executor are found in its shown, printed and commands members.
        trace = TestSupport::captureStdout([&] {
            EXPECT_TRUE(manager->openProject(path.c_str()));
            result = manager->build();
        });
        return result;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // manager goes before the executor it points to, and the kit's folder goes last.
    KitFixture fixture;
    TestSupport::RunningExecutor executor;
    std::unique_ptr<ProjectManager> manager;
    std::string projectFolder;
    std::string output;
    std::string trace;
};

// Gives devices Acme/P0 to Acme/P9, all with the same runtime, so that a count of devices (10)
// can't be mistaken for a count of packages (1).
DeviceList tenDevicesOfOneRuntime() {
    DeviceList devices;
    for (int i = 0; i < 10; ++i)
        devices.push_back({"Acme/P" + std::to_string(i), "profiles\\runtimes\\1"});
    return devices;
}

// TEST_F makes its fixture with a constructor without arguments, so each device list needs a small
// class of its own.
class JavaMeOneRuntime : public PackagingTest {
protected:
    JavaMeOneRuntime() : PackagingTest(tenDevicesOfOneRuntime()) {}
};

TEST_F(JavaMeOneRuntime, TenDevicesShareOnePackage) {
    ASSERT_EQ(build({}, {"main.c", "res.lst"}), 0) << executor.shown;
    // The trace counts the devices chosen, not the packages made from them.
    EXPECT_NE(trace.find("Building for 10 devices\n\n"), std::string::npos);
    std::vector<std::string> packages;
    for (auto& entry : fs::directory_iterator(output)) {
        // META-INF holds the manifest for the packages and is no package itself. Every other
        // folder in the output counts as one, so a stray folder would fail the comparison below.
        if (entry.is_directory() && entry.path().filename() != "META-INF")
            packages.push_back(entry.path().filename());
    }
    // The folder's name is the last piece of the runtime: "profiles\runtimes\1" gives "1".
    // Comparing the whole vector checks the name and that there is just one.
    EXPECT_EQ(packages, std::vector<std::string>{"1"});
    std::vector<std::string> entries = archiveEntries(output + "/1/Demo.jar");
    for (const char* name : {"velora/runtime.txt",
                             "velora/VLMidlet.class",
                             "program",
                             "resources",
                             "META-INF/MANIFEST.MF"})
        EXPECT_TRUE(contains(entries, name)) << name << " missing from the package";
    // The runtime's device list and config.h are copied beside the archive, into the package
    // folder.
    EXPECT_TRUE(fs::exists(output + "/1/devices.txt"));
    EXPECT_TRUE(fs::exists(output + "/1/config.h"));
    // The whole text is compared, so the order of the lines, the blank before the first comma in
    // MIDlet-1 and the last line end are all fixed by this test.
    EXPECT_EQ(TestSupport::readFile(output + "/META-INF/MANIFEST.MF"),
              "Manifest-Version: 1.0\n"
              "MIDlet-Vendor: Glimmerfold\n"
              "MIDlet-Name: Demo\n"
              "MIDlet-1: Demo , Demo.png, VLMidlet\n"
              "MIDlet-Version: 1.0\n"
              "MicroEdition-Configuration: CLDC-1.1\n"
              "MicroEdition-Profile: MIDP-2.0\n");
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // printed.
    ASSERT_FALSE(executor.printed.empty());
    // rfind with position 0 can match only at the start, which makes it a test for a prefix. The
    // time after it differs from run to run.
    EXPECT_EQ(executor.printed.back().rfind("Build complete, time: ", 0), 0u);
}

TEST_F(JavaMeOneRuntime, AManifestThatCannotBeWrittenFailsTheBuild) {
    // A folder stands where the manifest should be written, so opening that path for writing fails
    // whatever the user's rights. The folder inside it also keeps a plain remove from clearing the
    // way.
    fs::create_directories(output + "/META-INF/MANIFEST.MF/held");
    // The build's own failures give -1, while a failing tool gives the tool's exit code, as the
    // tests with a missing device list or signing key show.
    EXPECT_EQ(build({}, {"main.c"}), -1) << executor.shown;
    ASSERT_FALSE(executor.printed.empty());
    EXPECT_EQ(executor.printed.back(), "Can't write \"" + output + "/META-INF/MANIFEST.MF\"\n");
    EXPECT_FALSE(fs::exists(output + "/1/Demo.jar")) << "no package without its manifest";
}

TEST_F(JavaMeOneRuntime, WithoutResourcesThePackageHasNone) {
    // The same project as in the ten-device test but without res.lst, the source of the resources
    // file.
    ASSERT_EQ(build({}, {"main.c"}), 0) << executor.shown;
    std::vector<std::string> entries = archiveEntries(output + "/1/Demo.jar");
    EXPECT_TRUE(contains(entries, "program"));
    EXPECT_FALSE(contains(entries, "resources"));
    // The archive alone would not show a command that was given the path of a resources file that
    // doesn't exist, so the commands are searched too.
    for (const std::string& command : executor.commands)
        EXPECT_EQ(command.find("/resources"), std::string::npos) << command;
}

TEST_F(JavaMeOneRuntime, NoSelectedDeviceMakesNoPackage) {
    // The criterion names a device that the kit doesn't have. Choosing nothing is no error: the
    // build gives 0, prints its completion message and makes no package folder.
    ASSERT_EQ(build({}, {"main.c"}, "\t\t<Device is=\"Nothing\"/>\n"), 0) << executor.shown;
    EXPECT_NE(trace.find("Building for 0 devices\n\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(output + "/1"));
    EXPECT_EQ(executor.printed.back().rfind("Build complete, time: ", 0), 0u);
}

TEST_F(JavaMeOneRuntime, BrokenSourceFailsWithTheCompilersMessage) {
    fixture.dir().write("proj/bad.c", "int main(void) { return nope; }\n");
    // The broken file comes first, so there is still work left when its compile fails.
    int32_t result = build({}, {"bad.c", "main.c"});
    EXPECT_NE(result, 0);
    // The compiler's own message, with file name and line, has to reach the executor's output, not
    // just a failing code.
    EXPECT_NE(executor.shown.find("bad.c:1:"), std::string::npos) << executor.shown;
    EXPECT_NE(executor.shown.find("error"), std::string::npos);
    // The count is exact: any step run after the failure would be a third command.
    EXPECT_EQ(executor.commands.size(), 2u) << "the build went on after the failing compile";
}

// The linker would say only "cannot write :" (or, given no argument for the library, take
// the first assembly file as the library to write); the build names the setting instead and
// runs nothing, an empty setting and one never set alike.
TEST_F(JavaMeOneRuntime, LibraryWithoutOutputPathNamesTheSettingAndRunsNothing) {
    using Properties = std::vector<std::pair<std::string, std::string>>;
    // The setting is absent in the first round and present but empty in the second. Both must give
    // the same message.
    for (const Properties& properties : {Properties{{"configType", "lib"}},
                                         Properties{{"configType", "lib"}, {"outputPath", ""}}}) {
        // Assigning replaces the contents but keeps the object where it is, so the manager's
        // pointer stays valid and the second round doesn't see the first one's records.
        executor = TestSupport::RunningExecutor();
        EXPECT_EQ(build(properties, {"main.c"}), -1) << executor.shown;
        // The text after << is evaluated only when the check fails, and then there is at least one
        // command for front() to give.
        EXPECT_TRUE(executor.commands.empty()) << executor.commands.front();
        ASSERT_FALSE(executor.printed.empty());
        EXPECT_EQ(executor.printed.back(),
                  "The library project has no outputPath setting: set the file the library is "
                  "written to\n");
        // The setting is checked before the first compile, so not even the assembly file of main.c
        // may exist.
        EXPECT_FALSE(fs::exists(output + "/main.s"));
    }
}

// Three devices over two runtimes. Both runtimes end in "1", so both packages are made in the same
// output folder.
class JavaMeTwoRuntimes : public PackagingTest {
protected:
    JavaMeTwoRuntimes()
        : PackagingTest({{"Acme/A", "profiles\\runtimes\\1"},
                         {"Acme/B", "profiles\\more\\1"},
                         {"Acme/C", "profiles\\runtimes\\1"}}) {
        // A second runtime whose folder ends in the same piece, with an archive of its own.
        fixture.dir().write("kit/profiles/more/1/devices.txt", "more\n");
        fixture.dir().write("kit/profiles/more/1/config.h", "/* more */\n");
        fixture.dir().write("zipme/more.txt", "from the other runtime\n");
        // zip stores the names as they are given. Changing into zipme first makes the entry plain
        // "more.txt", the name the test looks for.
        std::string command = "cd '" + fixture.dir().path() + "/zipme' && zip -q '" +
                              fixture.kit() + "/profiles/more/1/VeloraRuntime.jar' more.txt";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

TEST_F(JavaMeTwoRuntimes, SameLastPieceSharesAFolderAndTheLaterWins) {
    ASSERT_EQ(build({}, {"main.c"}), 0) << executor.shown;
    std::vector<std::string> copies;
    // Commands that name the runtime archive are counted. Three devices must give two, one for
    // each different runtime and not one for each device.
    for (const std::string& command : executor.commands) {
        if (command.find("VeloraRuntime.jar") != std::string::npos)
            copies.push_back(command);
    }
    ASSERT_EQ(copies.size(), 2u);
    // The order is that of the runtime texts, not of the devices: Acme/A comes first in the list,
    // but "profiles\more\1" sorts before "profiles\runtimes\1" because m is less than r.
    EXPECT_NE(copies[0].find("/profiles/more/1/"), std::string::npos) << "sorted by byte value";
    EXPECT_NE(copies[1].find("/profiles/runtimes/1/"), std::string::npos);
    std::vector<std::string> entries = archiveEntries(output + "/1/Demo.jar");
    // The later archive replaces the earlier one instead of being merged with it, so nothing from
    // the first runtime is left in the package.
    EXPECT_FALSE(contains(entries, "more.txt"));
    EXPECT_TRUE(contains(entries, "velora/runtime.txt"));
    // The device list in the shared folder has been overwritten as well.
    EXPECT_NE(TestSupport::readFile(output + "/1/devices.txt"), "more\n");
}

// The good runtime ends in "1" and sorts before the one ending in "zz", so its package is finished
// by the time the second one fails.
class JavaMeBrokenRuntime : public PackagingTest {
protected:
    JavaMeBrokenRuntime()
        : PackagingTest(
              {{"Acme/A", "profiles\\runtimes\\1"}, {"Acme/Z", "profiles\\runtimes\\zz"}}) {}
};

TEST_F(JavaMeBrokenRuntime, MissingDeviceListEndsTheBuildWithTheCopysCode) {
    fs::create_directories(fixture.kit() + "/profiles/runtimes/zz");
    // With a real archive in place the copy of that file works, and the missing devices.txt is
    // what stops the build.
    fs::copy_file(fixture.kit() + "/profiles/runtimes/1/VeloraRuntime.jar",
                  fixture.kit() + "/profiles/runtimes/zz/VeloraRuntime.jar",
                  fs::copy_options::overwrite_existing);
    // This is cp's own exit code, passed on unchanged. The build's own errors would give -1.
    EXPECT_EQ(build({}, {"main.c"}), 1) << executor.shown;
    // The failing copy is the last command, so nothing ran after it, not even the copy of
    // config.h.
    EXPECT_NE(executor.commands.back().find("/profiles/runtimes/zz/devices.txt"),
              std::string::npos);
    // The runtime before it in the order is complete.
    EXPECT_TRUE(contains(archiveEntries(output + "/1/Demo.jar"), "META-INF/MANIFEST.MF"));
    // Neither the completion message nor an error text of the build's own is printed. What went
    // wrong is told by cp's output.
    EXPECT_TRUE(executor.printed.empty());
}

// A runtime file that is there but is no regular file would hold the copy (a named pipe waits
// for a writer, a device may never end): the packaging names it and fails before copying. The
// named pipe itself is tried on the console build, under a time limit.
TEST_F(JavaMeOneRuntime, ARuntimeFileThatIsNoRegularFileFailsBeforeTheCopies) {
    // One row for each of the three files that are copied from a runtime. The reason is the end of
    // the expected message.
    struct Case {
        const char* file;
        bool device; // a link to /dev/null; otherwise a folder
        const char* reason;
    };
    const Case cases[] = {
        {"VeloraRuntime.jar", false, "is a folder"},
        {"devices.txt", true, "is a device"},
        {"config.h", false, "is a folder"},
    };
    const std::string runtime = fixture.kit() + "/profiles/runtimes/1/";
    for (const Case& c : cases) {
        const std::string path = runtime + c.file;
        const std::string kept = fixture.dir().path() + "/kept";
        // The real file is moved aside and put back at the end of each round, so every case starts
        // from a whole runtime with just one file replaced.
        fs::rename(path, kept);
        // The reason is "is a device" although the path itself is a link, so the check has to
        // follow links to what they lead to.
        if (c.device)
            fs::create_symlink("/dev/null", path);
        else
            fs::create_directory(path);
        // The lists are emptied so that back() and the search for copies see only this round.
        executor.commands.clear();
        executor.printed.clear();
        EXPECT_EQ(build({}, {"main.c"}), -1) << c.file << "\n" << executor.shown;
        ASSERT_FALSE(executor.printed.empty()) << c.file;
        EXPECT_EQ(executor.printed.back(), "Can't read \"" + path + "\": " + c.reason + "\n")
            << c.file;
        // No copy at all may have started, also not of the files that are in order. In the
        // config.h case the archive and the device list could be copied, so all three files must
        // be checked before the first cp.
        for (const std::string& command : executor.commands)
            EXPECT_NE(command.rfind("cp ", 0), 0u) << c.file << ": " << command;
        // On the link this removes the link and not /dev/null. A folder can go this way because it
        // is empty.
        fs::remove(path);
        fs::rename(kept, path);
    }
}

// runtime.txt comes with the profile database, which may have been downloaded: its text must
// not lead the packaging's copies out of the kit or its package folder out of the output folder.
class JavaMeEscapingRuntime : public PackagingTest,
                              public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is set before the fixture is made, so GetParam() can be used in the
    // constructor. The first device has a good runtime, which must not be packaged either.
    JavaMeEscapingRuntime()
        : PackagingTest({{"Acme/A", "profiles\\runtimes\\1"}, {"Acme/B", GetParam()}}) {}
};

TEST_P(JavaMeEscapingRuntime, IsRefusedBeforeItCopiesAnything) {
    // For "profiles\runtimes\.." the last piece is "..", so the package folder would be Output/..,
    // which is the project folder, and the runtime's config.h would be copied over this one.
    fixture.dir().write("proj/config.h", "#define MINE 1\n");
    EXPECT_EQ(build({}, {"main.c"}), -1) << executor.shown;
    EXPECT_EQ(TestSupport::readFile(projectFolder + "/config.h"), "#define MINE 1\n");
    ASSERT_FALSE(executor.printed.empty());
    // The message quotes the runtime as it was written, with its backslashes unchanged.
    EXPECT_EQ(executor.printed.back(), std::string("Bad runtime: \"") + GetParam() + "\"\n");
    // Not even the good runtime's files may have been copied by the time the build is refused.
    for (const std::string& command : executor.commands)
        EXPECT_EQ(command.rfind("cp ", 0), std::string::npos) << command;
}

// Each sorts before "profiles\runtimes\1", so it is the first runtime packaged.
INSTANTIATE_TEST_SUITE_P(Runtimes,
                         JavaMeEscapingRuntime,
                         ::testing::Values("profiles\\runtimes\\..",
                                           "profiles/../../elsewhere/x",
                                           "/abs/runtime",
                                           ".."));

// Adds what a signed Symbian package needs: the SDK folder, a pass phrase, and the certificate and
// key. The base constructor has already made the manager, so it can be set up here.
class SymbianTest : public PackagingTest {
protected:
    SymbianTest() : PackagingTest({{"Acme/A", "profiles\\runtimes\\1"}}) {
        manager->setSymbianSdk((fixture.kit() + "/bin/S60_3rd_FP1").c_str());
        manager->setSigningPassPhrase("open sesame");
        // The signing command names my.cert and my.key without a folder and runs in the project's
        // so folder, so they have to be there.
        fixture.dir().write("proj/so/my.cert", "certificate\n");
        fixture.dir().write("proj/so/my.key", "key\n");
    }
};

TEST_F(SymbianTest, BadUidsAreRefused) {
    // In turn: a capital X, no prefix, a letter that is no hex digit, seven digits and nine
    // digits. What passes in the other tests is 0x and eight hex digits, with capital letters
    // (0xE1234567) or small ones (0x0123abcd).
    for (const char* uid :
         {"0X12345678", "12345678", "0x1234567G", "0x1234567", "0x123456789", ""}) {
        if (*uid == '\0')
            continue; // an empty UID means Java ME
        executor = TestSupport::RunningExecutor();
        EXPECT_EQ(build({{"S60v3UID", uid}}, {"main.c"}), -1) << uid;
        ASSERT_FALSE(executor.printed.empty()) << uid;
        EXPECT_EQ(executor.printed.back(), std::string("Bad UID: \"") + uid + "\"\n");
        // The UID is refused before any template is filled in.
        EXPECT_FALSE(fs::exists(projectFolder + "/so/LauncherApp.pkg")) << uid;
    }
}

TEST_F(SymbianTest, PackagesWithTheSdkToolsAndReplacesTheOldPackage) {
    // A package of the same name is already there, and the build has to replace it.
    fixture.dir().write("proj/so/Demo.sis", "old package");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(build({{"S60v3UID", "0xE1234567"}}, {"main.c"}), 0) << executor.shown;
    std::string so = projectFolder + "/so/";
    // The UID without its 0x takes the place of xxxxxxxx in the template's file names: 0xE1234567
    // gives E1234567.rss and E1234567_reg.rss.
    EXPECT_TRUE(fs::exists(so + "E1234567.rss"));
    EXPECT_TRUE(fs::exists(so + "E1234567_reg.rss"));
    EXPECT_FALSE(fs::exists(so + "xxxxxxxx.rss"));
    // The finished package stands under the project's name, and none may be left under the
    // launcher's.
    EXPECT_FALSE(fs::exists(so + "LauncherApp.sis"));
    EXPECT_NE(TestSupport::readFile(so + "Demo.sis"), "old package");
    // The kit's signing tool writes a zip archive, so the listing used for the Java packages works
    // here too.
    std::vector<std::string> entries = archiveEntries(so + "Demo.sis");
    EXPECT_TRUE(contains(entries, "program"));
    EXPECT_TRUE(contains(entries, "LauncherApp.pkg"));
    // One UID is filled in in two forms: without 0x in the name of the program, and with it after
    // UID and SECUREID.
    EXPECT_EQ(TestSupport::readFile(so + "LauncherApp.mmp")
                  .rfind("TARGET          E1234567.exe\nTARGETTYPE      exe\nUID             "
                         "0x100039CE 0xE1234567\n"
                         "SECUREID        0xE1234567\n",
                         0),
              0u);
    // The package list names the linked program by its full path, so it is found although the
    // tools run in another folder.
    EXPECT_NE(TestSupport::readFile(so + "LauncherApp.pkg")
                  .find("\"" + projectFolder + "/Output/program\" - "),
              std::string::npos);
    EXPECT_NE(TestSupport::readFile(so + "LauncherApp.pkg").find("%{\"Glimmerfold\"}"),
              std::string::npos);

    // Compiles and the link come before these. The last three commands are the packaging steps,
    // whose order is fixed.
    std::vector<std::string> tail(executor.commands.end() - 3, executor.commands.end());
    EXPECT_EQ(tail[0], "bldmake bldfiles");
    EXPECT_EQ(tail[1], "abld build gcce urel");
    EXPECT_EQ(tail[2],
              fixture.kit() +
                  "/bin/S60_3rd_FP1/Epoc32/tools/CreateSIS create -cert my.cert -key my.key "
                  "-pass \"open sesame\" LauncherApp.pkg");
    // The executor records each command twice: commands holds what really ran, with the pass
    // phrase, and shown holds what the user sees, with the mask.
    EXPECT_EQ(executor.shown.find("sesame"), std::string::npos) << "the pass phrase was shown";
    EXPECT_NE(executor.shown.find("-pass ******** LauncherApp.pkg"), std::string::npos);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The tools run in the so folder, but the process as a whole must not be left there, since
    // relative paths elsewhere in it would then lead to other files.
    EXPECT_EQ(std::string(here), before) << "the build changed the process's folder";
}

TEST_F(SymbianTest, PassPhraseFromAFileIsUsedAndMasked) {
    // Only the first line, without its line end, is the pass phrase. The quotes in it test the
    // escaping in the command.
    std::string file = fixture.dir().write("phrase.txt", "from \"file\"\nsecond line\n");
    // The variable is set only while the second manager is made, so the build below proves that
    // its value is taken up at that time. The fixture's manager was made earlier and can't show
    // this.
    setenv("VELORA_SIGN_PASSPHRASE_FILE", file.c_str(), 1);
    std::unique_ptr<ProjectManager> other;
    TestSupport::captureStdout([&] { other = std::make_unique<ProjectManager>(&executor); });
    unsetenv("VELORA_SIGN_PASSPHRASE_FILE");
    other->setSymbianSdk((fixture.kit() + "/bin/S60_3rd_FP1").c_str());
    std::string path =
        TestSupport::writeProject(projectFolder, "Demo", {{"S60v3UID", "0x0123abcd"}}, {"main.c"});
    int32_t result = -99;
    TestSupport::captureStdout([&] {
        // In a lambda a failing ASSERT leaves only the lambda. The result then stays -99 and the
        // check after it fails.
        ASSERT_TRUE(other->openProject(path.c_str()));
        result = other->build();
    });
    EXPECT_EQ(result, 0) << executor.shown;
    // The phrase from "file" reaches the tool as one argument, with quotes around it and a
    // backslash before each inner quote.
    EXPECT_NE(executor.commands.back().find("-pass \"from \\\"file\\\"\" LauncherApp.pkg"),
              std::string::npos)
        << executor.commands.back();
    EXPECT_EQ(executor.shown.find("from"), std::string::npos);
}

TEST_F(SymbianTest, APassPhraseFileThatCannotBeReadIsReportedInTheOutput) {
    std::string folder = fixture.dir().file("phrase folder");
    std::string pipe = fixture.dir().file("phrase pipe");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // The texts for the folder and the pipe are the build's own. The one for the missing file is
    // the system's error text.
    const std::pair<std::string, const char*> cases[] = {
        {folder, "is a folder"},
        {pipe, "is a named pipe"},
        {fixture.dir().file("missing"), "No such file or directory"},
    };
    const std::string vlp = TestSupport::writeProject(
        fixture.dir().file("signed"), "Signed", {{"S60v3UID", "0x12345678"}}, {});
    // A structured binding can't be captured by reference directly in C++17, so the lambda below
    // captures the path under a new name.
    for (const auto& [path, reason] : cases) {
        // In a child with a time limit: a manager that waits on the pipe fails here. The
        // report waits for the build that signs: while the manager is being made, its
        // executor (the window, which holds the manager) is not made yet.
        TestSupport::ChildResult child = TestSupport::runInChild(
            [&path = path, &vlp] {
                // The variable is set in the child only, so the test's own process needs no
                // clean-up.
                setenv("VELORA_SIGN_PASSPHRASE_FILE", path.c_str(), 1);
                TestSupport::RecordingExecutor recorder;
                TestSupport::captureStdout([&] {
                    ProjectManager manager(&recorder);
                    // A report made too early ends the child by a signal, which the check of
                    // child.signal below sees.
                    if (!recorder.printed.empty())
                        std::abort();
                    // The result of the build doesn't matter here, only the message it leaves in
                    // the recorder.
                    if (manager.openProject(vlp.c_str()))
                        (void)manager.build();
                });
                // This stands outside the capture, so the texts reach the child's real output,
                // from which the parent reads them.
                for (const std::string& text : recorder.printed)
                    std::printf("%s", text.c_str());
            },
            10);
        EXPECT_EQ(child.signal, 0) << path;
        // The report has to be the first text printed. Others from the rest of the build may
        // follow.
        EXPECT_EQ(child.output.rfind(
                      "Can't read the pass phrase file \"" + path + "\": " + reason + "\n", 0),
                  0u)
            << child.output;
    }
}

// A pass phrase of any text hides only itself: the signing tool gets it, and every command
// is shown as it ran but for that one argument.
TEST_F(SymbianTest, OnlyThePassPhraseArgumentIsMasked) {
    // One phrase that also occurs as a letter inside other words of the commands, one equal to the
    // option itself, and one whose quotes have to be escaped.
    const char* phrases[] = {"a", "-pass", "my \"secret\" key's"};
    for (const char* phrase : phrases) {
        executor = TestSupport::RunningExecutor();
        // Every step runs, to be shown.
        fs::remove_all(projectFolder + "/Output");
        manager->setSigningPassPhrase(phrase);
        ASSERT_EQ(build({{"S60v3UID", "0xE1234567"}}, {"main.c", "res.lst"}), 0) << phrase << "\n"
                                                                                 << executor.shown;
        // Makes sure that there are compile and link commands to compare, not only the packaging
        // steps.
        ASSERT_GT(executor.commands.size(), 4u) << phrase;
        const std::string sign = executor.commands.back();
        // The argument is quoted with the same function the command needs. The blanks on both
        // sides keep it from matching part of a longer argument.
        const std::string phraseArgument = " -pass " + Platform::quoteArgument(phrase) + " ";
        const size_t at = sign.find(phraseArgument);
        ASSERT_NE(at, std::string::npos) << sign;
        std::string expected;
        // The expected lines are rebuilt from the commands that really ran. Only the last one, the
        // signing, is changed, and only at the place found above, so a mask anywhere else shows up
        // as a difference.
        for (size_t i = 0; i < executor.commands.size(); ++i) {
            std::string command = executor.commands[i];
            if (i + 1 == executor.commands.size())
                command.replace(at, phraseArgument.size(), " -pass ******** ");
            expected += "Running: " + command + "\n";
        }
        std::string shownLines;
        std::istringstream lines(executor.shown);
        for (std::string line; std::getline(lines, line);) {
            // Output of the tools is left out. Only the lines that announce a command are
            // compared, in order.
            if (line.rfind("Running: ", 0) == 0)
                shownLines += line + "\n";
        }
        EXPECT_EQ(shownLines, expected) << phrase;
    }
}

TEST_F(SymbianTest, AFailingSdkToolGivesItsCode) {
    // The constructor wrote this key. Without it the signing tool exits with 1, and the build
    // hands on that code and the tool's message.
    fs::remove(projectFolder + "/so/my.key");
    EXPECT_EQ(build({{"S60v3UID", "0x0123abcd"}}, {"main.c"}), 1);
    EXPECT_NE(executor.shown.find("CreateSIS: ERROR: key 'my.key' not found"), std::string::npos)
        << executor.shown;
}

TEST_F(SymbianTest, BrokenOrMissingTemplates) {
    std::string templates = fixture.kit() + "/profiles/runtimes/S60v3/LauncherTemplate/";
    // This replaces the kit's template with one whose placeholders the build refuses to fill in.
    fixture.dir().write("kit/profiles/runtimes/S60v3/LauncherTemplate/LauncherApp.mmp",
                        "TARGET %s %d %s %s\n");
    EXPECT_EQ(build({{"S60v3UID", "0x0123abcd"}}, {"main.c"}), -1);
    EXPECT_NE(executor.printed.back().find("Bad template"), std::string::npos);
    EXPECT_TRUE(fs::exists(projectFolder + "/so/Bld.inf"))
        << "templates before the broken one stay";

    // Now the template is gone altogether, which gives a different message, one that names its
    // full path.
    fs::remove(templates + "LauncherApp.mmp");
    EXPECT_EQ(build({{"S60v3UID", "0x0123abcd"}}, {"main.c"}), -1);
    EXPECT_EQ(executor.printed.back(), "Can't read \"" + templates + "LauncherApp.mmp\"\n");
}

TEST_F(SymbianTest, ATemplateThatIsNoRegularFileCannotBeRead) {
    // The underscore is there because template is a keyword.
    std::string template_ =
        fixture.kit() + "/profiles/runtimes/S60v3/LauncherTemplate/LauncherApp.mmp";
    // The lambdas have different types, and std::function lets them stand in one array. Each
    // returns 0 when the object was made.
    const std::pair<const char*, std::function<int()>> cases[] = {
        {"folder", [&] { return mkdir(template_.c_str(), 0755); }},
        {"named pipe", [&] { return mkfifo(template_.c_str(), 0644); }},
        {"device", [&] { return symlink("/dev/zero", template_.c_str()); }},
    };
    for (const auto& [kind, make] : cases) {
        // Clears the kit's own template in the first round and the object of the round before in
        // the others. A link is removed without touching /dev/zero.
        fs::remove_all(template_);
        ASSERT_EQ(make(), 0) << kind << ": " << std::strerror(errno);
        // In a child with a time limit: a build that waits on the pipe fails here.
        TestSupport::ChildResult child = TestSupport::runInChild(
            [&] {
                int32_t result = build({{"S60v3UID", "0x0123abcd"}}, {"main.c"});
                // The parent sees only the child's output, so the code and the last message are
                // put into one text, such as "-1 Can't read ...".
                std::printf("%d %s",
                            result,
                            executor.printed.empty() ? "" : executor.printed.back().c_str());
            },
            15);
        EXPECT_EQ(child.signal, 0) << kind;
        EXPECT_EQ(child.output, "-1 Can't read \"" + template_ + "\"\n") << kind;
    }
}

TEST_F(SymbianTest, WithoutExecutorTemplatesAreFilledThenTheFirstToolFails) {
    std::unique_ptr<ProjectManager> bare;
    TestSupport::captureStdout([&] { bare = std::make_unique<ProjectManager>(nullptr); });
    std::string path =
        TestSupport::writeProject(projectFolder, "Demo", {{"S60v3UID", "0x0123abcd"}}, {});
    // It starts at 0 because -1 is expected: if a check inside the lambda stops it early, the test
    // fails.
    int32_t result = 0;
    TestSupport::captureStdout([&] {
        ASSERT_TRUE(bare->openProject(path.c_str()));
        // buildSymbian() is called directly here, so no compile or link comes before it, and the
        // test sets the process's folder to the project itself.
        ASSERT_EQ(chdir(projectFolder.c_str()), 0);
        result = bare->buildSymbian();
    });
    EXPECT_EQ(result, -1);
    // Both files exist although no tool could run, so the templates are all filled in before the
    // first tool is started.
    EXPECT_TRUE(fs::exists(projectFolder + "/so/0123abcd_reg.rss"));
    EXPECT_TRUE(fs::exists(projectFolder + "/so/LauncherApp.pkg"));
}

} // namespace
