// The console front end on a fresh copy of the kit and its sample project.
#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code = 0;
    std::string output;
};

class VlbuildTest : public ::testing::Test {
protected:
    VlbuildTest() {
        kit = TestSupport::copyBuildTreeKit(dir.path() + "/kit");
        // A project folder whose name a shell would take as several commands.
        project = dir.path() + "/demo \"q\" ; touch pwned & $(touch pwned2) `touch pwned3`";
        fs::copy(kit + "/projects/Demo", project, fs::copy_options::recursive);
        fs::remove_all(project + "/Output");
        setenv("VELORADIR", kit.c_str(), 1);
    }
    ~VlbuildTest() override { unsetenv("VELORADIR"); }

    // `prefix`: a program that runs vlbuild, such as a time limit.
    ToolRun vlbuild(const std::string& arguments, const std::string& prefix = "") {
        ToolRun run;
        Platform::ProcessResult result = Platform::runProcess(
            prefix + Platform::quoteArgument(VLBUILD) + " " + arguments,
            true,
            [&run](const char* bytes, size_t count) { run.output.append(bytes, count); });
        EXPECT_EQ(result.failedStep, Platform::kStepNone);
        run.code = result.code;
        return run;
    }

    std::vector<std::string> entries(const std::string& archive) {
        ToolRun listing;
        Platform::runProcess(
            "unzip -Z1 " + Platform::quoteArgument(archive),
            true,
            [&listing](const char* bytes, size_t count) { listing.output.append(bytes, count); });
        std::vector<std::string> names;
        size_t start = 0;
        while (start < listing.output.size()) {
            size_t end = listing.output.find('\n', start);
            names.push_back(listing.output.substr(start, end - start));
            start = end == std::string::npos ? listing.output.size() : end + 1;
        }
        return names;
    }

    TestSupport::TempDir dir;
    std::string kit;
    std::string project;
};

bool has(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& entry : names) {
        if (entry == name)
            return true;
    }
    return false;
}

TEST_F(VlbuildTest, BuildsTheSampleIntoRealPackages) {
    ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Running: mkdir -p "), std::string::npos);
    EXPECT_NE(run.output.find("Build complete, time: "), std::string::npos);
    EXPECT_NE(run.output.find("Build complete!\n"), std::string::npos);
    for (const char* tag : {"1", "2"}) {
        std::vector<std::string> names = entries(project + "/Output/" + tag + "/Demo.jar");
        for (const char* name : {"program",
                                 "resources",
                                 "META-INF/MANIFEST.MF",
                                 "velora/runtime.txt",
                                 "velora/VLMidlet.class"})
            EXPECT_TRUE(has(names, name)) << name << " missing from package " << tag;
    }
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(dir.path() + "/" + name)) << name;
        EXPECT_FALSE(fs::exists(project + "/" + name)) << name;
        EXPECT_FALSE(fs::exists(project + "/Output/" + name)) << name;
    }
}

