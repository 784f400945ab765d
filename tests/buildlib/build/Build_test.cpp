// The build driver's command lines, checked one by one through a recording executor.
#include "project/ProjectManager.h"
#include "util/Paths.h"

#include "ChildProcess.h"
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::KitFixture;
using TestSupport::RecordingExecutor;
using Properties = std::vector<std::pair<std::string, std::string>>;

// Each test writes a small project, opens and builds it through a ProjectManager that holds a
// recording executor, and compares the recorded command lines as exact text, blanks and quotes
// included. build() carries a test's properties and file list through these steps, and compile()
// spells out the compile line that a default setup should give. The recorder keeps commands in the
// order they were handed over, so a fixed index names a step: the output folder's mkdir is 0, and
// without resources the compiles start at 1. A test that builds twice clears the recorder in
// between, or its indexes would still point at the first build.
class BuildTest : public ::testing::Test {
protected:
    // The runtime folder is given with backslashes on purpose: the packaging test expects the same
    // folder as "/profiles/runtimes/1". The fixture is set up before the body runs, so the kit is
    // there when the manager is made.
    BuildTest() : fixture(TestSupport::DeviceList{{"Acme/Phone", "profiles\\runtimes\\1"}}) {
        TestSupport::captureStdout([&] { manager = std::make_unique<ProjectManager>(&executor); });
        projectFolder = fixture.dir().path() + "/proj";
        output = projectFolder + "/Output";
    }

    // Opens the project and builds it; the trace lines are swallowed.
    int32_t build(const Properties& properties, const std::vector<std::string>& files) {
        // The project file is written afresh from projectFolder as it stands at the call, so a
        // test may change the folder, the properties or the files between two builds with the same
        // manager.
        std::string path = TestSupport::writeProject(projectFolder, "Demo", properties, files);
        // The recorder runs no mkdir; the manifest is written into the folder it would make.
        std::filesystem::create_directories(output + "/META-INF");
        // No test expects -99, so a result that build() never set cannot pass for a real one.
        int32_t result = -99;
        TestSupport::captureStdout([&] {
            // EXPECT rather than ASSERT: a failed open is reported and the build still runs, which
            // gives the caller a result to compare.
            EXPECT_TRUE(manager->openProject(path.c_str()));
            result = manager->build();
        });
        return result;
    }

    // Gives the whole expected compile line for a project with the kit's own include folder and no
    // extra settings. The switches must end with a blank, because "-I" is joined straight onto
    // them. The two blanks after -DVLPIP are the place of an empty extraCmd: with "-DX=1" the same
    // spot reads "-DVLPIP -DX=1 ".
    std::string
    compile(const std::string& assembly, const std::string& switches, const std::string& source) {
        return fixture.kit() + "/bin/xgcc -g -o " + output + "/" + assembly + " " + switches +
               "-I" + fixture.kit() + "/include -DVLPIP  " + projectFolder + "/" + source;
    }

    // Picks commands by how they begin and keeps their order, for checks where the number of such
    // commands matters more than their index.
    std::vector<std::string> commandsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& command : executor.commands) {
            // Comparing from position 0 over the prefix's length is a starts-with test; a command
            // shorter than the prefix compares unequal instead of throwing.
            if (command.compare(0, prefix.size(), prefix) == 0)
                found.push_back(command);
        }
        return found;
    }

    KitFixture fixture;
    RecordingExecutor executor;
    // Declared after the executor it points to, so it is destroyed first and the pointer stays
    // good for its whole life.
    std::unique_ptr<ProjectManager> manager;
    std::string projectFolder;
    // Derived from projectFolder once, in the constructor; a test that changes the project folder
    // must set this again too.
    std::string output;
};

// The switches expected when no warning property is set. The blank at the end is part of the text,
// since tests append further switches directly.
const char* const kSwitches = "-S -O2 -Wno-unused-parameter ";

