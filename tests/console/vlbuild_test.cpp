// The console front end on a fresh copy of the kit and its sample project.
#include "platform/Process.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        kit = dir.path() + "/kit";
        fs::copy(std::string(VL_SOURCE_TREE) + "/kit", kit, fs::copy_options::recursive);
        // As in a fresh clone: no runtime archives, no earlier build output.
        for (const char* runtime : {"1", "2"})
            fs::remove(kit + "/profiles/runtimes/" + runtime + "/VeloraRuntime.jar");
        fs::remove_all(kit + "/projects/Demo/Output");
        fs::remove(kit + "/bin/config.xml");
        EXPECT_EQ(std::system(
                      ("'" + kit + "/bin/make-runtime-archives' '" + kit + "' >/dev/null").c_str()),
                  0);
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
    EXPECT_NE(run.output.find("\nHalcyon\tAria\tprofiles\\runtimes\\1\n"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(project + "/Output")) << "listing built something";
}

TEST_F(VlbuildTest, ABrokenSourceFailsTheBuildWithTheCompilersMessage) {
    std::ofstream(project + "/src/main.c") << "int main(void)\n{\n    return missing;\n}\n";
    ToolRun run = vlbuild(Platform::quoteArgument(project + "/Demo.vlp"));
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.output.find("main.c:3:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Build error (result "), std::string::npos);
    EXPECT_FALSE(fs::exists(project + "/Output/1/Demo.jar"));
}

TEST_F(VlbuildTest, UsageAndMissingProject) {
    EXPECT_EQ(vlbuild("").code, 64);
    EXPECT_EQ(vlbuild("--bogus x.vlp").code, 64);
    ToolRun missing = vlbuild(Platform::quoteArgument(dir.path() + "/none.vlp"));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.output.find("holds no project"), std::string::npos);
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
    EXPECT_NE(fromEnvironment.output.find("VELORA_JOBS"), std::string::npos);
}

TEST_F(VlbuildTest, AProjectThatIsNoRegularFileFailsToLoadWithoutWaiting) {
    std::string folder = dir.path() + "/folder.vlp";
    std::string pipe = dir.path() + "/pipe.vlp";
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {folder, pipe, std::string("/dev/zero")}) {
        // timeout(1) ends a run that waits on the pipe: status 124 instead of 1.
        ToolRun run = vlbuild(Platform::quoteArgument(path), "timeout -s KILL 20 ");
        EXPECT_EQ(run.code, 1) << path << "\n" << run.output;
        EXPECT_NE(run.output.find("Failed to load XML file " + path + "\n"), std::string::npos)
            << path << "\n"
            << run.output;
        EXPECT_NE(run.output.find("holds no project"), std::string::npos) << path;
    }
}

} // namespace