TEST_F(VlbuildTest, ASecondBuildCompilesNothingAndARebuildEverything) {
    std::string file = Platform::quoteArgument(project + "/Demo.vlp");
    ToolRun first = vlbuild(file);
    ASSERT_EQ(first.code, 0) << first.output;
    ToolRun second = vlbuild(file);
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_NE(second.output.find("Nothing to compile: 1 source up to date.\n"), std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("/bin/xgcc "), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("Running: vmlinker"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("Build complete!\n"), std::string::npos) << second.output;
    ToolRun rebuilt = vlbuild("--rebuild " + file);
    ASSERT_EQ(rebuilt.code, 0) << rebuilt.output;
    // The same steps as the first build's, line for line but the completion time.
    auto steps = [](const std::string& output) {
        std::string lines;
        size_t at = 0;
        while ((at = output.find("Running: ", at)) != std::string::npos) {
            size_t end = output.find('\n', at);
            lines += output.substr(at, end - at + 1);
            at = end;
        }
        return lines;
    };
    EXPECT_EQ(steps(rebuilt.output), steps(first.output));
    EXPECT_EQ(rebuilt.output.find("up to date"), std::string::npos) << rebuilt.output;
}

// Read by a real JSON parser, with the project folder's quotes, blanks, "&", "$" and backquotes.
TEST_F(VlbuildTest, EveryBuildWritesACompilationDatabaseBesideTheProject) {
    std::string database = project + "/compile_commands.json";
    for (const char* pass : {"first", "second"}) {
        ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"));
        ASSERT_EQ(run.code, 0) << run.output;
        const std::string program =
            "import json, sys\n"
            "entries = json.load(open(sys.argv[1]))\n"
            "for e in entries:\n"
            "    assert sorted(e) == ['arguments', 'directory', 'file', 'output'], e\n"
            "    print(len(entries), e['directory'], e['file'], e['output'], e['arguments'][0],\n"
            "          e['arguments'][-1] == e['file'])\n";
        ToolRun check;
        Platform::ProcessResult result = Platform::runProcess(
            "python3 -c " + Platform::quoteArgument(program) + " " +
                Platform::quoteArgument(database),
            true,
            [&check](const char* bytes, size_t count) { check.output.append(bytes, count); });
        check.code = result.code;
        EXPECT_EQ(check.code, 0) << pass << "\n" << check.output;
        EXPECT_EQ(check.output,
                  "1 " + project + " " + project + "/./src/main.c " + project + "/Output/main.s " +
                      kit + "/bin/xgcc True\n")
            << pass;
    }
}

TEST_F(VlbuildTest, AKitNamedRelativeToTheStartingFolderWorks) {
    std::string relative = fs::relative(kit, fs::current_path()).string();
    setenv("VELORADIR", relative.c_str(), 1);
    ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"));
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(fs::exists(project + "/Output/1/Demo.jar"));
}

TEST_F(VlbuildTest, ListsTheSelectedDevices) {
    ToolRun run = vlbuild("--devices " + Platform::quoteArgument(project + "/Demo.vlp"));
    ASSERT_EQ(run.code, 0) << run.output;
    // The count, then vendor, device and runtime folder (as a path here) a line each.
    EXPECT_EQ(run.output,
              "6 devices\n"
              "Halcyon\tAria\tprofiles/runtimes/1\n"
              "Halcyon\tVista\tprofiles/runtimes/2\n"
              "Norvik\tN240\tprofiles/runtimes/1\n"
              "Norvik\tN352\tprofiles/runtimes/2\n"
              "Kiro.Mobile\tK1\tprofiles/runtimes/1\n"
              "Tessera\tT5\tprofiles/runtimes/2\n");
    EXPECT_FALSE(fs::exists(project + "/Output")) << "listing built something";
}

TEST_F(VlbuildTest, ABrokenSourceFailsTheBuildWithTheCompilersMessage) {
    std::ofstream(project + "/src/main.c") << "int main(void)\n{\n    return missing;\n}\n";
    ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"));
    EXPECT_EQ(run.code, 1) << "the compiler's own status";
    EXPECT_NE(run.output.find("main.c:3:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Build error (result "), std::string::npos);
    EXPECT_FALSE(fs::exists(project + "/Output/1/Demo.jar"));
}

// A project file that cannot be used has a status of its own, 66 (EX_NOINPUT), apart from a
// compile that fails with 1, and says what is wrong in one line or two, without trace lines.
TEST_F(VlbuildTest, UsageAndProjectFilesThatCannotBeUsed) {
    EXPECT_EQ(vlbuild("").code, 64);
    EXPECT_EQ(vlbuild("--bogus x.vlp").code, 64);
    const std::string none = dir.path() + "/none.vlp";
    const std::string other = dir.path() + "/other.vlp";
    const std::string cut = dir.path() + "/cut.vlp";
    std::ofstream(other) << "<Configuration/>\n";
    std::ofstream(cut) << "<Project name='cut'>\n<Folder";
    struct Case {
        std::string path;
        int code;
        std::string output;
    };
    const Case cases[] = {
        {none,
         66,
         "vlbuild: " + none + ": No such file or directory\nvlbuild: " + none +
             " cannot be read; nothing was built\n"},
        {other, 66, "vlbuild: " + other + " holds no project; nothing was built\n"},
        {cut,
         65,
         "vlbuild: " + cut + ":2: unclosed token\nvlbuild: " + cut +
             " has an XML error; nothing was built\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = vlbuild(Platform::quoteArgument(c.path));
        EXPECT_EQ(run.code, c.code) << c.path << "\n" << run.output;
        EXPECT_EQ(run.output, c.output) << c.path;
    }
    // With the trace lines the reader's own line ends before vlbuild's.
    ToolRun verbose = vlbuild("--verbose " + Platform::quoteArgument(cut));
    EXPECT_EQ(verbose.code, 65);
    EXPECT_NE(verbose.output.find(cut + ":2:  unclosed token\nvlbuild: " + cut + ":2: "),
              std::string::npos)
        << verbose.output;
}

TEST_F(VlbuildTest, HelpVersionAndBadJobsValues) {
    ToolRun help = vlbuild("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* word :
         {"--jobs N", "--launcher CMD", "--verbose", "VELORA_JOBS", "VELORA_COMPILER_LAUNCHER"})
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
    ToolRun version = vlbuild("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.output.rfind("vlbuild ", 0), 0u) << version.output;

    std::string vlp = Platform::quoteArgument(project + "/Demo.vlp");
    for (const char* arguments :
         {"-j", "-j x", "-j -1", "--jobs 1025", "-jfour", "--jobs=", "--launcher"}) {
        ToolRun run = vlbuild(std::string(arguments) + " " + (arguments[2] == 'l' ? "" : vlp));
        EXPECT_EQ(run.code, 64) << arguments << "\n" << run.output;
    }
    EXPECT_FALSE(fs::exists(project + "/Output")) << "a usage error must build nothing";
    setenv("VELORA_JOBS", "lots", 1);
    ToolRun fromEnvironment = vlbuild(vlp);
    unsetenv("VELORA_JOBS");
    EXPECT_EQ(fromEnvironment.code, 64);
    EXPECT_EQ(fromEnvironment.output,
              "vlbuild: VELORA_JOBS must be a number of jobs from 0 to 1024, not \"lots\"\n");

    // The configuration file's value is the same usage error where it applies.
    std::ofstream(kit + "/bin/config.xml")
        << "<Config version=\"1\">\n\t<Property name=\"Jobs\" value=\"lots\"/>\n</Config>\n";
    ToolRun fromFile = vlbuild(vlp);
    EXPECT_EQ(fromFile.code, 64);
    EXPECT_EQ(fromFile.output,
              "vlbuild: Jobs in the configuration file must be a number of jobs "
              "from 0 to 1024, not \"lots\"\n");
    EXPECT_FALSE(fs::exists(project + "/Output")) << "a usage error must build nothing";
    ToolRun overridden = vlbuild("-j 2 " + vlp);
    EXPECT_EQ(overridden.code, 0) << overridden.output;
}

TEST_F(VlbuildTest, AProjectThatIsNoRegularFileFailsToLoadWithoutWaiting) {
    std::string folder = dir.path() + "/folder.vlp";
    std::string pipe = dir.path() + "/pipe.vlp";
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {folder, pipe, std::string("/dev/zero")}) {
        // timeout(1) ends a run that waits on the pipe: status 137 instead of 66.
        ToolRun run = vlbuild(Platform::quoteArgument(path), "timeout -s KILL 20 ");
        EXPECT_EQ(run.code, 66) << path << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("vlbuild: " + path + ": is a ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(path + " cannot be read; nothing was built\n"), std::string::npos)
            << path << "\n"
            << run.output;
    }
}

// A file cut short (a crash while it was saved, a full disk) reads as far as the cut; building
// that part would build a different project, or with the defaults in place of the user's
// settings. vlbuild names the file and the line, builds nothing and exits with EX_DATAERR.
TEST_F(VlbuildTest, AFileWithAnXmlErrorBuildsNothingAndExits65) {
    const std::string vlp = project + "/Demo.vlp";
    const std::string config = kit + "/bin/config.xml";
    const std::string sample = TestSupport::readFile(vlp);
    const std::string settings = "<Config version=\"1\">\n"
                                 "\t<Property name=\"PhoneAddress\" value=\"001122334455\"/>\n"
                                 "\t<Property name=\"IncludeDirectories\" value=\"" +
                                 kit + "/include\"/>\n</Config>";
    struct Case {
        const char* what;
        std::string file;
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"a project cut after its sources",
         vlp,
         sample.substr(0, sample.find("\t<Folder name=\"res\">")),
         ":19: "},
        {"a project cut in a tag", vlp, sample.substr(0, sample.find("value=\"176\"")), ":4: "},
        {"a configuration cut in a tag",
         config,
         settings.substr(0, settings.find("/include")),
         ":3: "},
    };
    for (const Case& c : cases) {
        std::ofstream(vlp, std::ios::binary) << sample;
        fs::remove(config);
        std::ofstream(c.file, std::ios::binary) << c.text;
        ToolRun run = vlbuild(Platform::quoteArgument(vlp));
        EXPECT_EQ(run.code, 65) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find("vlbuild: " + c.file + c.line), std::string::npos)
            << c.what << "\n"
            << run.output;
        EXPECT_NE(run.output.find(c.file + " has an XML error; nothing was built\n"),
                  std::string::npos)
            << c.what << "\n"
            << run.output;
        EXPECT_EQ(run.output.find("Running: "), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(project + "/Output")) << c.what;
        EXPECT_EQ(TestSupport::readFile(c.file), c.text) << c.what << ": the file was changed";
    }
}

// A kit whose profile database or configuration file is there but cannot be read ends the
// build with the path and the reason, whatever shape the fault has.
TEST_F(VlbuildTest, AKitThatCannotBeReadEndsTheBuildWithThePathAndTheReason) {
    const std::string vendors = kit + "/profiles/vendors";
    struct Case {
        const char* what;
        std::string path;
        const char* shape; // "folder", "pipe" or "dangling"
        const char* shown; // what the output tells
    };
    const Case cases[] = {
        {"definitions.txt is a folder",
         vendors + "/definitions.txt",
         "folder",
         "/definitions.txt! (is a folder)"},
        {"a device's runtime.txt is a dangling link",
         vendors + "/Halcyon/Aria/runtime.txt",
         "dangling",
         "/Halcyon/Aria/runtime.txt could not be opened. (No such file or directory)"},
        {"a device's runtime.txt is a named pipe",
         vendors + "/Halcyon/Aria/runtime.txt",
         "pipe",
         "/Halcyon/Aria/runtime.txt could not be opened. (is a named pipe)"},
        {"bin is a dangling link",
         kit + "/bin",
         "dangling",
         "/bin: No such file or directory; the kit cannot be read\n"},
        {"config.xml is a folder",
         kit + "/bin/config.xml",
         "folder",
         "/bin/config.xml: is a folder\nvlbuild: "},
        {"config.xml is a named pipe",
         kit + "/bin/config.xml",
         "pipe",
         "/bin/config.xml: is a named pipe\nvlbuild: "},
    };
    for (const Case& c : cases) {
        const std::string kept = dir.path() + "/kept";
        const bool existed = fs::exists(c.path);
        if (existed)
            fs::rename(c.path, kept);
        if (std::string(c.shape) == "folder")
            fs::create_directory(c.path);
        else if (std::string(c.shape) == "pipe")
            ASSERT_EQ(mkfifo(c.path.c_str(), 0644), 0) << c.what;
        else
            fs::create_symlink(dir.path() + "/nowhere", c.path);
        // timeout(1) ends a run that waits on a pipe: status 137 instead of 66.
        ToolRun run =
            vlbuild(Platform::quoteArgument(project + "/Demo.vlp"), "timeout -s KILL 20 ");
        EXPECT_EQ(run.code, 66) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.path), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_FALSE(fs::exists(project + "/Output")) << c.what;
        fs::remove_all(c.path);
        if (existed)
            fs::rename(kept, c.path);
    }
}