TEST_F(BuildTest, TheExampleCommandByCommand) {
    // The source's backslashes come out as "/" in the compile line, its leading "./" is kept, and
    // its assembly lands directly in the output folder: ".\src\main.c" gives Output/main.s.
    ASSERT_EQ(build({{"configType", "app"}, {"deadCodeElim", "false"}}, {".\\src\\main.c"}), 0);
    // The three blanks after "vmlinker" are not a slip: an empty extraLinker sits between two of
    // them, as the "-v" case further down shows. The last entry is where packaging begins.
    std::vector<std::string> expected = {
        "mkdir -p \"" + output + "\"",
        compile("main.s", kSwitches, "./src/main.c"),
        "vmlinker   -s" + fixture.kit() + "/lib/pipe -B " + output + "/program " + output +
            "/main.s  VIZav.ovo ",
        "mkdir -p \"" + output + "/META-INF\"",
    };
    // More packaging commands follow these, so the count is a lower bound; it also keeps the loop
    // from reading past the end of the record.
    ASSERT_GE(executor.commands.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(executor.commands[i], expected[i]) << "command " << i;
    const std::string jar = output + "/1/Demo.jar";
    // The manifest folder is zipped last, into a package that the steps before it have already
    // filled.
    EXPECT_EQ(executor.commands.back(), fixture.kit() + "/bin/zip -r -9 " + jar + " META-INF");
    ASSERT_FALSE(executor.printed.empty());
    // The elapsed time differs from run to run, so just the start of the line and its newline are
    // compared. rfind with position 0 matches at the very beginning or not at all.
    EXPECT_EQ(executor.printed.back().rfind("Build complete, time: ", 0), 0u);
    EXPECT_EQ(executor.printed.back().back(), '\n');
}

TEST_F(BuildTest, JavaMePackagingCommandByCommand) {
    // Taken before the build so that the end of the test can show that running a tool in another
    // folder did not move the whole process there.
    const std::string before = VLUtil::getCurrentDirectory().c_str();
    // The recorder runs no mkdir.
    ASSERT_EQ(mkdir(projectFolder.c_str(), 0755), 0);
    // mkdir makes a single level, so the project folder has to come before the output folder
    // inside it.
    ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
    // The resource list adds one command before the compile, which makes four before packaging:
    // mkdir, resources, compile, link. That is the 4 added to the indexes below.
    ASSERT_EQ(build({{"configType", "app"}}, {"main.c", "res.lst"}), 0);
    const std::string runtime = fixture.kit() + "/profiles/runtimes/1";
    const std::string jar = output + "/1/Demo.jar";
    const std::string zip = fixture.kit() + "/bin/zip ";
    // The runtime's jar is copied first under the package's own name, and the zip calls then add
    // to that copy. Resources and program go in with -j, which drops their folder names, while
    // META-INF goes in with -r and keeps its path.
    std::vector<std::string> expected = {
        "mkdir -p \"" + output + "/META-INF\"",
        "mkdir -p \"" + output + "/1\"",
        "cp -f \"" + runtime + "/VeloraRuntime.jar\" \"" + jar + "\"",
        "cp -f \"" + runtime + "/devices.txt\" \"" + output + "/1\"",
        "cp -f \"" + runtime + "/config.h\" \"" + output + "/1\"",
        zip + "-j -9 " + jar + " " + output + "/resources",
        zip + "-j -9 " + jar + " " + output + "/program",
        zip + "-r -9 " + jar + " META-INF",
    };
    // An exact count here, so a stray command after the manifest's zip fails the test as well.
    ASSERT_EQ(executor.commands.size(), 4 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(executor.commands[4 + i], expected[i]) << "command " << 4 + i;
        // The manifest's zip runs in the output folder, every other tool in the project's.
        EXPECT_EQ(executor.folders[4 + i], i + 1 == expected.size() ? output : projectFolder)
            << "command " << 4 + i;
    }
    EXPECT_EQ(std::string(VLUtil::getCurrentDirectory().c_str()), before)
        << "the build changed the process's folder";
}

// The values "1" and "true" turn a warning property on; "yes" and "TRUE" do not, so the match is
// exact in spelling and case. Wextra brings -Wwrite-strings along with it.
TEST_F(BuildTest, CompilerSwitchesFollowTheProperties) {
    struct Case {
        Properties properties;
        std::string switches;
    };
    const std::string base = kSwitches;
    // In the first case Werror and Wall take effect but Wextra="yes" does not, giving "-Werror
    // -Wall ". In the last, Wall="TRUE" leaves the base switches as they are.
    const Case cases[] = {
        {{{"Werror", "1"}, {"Wall", "true"}, {"Wextra", "yes"}}, base + "-Werror -Wall "},
        {{{"Wextra", "1"}}, base + "-Wextra -Wwrite-strings "},
        {{{"Wall", "TRUE"}}, base},
    };
    for (const Case& c : cases) {
        // Without this, index 1 would name the first case's compile in every later round.
        executor.commands.clear();
        ASSERT_EQ(build(c.properties, {"main.c"}), 0);
        EXPECT_EQ(executor.commands[1], compile("main.s", c.switches, "main.c"));
    }
}

TEST_F(BuildTest, IncludeAndDefineAndLinkProperties) {
    // Each property should show up at its own place in the command: include folders after the
    // kit's, extraCmd after -DVLPIP, extraLinker straight after the linker's name. "VLLib.lib" in
    // the dependencies is expected to vanish while extra.ovo stays.
    ASSERT_EQ(build({{"additionalIncludeDirectories", "/inc/a;/inc b"},
                     {"extraCmd", "-DX=1"},
                     {"additionalLibraryDirectories", "/libs"},
                     {"additionalDependencies", "VLLib.lib extra.ovo"},
                     {"extraLinker", "-v"},
                     {"ignoreDefaultLibraryDirectories", "1"}},
                    {"a.c"}),
              0);
    // The include list is split at ";" alone, so "/inc b" stays one folder and is quoted for its
    // blank: -I"/inc b". compile() cannot spell this line, as it has no place for extra folders or
    // extraCmd.
    EXPECT_EQ(executor.commands[1],
              fixture.kit() + "/bin/xgcc -g -o " + output + "/a.s " + kSwitches + "-I" +
                  fixture.kit() + "/include -I/inc/a -I\"/inc b\" -DVLPIP -DX=1 " + projectFolder +
                  "/a.c");
    // Ignoring the default library folders removes the kit's lib/pipe, but the default library
    // VIZav.ovo is still linked.
    EXPECT_EQ(executor.commands[2],
              "vmlinker  -v -s/libs -B " + output + "/program " + output +
                  "/a.s  VIZav.ovo extra.ovo ");

    executor.commands.clear();
    // The other two ignore settings: without the default includes, and with an empty list of
    // additional ones, no -I is left at all. Ignoring the default libraries drops VIZav.ovo and
    // leaves the kit's library folder in place.
    ASSERT_EQ(build({{"ignoreDefaultIncludeDirectories", "true"},
                     {"additionalIncludeDirectories", ""},
                     {"ignoreDefaultLibraries", "true"}},
                    {"a.c"}),
              0);
    EXPECT_EQ(executor.commands[1],
              fixture.kit() + "/bin/xgcc -g -o " + output + "/a.s " + kSwitches + "-DVLPIP  " +
                  projectFolder + "/a.c");
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe -B " + output + "/program " + output +
                  "/a.s  ");
}

