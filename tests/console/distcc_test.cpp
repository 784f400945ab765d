// vlbuild through the compiler launcher distcc, with two compile hosts that are separate
// network hosts: each a distccd in a network namespace of its own (distcc_hosts.sh). A project
// of 100 C sources in nested folders is built once locally and once through the hosts; both
// hosts must have compiled some of it, and every file the build wrote must be the same.
#include "platform/Process.h"

#include "KitFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSources = 100;
constexpr int kJobs = 8;
constexpr int kSkipped = 77;

struct ToolRun {
    int code = 0;
    std::string output;
};

ToolRun run(const std::string& commandLine) {
    ToolRun result;
    Platform::ProcessResult process =
        Platform::runProcess(commandLine, true, [&result](const char* bytes, size_t count) {
            result.output.append(bytes, count);
        });
    EXPECT_EQ(process.failedStep, Platform::kStepNone) << commandLine;
    result.code = process.code;
    return result;
}

// Every regular file below `folder`, by its path relative to it, with its bytes; but the
// dependency log, which holds the times its files were written.
std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "build.deps")
            files[fs::relative(entry.path(), folder).string()] =
                TestSupport::readFile(entry.path().string());
    }
    return files;
}

// How many compiles a host's distccd log reports as done, and as failed.
struct HostCount {
    int ok = 0;
    int failed = 0;
    // Jobs the client gave up before the host answered (CLI_DISCONN): on a loaded machine a
    // slow connection makes distcc send the source again, to a host, so it is no failure.
    int abandoned = 0;
};

HostCount countCompiles(const std::string& log) {
    HostCount count;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end - start);
        if (line.find("(dcc_job_summary)") != std::string::npos)
            ++(line.find(" COMPILE_OK ") != std::string::npos    ? count.ok
               : line.find(" CLI_DISCONN ") != std::string::npos ? count.abandoned
                                                                 : count.failed);
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return count;
}

class DistccTest : public ::testing::Test {
protected:
    DistccTest() : kit({}) {
        // distccd leaves root for its own user, which must reach the kit's compiler.
        chmod(kit.dir().path().c_str(), 0755);
        project = kit.dir().path() + "/Many";
        kit.dir().write("Many/inc/common.h", "#define SCALE(x) ((x) * 3 + 1)\n");
        std::vector<std::string> files;
        for (int i = 0; i < kSources; ++i) {
            std::string name = "src/group" + std::to_string(i % 7) + "/part" +
                               std::to_string(i / 7) + "/unit" + std::to_string(i) + ".c";
            std::string index = std::to_string(i);
            kit.dir().write("Many/" + name,
                            "#include \"common.h\"\n"
                            "static int table" +
                                index + "[] = {1, 2, 3, " + index +
                                "};\n"
                                "int unit" +
                                index +
                                "(int x) {\n"
                                "    int sum = 0;\n"
                                "    for (int i = 0; i < 4; ++i)\n"
                                "        sum += SCALE(table" +
                                index +
                                "[i] * x);\n"
                                "    return sum;\n"
                                "}\n");
            files.push_back(".\\" + name);
        }
        TestSupport::writeProject(project,
                                  "Many",
                                  {{"configType", "lib"},
                                   {"outputPath", ".\\out\\many.lib"},
                                   {"additionalIncludeDirectories", ".\\inc"}},
                                  files);
        fs::create_directories(kit.dir().path() + "/logs");
        // The linker makes no folders; the project keeps its library folder.
        fs::create_directories(project + "/out");
    }

    // vlbuild on the project with `options`, started by `prefix` (a program and its arguments).
    ToolRun vlbuild(const std::string& options, const std::string& prefix = "") {
        fs::remove_all(project + "/Output");
        fs::remove(project + "/out/many.lib");
        return run(prefix + "timeout -k 5 240 " + Platform::quoteArgument(VLBUILD) + " -j " +
                   std::to_string(kJobs) + " " + options + " " +
                   Platform::quoteArgument(project + "/Many.vlp"));
    }

    ToolRun throughHosts(const std::string& options) {
        setenv("VL_DISTCC_JOBS", std::to_string(kJobs).c_str(), 1);
        return vlbuild(options,
                       "sh " + Platform::quoteArgument(DISTCC_HOSTS_SCRIPT) + " " +
                           Platform::quoteArgument(logs()) + " ");
    }

    std::string logs() { return kit.dir().path() + "/logs"; }
    std::string hostLog(int host) {
        return TestSupport::readFile(logs() + "/host" + std::to_string(host) + ".log");
    }

    TestSupport::KitFixture kit;
    std::string project;
};

TEST_F(DistccTest, BothHostsCompileAndTheFilesEqualALocalBuild) {
    ToolRun local = vlbuild("--launcher \"\"");
    ASSERT_EQ(local.code, 0) << local.output;
    std::map<std::string, std::string> expected = filesBelow(project);
    ASSERT_EQ(expected.count("out/many.lib"), 1u) << local.output;

    ToolRun distributed = throughHosts("--launcher distcc");
    if (distributed.code == kSkipped && distributed.output.rfind("SKIP:", 0) == 0)
        GTEST_SKIP() << distributed.output;
    ASSERT_EQ(distributed.code, 0) << distributed.output;
    EXPECT_NE(distributed.output.find("Running: distcc "), std::string::npos) << distributed.output;

    HostCount first = countCompiles(hostLog(1));
    HostCount second = countCompiles(hostLog(2));
    std::printf("host 1 compiled %d sources, host 2 %d (%d given up by the client and sent "
                "again)\n",
                first.ok,
                second.ok,
                first.abandoned + second.abandoned);
    EXPECT_GT(first.ok, 0) << hostLog(1);
    EXPECT_GT(second.ok, 0) << hostLog(2);
    EXPECT_EQ(first.failed + second.failed, 0) << hostLog(1) << hostLog(2);
    // distcc may not fall back to compiling here (DISTCC_FALLBACK=0), so every source went out.
    EXPECT_EQ(first.ok + second.ok, kSources) << distributed.output;

    std::map<std::string, std::string> built = filesBelow(project);
    EXPECT_EQ(built.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        auto found = built.find(name);
        ASSERT_NE(found, built.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name << " differs from the local build's";
    }
}

TEST_F(DistccTest, ACompileErrorOnAHostFailsTheBuild) {
    kit.dir().write("Many/src/group3/part5/unit38.c", "int broken(void) { return nothing; }\n");
    ToolRun distributed = throughHosts("--launcher distcc");
    if (distributed.code == kSkipped && distributed.output.rfind("SKIP:", 0) == 0)
        GTEST_SKIP() << distributed.output;
    EXPECT_NE(distributed.code, 0) << distributed.output;
    // The host compiler's own message comes back through distcc.
    EXPECT_NE(distributed.output.find("unit38.c:1:"), std::string::npos) << distributed.output;
    EXPECT_EQ(countCompiles(hostLog(1)).failed + countCompiles(hostLog(2)).failed, 1)
        << hostLog(1) << hostLog(2);
    EXPECT_FALSE(fs::exists(project + "/out/many.lib"));
}

} // namespace