// A runtime file that is there but no regular file (a named pipe here) would hold the copy into
// the package for ever; the packaging names it and fails at once.
TEST_F(VlbuildTest, ANamedPipeInTheRuntimeFolderFailsThePackagingAtOnce) {
    const std::string archive = kit + "/profiles/runtimes/1/VeloraRuntime.jar";
    fs::remove(archive);
    ASSERT_EQ(mkfifo(archive.c_str(), 0644), 0);
    ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"), "timeout -s KILL 20 ");
    EXPECT_EQ(run.code, 255) << run.output;
    EXPECT_NE(run.output.find("Can't read \"" + archive + "\": is a named pipe\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Running: cp -f \"" + archive), std::string::npos) << run.output;
}

// Settings made on Windows: the configuration's include and library folders and the project's
// additional dependencies with "\" build here as the same project's Windows source paths do.
TEST_F(VlbuildTest, WindowsMadeSettingsBuildWithTheirFoldersAndLibraries) {
    std::ofstream(project + "/src/main.c") << "#include <velora.h>\nint main(void) { return 0; }\n";
    fs::create_directories(project + "/lib");
    std::ofstream(project + "/lib/extra.a") << "VeloraLibrary 1\n== extra.s\n\t.text\n";
    std::string vlp = TestSupport::readFile(project + "/Demo.vlp");
    const std::string anchor = "\t<Configuration>\n";
    vlp.insert(vlp.find(anchor) + anchor.size(),
               "\t\t<Property name=\"additionalDependencies\" value=\"lib\\extra.a\"/>\n");
    std::ofstream(project + "/Demo.vlp", std::ios::binary) << vlp;
    const std::string config = "<Config version=\"1\">\n"
                               "\t<Property name=\"IncludeDirectories\" value=\"" +
                               kit +
                               "\\include\"/>\n"
                               "\t<Property name=\"LibraryDirectories\" value=\"" +
                               kit + "\\lib\\pipe\"/>\n</Config>";
    std::ofstream(kit + "/bin/config.xml", std::ios::binary) << config;

    ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"));
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string program = TestSupport::readFile(project + "/Output/program");
    EXPECT_NE(program.find("== lib/extra.a\n"), std::string::npos) << program;
    EXPECT_NE(program.find("== VIZav.ovo\n"), std::string::npos) << program;
    EXPECT_EQ(TestSupport::readFile(kit + "/bin/config.xml"), config);
    EXPECT_EQ(TestSupport::readFile(project + "/Demo.vlp"), vlp);
}