TEST_F(BuildTest, DeadCodeEliminationOnlyForTrue) {
    // Unlike the warning properties, this one does not take "1" for true: the link has no -elim
    // and no second linker run follows.
    ASSERT_EQ(build({{"deadCodeElim", "1"}}, {"a.c"}), 0);
    EXPECT_TRUE(commandsStartingWith("vmlinker -no-verify").empty());
    EXPECT_EQ(executor.commands[2].find("-elim"), std::string::npos);

    executor.commands.clear();
    ASSERT_EQ(build({{"deadCodeElim", "true"}, {"extraLinker", "-x"}}, {"a.c"}), 0);
    // Switched on, elimination takes two linker runs. The first is the usual link with -elim
    // added, and the second, with -no-verify, makes the same program from rebuild.s in the project
    // folder. extraLinker is passed to both.
    EXPECT_EQ(executor.commands[2],
              "vmlinker  -x -s" + fixture.kit() + "/lib/pipe -elim -B " + output + "/program " +
                  output + "/a.s  VIZav.ovo ");
    // The doubled slash is part of the expected text; the comparison is by characters, not by
    // path.
    EXPECT_EQ(executor.commands[3],
              "vmlinker -no-verify -x -B " + output + "/program " + projectFolder + "//rebuild.s");
}