// The screen of a terminal after `bytes`: "\r" goes back to the start of the row, "\033[K"
// clears from there to its end, "\n" starts a new row; other escapes are not used by vlbuild.
// A tool that fails without a word of its own is named with what ended it: a launcher that
// is not there, a compiler that crashed.
TEST_F(VlbuildTest, AToolThatFailsSilentlyIsNamedWithWhatEndedIt) {
    const std::string vlp = Platform::quoteArgument(project + "/Demo.vlp");
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        ToolRun missing =
            vlbuild(std::string("-j ") + jobs + " --launcher /no/such/launcher " + vlp);
        EXPECT_EQ(missing.code, 2) << missing.output;
        EXPECT_NE(missing.output.find("Error 2 on line 721\n/no/such/launcher: could not be "
                                      "started: No such file or directory\n"),
                  std::string::npos)
            << missing.output;
    }
    fs::remove(kit + "/bin/xgcc");
    std::ofstream(kit + "/bin/xgcc") << "#!/bin/sh\nkill -SEGV $$\n";
    fs::permissions(kit + "/bin/xgcc", fs::perms::owner_all);
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        ToolRun crashed = vlbuild(std::string("-j ") + jobs + " " + vlp);
        EXPECT_EQ(crashed.code, 139) << crashed.output;
        EXPECT_NE(crashed.output.find(kit + "/bin/xgcc was killed by signal 11 (SIGSEGV, "
                                            "Segmentation fault)\n"),
                  std::string::npos)
            << crashed.output;
        EXPECT_NE(crashed.output.find("Build error (result 139)"), std::string::npos);
    }
}

// The launcher is a command prefix split into words: two words chain two launchers, and a
// path with a blank is one word only when quoted inside the value.
TEST_F(VlbuildTest, TheLauncherIsSplitIntoWordsAndAQuotedPathWithABlankIsOne) {
    const std::string tools = dir.path() + "/my tools";
    fs::create_directories(tools);
    for (const char* name : {"first", "second"}) {
        std::ofstream(tools + "/" + name)
            << "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/" << name << ".log\"\nexec \"$@\"\n";
        fs::permissions(tools + "/" + name, fs::perms::owner_all);
    }
    const std::string vlp = Platform::quoteArgument(project + "/Demo.vlp");
    const std::string chained = Platform::quoteArgument(tools + "/first") + " " +
                                Platform::quoteArgument(tools + "/second");
    ToolRun run = vlbuild("-j 1 --launcher " + Platform::quoteArgument(chained) + " " + vlp);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(TestSupport::readFile(tools + "/first.log").rfind(tools + "/second\n", 0), 0u);
    EXPECT_EQ(TestSupport::readFile(tools + "/second.log").rfind(kit + "/bin/xgcc\n", 0), 0u);

    fs::remove(tools + "/first.log");
    ToolRun unquoted =
        vlbuild("-j 1 --launcher " + Platform::quoteArgument(tools + "/first") + " " + vlp);
    EXPECT_NE(unquoted.code, 0) << "\"" << tools << "/first\" split at its blank";
    EXPECT_FALSE(fs::exists(tools + "/first.log"));
}