TEST_F(BuildTest, FileKindsAndOrder) {
    // Endings decide what happens to a file, in either case of letters: .c and .cpp are compiled,
    // .lst is a resource list, and .S and .asm go to the linker as they are. "main.cpp.bak" and
    // "README" match nothing and appear in no command checked here.
    ASSERT_EQ(build({},
                    {"src\\util.c",
                     "sub\\util.cpp",
                     "main.CPP",
                     "main.cpp.bak",
                     "README",
                     "r\\res.LST",
                     "boot.S",
                     "x.asm"}),
              0);
    // The resource list is sixth in the project but runs directly after the mkdir, before any
    // compile.
    EXPECT_EQ(executor.commands[1],
              "vmlinker  -R " + output + "/resources  " + projectFolder + "/r/res.LST");
    std::vector<std::string> compiles = commandsStartingWith(fixture.kit() + "/bin/xgcc");
    // Must hold before the three lookups below, which would otherwise read past the end.
    ASSERT_EQ(compiles.size(), 3u);
    EXPECT_EQ(compiles[0], compile("util.s", kSwitches, "src/util.c"));
    EXPECT_EQ(compiles[1], compile("util.s", kSwitches, "sub/util.cpp"));
    EXPECT_EQ(compiles[2], compile("main.s", kSwitches, "main.CPP"));
    // Index 5 follows from one mkdir, one resource run and three compiles. Compiled files are
    // followed by two blanks and assembler sources by one, and both keep the project's order.
    EXPECT_EQ(executor.commands[5],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe -B " + output + "/program " + output +
                  "/util.s  " + output + "/util.s  " + output + "/main.s  " + projectFolder +
                  "/boot.S " + projectFolder + "/x.asm VIZav.ovo ");
    // With resources, the package gets them.
    EXPECT_EQ(commandsStartingWith(fixture.kit() + "/bin/zip -j -9 " + output + "/1/Demo.jar " +
                                   output + "/resources")
                  .size(),
              1u);
}