std::vector<std::string> screenRows(const std::string& bytes) {
    std::vector<std::string> rows(1);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string& row = rows.back();
        char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
            row.erase(std::min(column, row.size()));
            i += 2;
        } else {
            if (column < row.size())
                row[column] = c;
            else
                row += c;
            ++column;
        }
    }
    return rows;
}

// vlbuild run on a pseudo-terminal (standard output and standard error both), as in a shell;
// everything the terminal got, read until vlbuild has ended.
// `columns`: the terminal's width, 0 for a terminal that tells none.
ToolRun onTerminal(const std::vector<std::string>& arguments, unsigned short columns = 0) {
    int master = -1;
    struct winsize size = {24, columns, 0, 0};
    pid_t child = forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(VLBUILD)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(VLBUILD, argv.data());
        _exit(127);
    }
    ToolRun run;
    if (child < 0)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        struct pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0)
            continue;
        ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0)
            break; // EIO once vlbuild and everything it started have closed the terminal
        run.output.append(buffer, static_cast<size_t>(count));
    }
    // The terminal closes as vlbuild exits; the exit itself may come a moment later.
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10 * 1000);
    if (ended != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    run.code = ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(master);
    return run;
}

// On a terminal the status line is taken off before any output and drawn again after, so that
// every line of output starts a row of its own, with one job or several.
TEST_F(VlbuildTest, OnATerminalNoOutputIsPrintedOnTheStatusLinesRow) {
    for (const char* jobs : {"1", "4"}) {
        fs::remove_all(project + "/Output");
        ToolRun run = onTerminal({"-j", jobs, project + "/Demo.vlp"});
        ASSERT_EQ(run.code, 0) << jobs << "\n" << run.output;
        EXPECT_NE(run.output.find("\r\033[K["), std::string::npos) << "no status line drawn";
        std::vector<std::string> rows = screenRows(run.output);
        int commands = 0;
        for (const std::string& row : rows) {
            for (const char* word : {"Running: ", "Build complete"}) {
                size_t at = row.find(word);
                EXPECT_TRUE(at == std::string::npos || at == 0) << jobs << " jobs: " << row;
                commands += at == 0 && word[0] == 'R';
            }
        }
        EXPECT_GE(commands, 5) << jobs << "\n" << run.output;
        EXPECT_EQ(rows.back(), "") << jobs << ": the status line was left on the screen";
    }
}

// Each text drawn as the status line, from "\r\033[K[" to the next control character.
std::vector<std::string> statusDraws(const std::string& bytes) {
    std::vector<std::string> draws;
    for (size_t at = bytes.find("\r\033[K["); at != std::string::npos;
         at = bytes.find("\r\033[K[", at + 1)) {
        size_t start = at + 4;
        size_t end = start;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20)
            ++end;
        draws.push_back(bytes.substr(start, end - start));
    }
    return draws;
}

// On a narrow terminal a status line wider than a row would wrap, and each redraw would leave
// a row behind: it is cut to one column less than the width, whatever the width.
TEST_F(VlbuildTest, OnATerminalTheStatusLineFitsTheWidth) {
    std::string vlp = TestSupport::readFile(project + "/Demo.vlp");
    std::string files;
    for (int i = 0; i < 8; ++i) {
        std::string name = "a_source_file_with_a_rather_long_name_" + std::to_string(i) + ".c";
        std::ofstream(project + "/src/" + name)
            << "int f" << i << "(void) { return " << i << "; }\n";
        files += "\t\t<File path=\".\\src\\" + name + "\"/>\n";
    }
    const std::string anchor = "\t\t<File path=\".\\src\\main.c\"/>\n";
    vlp.insert(vlp.find(anchor) + anchor.size(), files);
    std::ofstream(project + "/Demo.vlp", std::ios::binary) << vlp;
    for (unsigned short columns : {40, 80}) {
        fs::remove_all(project + "/Output");
        ToolRun run = onTerminal({"-j", "4", project + "/Demo.vlp"}, columns);
        ASSERT_EQ(run.code, 0) << run.output;
        std::vector<std::string> draws = statusDraws(run.output);
        ASSERT_GE(draws.size(), 10u) << run.output;
        size_t cut = 0;
        for (const std::string& draw : draws) {
            EXPECT_LT(draw.size(), columns) << draw;
            cut += draw.size() >= 3 && draw.compare(draw.size() - 3, 3, "...") == 0;
        }
        EXPECT_GT(cut, 0u) << "no line was long enough to be cut";
    }
}

} // namespace