TEST_F(BuildTest, NoSourcesStillLinksAndPackagesWithoutResources) {
    // With nothing to compile the link moves up to index 1 and gets just the default library.
    ASSERT_EQ(build({}, {}), 0);
    EXPECT_EQ(executor.commands[1],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe -B " + output + "/program VIZav.ovo ");
    EXPECT_TRUE(commandsStartingWith(fixture.kit() + "/bin/zip -j -9 " + output + "/1/Demo.jar " +
                                     output + "/resources")
                    .empty());
    // The two that remain add the program and the manifest folder.
    EXPECT_EQ(commandsStartingWith(fixture.kit() + "/bin/zip").size(), 2u);
}

TEST_F(BuildTest, LibraryBuildStopsAfterLinking) {
    // A library goes to outputPath as given, with -L in place of -B, and without the default
    // library VIZav.ovo. The three commands are mkdir, compile and link, so neither packaging nor
    // the completion line follows.
    ASSERT_EQ(build({{"configType", "lib"}, {"outputPath", "out/my.lib"}, {"deadCodeElim", "true"}},
                    {"a.c"}),
              0);
    ASSERT_EQ(executor.commands.size(), 3u);
    // Reading a lib project turns dead-code elimination off.
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe -L out/my.lib " + output + "/a.s  ");
    EXPECT_TRUE(executor.printed.empty());

    executor.commands.clear();
    // An unknown configType gets neither -B nor -L, while the default library is linked as for an
    // app.
    ASSERT_EQ(build({{"configType", "other"}}, {"a.c"}), 0);
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe " + output + "/a.s  VIZav.ovo ");
}

// The build's result is the failing tool's own number, not a general error code. Here 7 comes from
// compiling two.c, so three.c and the link never run; the three commands are mkdir, one.c and
// two.c.
TEST_F(BuildTest, FirstFailingStepEndsTheBuildWithItsResult) {
    executor.answer = [](const std::string& command) {
        if (command.rfind("mkdir", 0) == 0)
            return 1; // never looked at
        return command.find("/two.c") != std::string::npos ? 7 : 0;
    };
    EXPECT_EQ(build({}, {"one.c", "two.c", "three.c"}), 7);
    ASSERT_EQ(executor.commands.size(), 3u);
    EXPECT_NE(executor.commands[2].find("/two.c"), std::string::npos);
    EXPECT_TRUE(executor.printed.empty());

    executor.commands.clear();
    // The same rule in the packaging part: compile and link succeed, the first copy fails with 1,
    // and the completion line is not printed.
    executor.answer = [](const std::string& command) {
        return command.rfind("cp -f", 0) == 0 ? 1 : 0;
    };
    EXPECT_EQ(build({}, {"one.c"}), 1);
    EXPECT_TRUE(executor.printed.empty());
}

TEST_F(BuildTest, NoProjectAndNoExecutor) {
    // With no project open the build ends with 1 before any command; with a project but no
    // executor it ends with -1, so a caller can tell the two apart.
    EXPECT_EQ(manager->build(), 1);
    EXPECT_TRUE(executor.commands.empty());

    std::unique_ptr<ProjectManager> bare;
    TestSupport::captureStdout([&] { bare = std::make_unique<ProjectManager>(nullptr); });
    std::string path = TestSupport::writeProject(projectFolder, "Demo", {}, {"a.c"});
    // Starts at 0, which is not the expected value. A failed ASSERT inside the lambda leaves just
    // the lambda, and the check at the end then fails too.
    int32_t result = 0;
    TestSupport::captureStdout([&] {
        ASSERT_TRUE(bare->openProject(path.c_str()));
        result = bare->build();
    });
    EXPECT_EQ(result, -1);
}

TEST_F(BuildTest, OddFolderNamesStayOneArgument) {
    // A blank makes a path need quotes, and a quote inside the name is written as \" so that it
    // does not end the argument early. The kit's path is unquoted in the same command, so quoting
    // is decided for each argument by itself.
    projectFolder = fixture.dir().path() + "/my proj \"q\" & ; $x `y`";
    output = projectFolder + "/Output";
    ASSERT_EQ(build({}, {"a b.c"}), 0);
    EXPECT_EQ(executor.commands[0],
              "mkdir -p \"" + fixture.dir().path() + "/my proj \\\"q\\\" & ; $x `y`/Output\"");
    EXPECT_EQ(executor.commands[1],
              fixture.kit() + "/bin/xgcc -g -o \"" + fixture.dir().path() +
                  "/my proj \\\"q\\\" & ; $x `y`/Output/a b.s\" " + kSwitches + "-I" +
                  fixture.kit() + "/include -DVLPIP  \"" + fixture.dir().path() +
                  "/my proj \\\"q\\\" & ; $x `y`/a b.c\"");
}

// Folder settings written on Windows name the same places as the project's Windows-written
// source paths: "\" becomes "/" on the command lines, and the stored text stays as it was.
TEST_F(BuildTest, WindowsFolderSettingsUseForwardSlashes) {
    // Relative folders are passed on relative, ".\inc\sub" as -I./inc/sub, and are not joined to
    // the project folder as sources are. They still resolve there because the tools run in the
    // project's folder.
    ASSERT_EQ(build({{"additionalIncludeDirectories", ".\\inc\\sub;..\\shared;/abs/inc"},
                     {"additionalLibraryDirectories", ".\\libs\\mine;libs\\more"}},
                    {".\\src\\a.c"}),
              0);
    EXPECT_EQ(executor.commands[1],
              fixture.kit() + "/bin/xgcc -g -o " + output + "/a.s " + kSwitches + "-I" +
                  fixture.kit() + "/include -I./inc/sub -I../shared -I/abs/inc -DVLPIP  " +
                  projectFolder + "/./src/a.c");
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe -s./libs/mine -slibs/more -B " + output +
                  "/program " + output + "/a.s  VIZav.ovo ");
    Brenn::Project* project = manager->getProject();
    ASSERT_NE(project, nullptr);
    // The saved form must keep the backslashes, so the change to "/" has to be made while a
    // command is built and not in the project's stored properties.
    const std::string saved = project->toXml().c_str();
    EXPECT_NE(saved.find("value=\".\\inc\\sub;..\\shared;/abs/inc\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("value=\".\\libs\\mine;libs\\more\""), std::string::npos) << saved;

    executor.commands.clear();
    // outputPath is converted first and then quoted for its blank, giving "./out dir/my.lib".
    ASSERT_EQ(build({{"configType", "lib"}, {"outputPath", ".\\out dir\\my.lib"}}, {"a.c"}), 0);
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s" + fixture.kit() + "/lib/pipe -L \"./out dir/my.lib\" " + output +
                  "/a.s  ");

    // The additional dependencies, and the configuration's own folders and libraries (a
    // config.xml made on Windows), the same way.
    Config& config = *manager->getConfig();
    // The reference reaches the manager's own configuration, so these edits last into the next
    // build() even though it opens the project again. Clearing first leaves the added entries as
    // the sole defaults on the lines checked below.
    config.includeDirectories.clear();
    config.includeDirectories.add("..\\kit\\include");
    config.libraryDirectories.clear();
    config.libraryDirectories.add("..\\kit\\lib\\pipe");
    config.defaultLibraries.clear();
    config.defaultLibraries.add("pipe\\VIZav.ovo");
    executor.commands.clear();
    // Dependencies are split at blanks, not at ";", and follow the default libraries in their own
    // order, again without VLLib.lib.
    ASSERT_EQ(build({{"additionalDependencies", "lib\\extra.a VLLib.lib .\\more\\b.a"}}, {"a.c"}),
              0);
    EXPECT_EQ(executor.commands[1],
              fixture.kit() + "/bin/xgcc -g -o " + output + "/a.s " + kSwitches +
                  "-I../kit/include -DVLPIP  " + projectFolder + "/a.c");
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s../kit/lib/pipe -B " + output + "/program " + output +
                  "/a.s  pipe/VIZav.ovo lib/extra.a ./more/b.a ");
    const std::string stored = config.toXml().c_str();
    EXPECT_NE(stored.find("value=\"..\\kit\\lib\\pipe\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("value=\"pipe\\VIZav.ovo\""), std::string::npos) << stored;
}

// The same project built for real with the kit's compiler and linker stand-ins: the header is
// found only in the include folder, the library only in the library folder.
TEST_F(BuildTest, AWindowsMadeProjectBuildsWithItsFolderSettings) {
    fixture.dir().write("proj/src/main.c",
                        "#include \"deep.h\"\nint main(void) { return DEEP; }\n");
    fixture.dir().write("proj/inc/sub/deep.h", "#define DEEP 0\n");
    fixture.dir().write("proj/libs/mine/mine.ovo",
                        "VeloraLibrary 1\n== mine.s\n\t.text\nmine:\n\tret\n");
    // Written for the sake of the folder: "out" has to exist before the library build further down
    // puts my.lib there.
    fixture.dir().write("proj/out/keep.txt", "");
    // Declared before the manager that keeps a pointer to it, so it is destroyed after it.
    TestSupport::RunningExecutor running;
    std::unique_ptr<ProjectManager> real;
    TestSupport::captureStdout([&] { real = std::make_unique<ProjectManager>(&running); });
    const Properties windows = {{"additionalIncludeDirectories", ".\\inc\\sub"},
                                {"additionalLibraryDirectories", ".\\libs\\mine"},
                                {"additionalDependencies", "mine.ovo"}};
    std::string path =
        TestSupport::writeProject(projectFolder, "Demo", windows, {".\\src\\main.c"});
    int32_t result = -99;
    TestSupport::captureStdout([&] {
        ASSERT_TRUE(real->openProject(path.c_str()));
        result = real->build();
    });
    EXPECT_EQ(result, 0) << running.shown;
    // The linked program names the libraries that went into it, so this line shows that mine.ovo
    // was found through the converted folder setting.
    EXPECT_NE(TestSupport::readFile(output + "/program").find("== mine.ovo\n"), std::string::npos)
        << running.shown;

    Properties library = windows;
    library.push_back({"configType", "lib"});
    library.push_back({"outputPath", ".\\out\\my.lib"});
    path = TestSupport::writeProject(projectFolder, "Demo", library, {".\\src\\main.c"});
    TestSupport::captureStdout([&] {
        ASSERT_TRUE(real->openProject(path.c_str()));
        result = real->build();
    });
    EXPECT_EQ(result, 0) << running.shown;
    EXPECT_EQ(TestSupport::readFile(projectFolder + "/out/my.lib").rfind("VeloraLibrary 1\n", 0),
              0u)
        << running.shown;
    struct stat info;
    // A backslash is an ordinary character in a POSIX file name, so an unconverted path would have
    // made a file literally called ".\out\my.lib" in the project folder. The stat has to fail.
    EXPECT_NE(stat((projectFolder + "/.\\out\\my.lib").c_str(), &info), 0);
}

// Visual C++ writes lists with a ";" at the end ("inc;"). An empty piece must make no switch:
// a bare "-I" takes the next switch for its folder, so "-I -DVLPIP" leaves VLPIP undefined.
TEST_F(BuildTest, EmptyPiecesOfListSettingsMakeNoSwitch) {
    const std::string kit = fixture.kit();
    struct Case {
        const char* what;
        Properties properties;
        std::string compileSwitches;
        std::string linkFolders;
        std::string libraries;
    };
    // In the second case ";inc;;more" splits into "", "inc", "" and "more", and just the two named
    // pieces become switches. The last case does the same for blanks, which separate dependencies.
    const Case cases[] = {
        {"a trailing separator",
         {{"additionalIncludeDirectories", "inc;"}, {"additionalLibraryDirectories", "libs;"}},
         "-I" + kit + "/include -Iinc ",
         "-s" + kit + "/lib/pipe -slibs ",
         "VIZav.ovo "},
        {"a leading separator and two together",
         {{"additionalIncludeDirectories", ";inc;;more"},
          {"additionalLibraryDirectories", ";;libs"}},
         "-I" + kit + "/include -Iinc -Imore ",
         "-s" + kit + "/lib/pipe -slibs ",
         "VIZav.ovo "},
        {"only separators",
         {{"additionalIncludeDirectories", ";"}, {"additionalLibraryDirectories", ";;"}},
         "-I" + kit + "/include ",
         "-s" + kit + "/lib/pipe ",
         "VIZav.ovo "},
        {"blanks around and between dependencies",
         {{"additionalDependencies", " a.ovo  b.ovo "}},
         "-I" + kit + "/include ",
         "-s" + kit + "/lib/pipe ",
         "VIZav.ovo a.ovo b.ovo "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        executor.commands.clear();
        ASSERT_EQ(build(c.properties, {"a.c"}), 0);
        // The link at index 2 is read below, so a build with fewer commands must stop here.
        ASSERT_GE(executor.commands.size(), 3u);
        EXPECT_EQ(executor.commands[1],
                  kit + "/bin/xgcc -g -o " + output + "/a.s " + kSwitches + c.compileSwitches +
                      "-DVLPIP  " + projectFolder + "/a.c");
        EXPECT_EQ(executor.commands[2],
                  "vmlinker   " + c.linkFolders + "-B " + output + "/program " + output + "/a.s  " +
                      c.libraries);
    }

    // The configuration's lists (config.xml) the same way.
    Config& config = *manager->getConfig();
    // Empty entries are put beside the defaults instead of replacing them, so the expected lines
    // are exactly those of an untouched configuration.
    config.includeDirectories.add("");
    config.libraryDirectories.add("");
    config.defaultLibraries.add("");
    executor.commands.clear();
    ASSERT_EQ(build({}, {"a.c"}), 0);
    EXPECT_EQ(executor.commands[1], compile("a.s", kSwitches, "a.c"));
    EXPECT_EQ(executor.commands[2],
              "vmlinker   -s" + kit + "/lib/pipe -B " + output + "/program " + output +
                  "/a.s  VIZav.ovo ");
}

// The same with the kit's real compiler: the source builds only when VLPIP is defined.
TEST_F(BuildTest, AProjectWithATrailingSeparatorBuildsWithVlpipDefined) {
    fixture.dir().write("proj/a.c",
                        "#include \"deep.h\"\n#ifndef VLPIP\n#error VLPIP undefined\n"
                        "#endif\nint main(void) { return DEEP; }\n");
    fixture.dir().write("proj/inc/deep.h", "#define DEEP 0\n");
    TestSupport::RunningExecutor running;
    std::unique_ptr<ProjectManager> real;
    TestSupport::captureStdout([&] { real = std::make_unique<ProjectManager>(&running); });
    // One folder with the separator after it and one with it in front, since the empty piece falls
    // at a different end of the list each time.
    for (const char* folders : {".\\inc;", ";.\\inc"}) {
        SCOPED_TRACE(folders);
        std::string path = TestSupport::writeProject(
            projectFolder, "Demo", {{"additionalIncludeDirectories", folders}}, {"a.c"});
        // Set anew in each round, so an earlier round's 0 cannot stand in for a build that did not
        // run.
        int32_t result = -99;
        TestSupport::captureStdout([&] {
            ASSERT_TRUE(real->openProject(path.c_str()));
            result = real->build();
        });
        EXPECT_EQ(result, 0) << running.shown;
    }
}

} // namespace

namespace {

// Records the steps as "+kind index/count file" and "-kind index result".
class StepRecorder : public Brenn::BuildProgress {
public:
    virtual ~StepRecorder() = default;
    void stepStarted(const Brenn::BuildStep& step) override {
        std::string file = step.file.c_str();
        // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept. The
        // package step has an empty file name, which is why its event ends in a blank.
        events.push_back("+" + std::string(Brenn::buildStepKindName(step.kind)) + " " +
                         std::to_string(step.index) + "/" + std::to_string(step.count) + " " +
                         file.substr(file.rfind('/') + 1));
    }
    void stepFinished(const Brenn::BuildStep& step, int32_t result) override {
        events.push_back("-" + std::string(Brenn::buildStepKindName(step.kind)) + " " +
                         std::to_string(step.index) + " " + std::to_string(result));
    }
    std::vector<std::string> events;
};

TEST_F(BuildTest, ProgressCountsEveryStepAndAStopRequestEndsTheBuildBeforeTheNext) {
    StepRecorder steps;
    Brenn::StopRequest stop;
    // The manager keeps plain pointers to these two locals and outlives the test's body, so both
    // are taken back at the end.
    manager->setBuildProgress(&steps);
    manager->setStopRequest(&stop);
    EXPECT_EQ(build({{"configType", "app"}}, {"a.c", "sub\\b.cpp", "r.lst"}), 0);
    // Packaging counts as one step although it runs several commands, which gives six: mkdir,
    // resources, two compiles, link and package. Each step finishes before the next one starts.
    const std::vector<std::string> expected = {"+mkdir 1/6 Output",
                                               "-mkdir 1 0",
                                               "+resources 2/6 resources",
                                               "-resources 2 0",
                                               "+compile 3/6 a.c",
                                               "-compile 3 0",
                                               "+compile 4/6 b.cpp",
                                               "-compile 4 0",
                                               "+link 5/6 program",
                                               "-link 5 0",
                                               "+package 6/6 ",
                                               "-package 6 0"};
    EXPECT_EQ(steps.events, expected);

    // Set while the first compile runs (from the executor, as another thread would): the
    // compile ends, counted as stopped although its tool ended well, and nothing more runs.
    steps.events.clear();
    executor.commands.clear();
    executor.printed.clear();
    executor.answer = [&stop](const std::string& command) {
        if (command.find("/a.c") != std::string::npos)
            stop.request();
        return 0;
    };
    EXPECT_EQ(build({{"configType", "app"}}, {"a.c", "sub\\b.cpp"}), Brenn::kBuildStopped);
    // The mkdir and the compile of a.c; b.cpp and the link were never handed to the executor.
    ASSERT_EQ(executor.commands.size(), 2u);
    EXPECT_NE(executor.commands[1].find("/a.c"), std::string::npos);
    // The executor answered 0 for this compile, yet the step is reported with 130, because the
    // request came in while it ran. Its index is 2 as this project has no resource list.
    EXPECT_EQ(steps.events.back(), "-compile 2 130");
    EXPECT_TRUE(executor.printed.empty()) << "a stopped build reported completion";

    // A request set before the build: not even the folder is made.
    executor.commands.clear();
    // The request from the build before is still set: a build does not clear it, so the owner has
    // to call clear() before building again.
    EXPECT_EQ(build({}, {"a.c"}), Brenn::kBuildStopped);
    EXPECT_TRUE(executor.commands.empty());
    stop.clear();
    manager->setBuildProgress(nullptr);
    manager->setStopRequest(nullptr);
}

} // namespace
