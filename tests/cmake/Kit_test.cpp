// The build tree's kit (cmake/Kit.cmake) on real configures and builds in temporary folders: a
// copy of this source tree, and a small project that adds a generated kit file through the hook.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using TestSupport::TempDir;

namespace {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Runs cmake with `args`; its output (both streams) comes back in `output`.
int cmake(const std::vector<std::string>& args, std::string& output) {
    TestSupport::ChildResult result = TestSupport::runCommand(VL_CMAKE, args, 240);
    output = result.output;
    return result.signal ? -1 : result.exitCode;
}

// Every file below `root` with its bytes and whether it is executable.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        bool executable = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        files[fs::relative(entry.path(), root).string()] =
            (executable ? "x:" : "-:") + TestSupport::readFile(entry.path().string());
    }
    return files;
}

// This source tree without its build folders and git data.
void copySourceTree(const std::string& to) {
    const fs::path from = std::getenv("VL_SOURCE_DIR");
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (name == "build" || name.rfind("build-", 0) == 0 || name == ".git" || name == "out")
            continue;
        fs::copy(entry.path(), fs::path(to) / name, fs::copy_options::recursive);
    }
}

// The paths whose bytes or mode differ between two snapshots, or that only one has.
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [path, bytes] : a)
        if (!b.count(path) || b.at(path) != bytes)
            out += " " + path;
    for (const auto& entry : b)
        if (!a.count(entry.first))
            out += " " + entry.first;
    return out;
}

} // namespace

TEST(Kit, ConfiguringAndBuildingWriteOnlyIntoTheBuildTreesKit) {
    TempDir dir;
    const std::string source = dir.file("source"), build = dir.file("build");
    copySourceTree(source);
    const auto before = snapshot(source);
    std::string output;
    ASSERT_EQ(0, cmake({"-S", source, "-B", build, "-DVL_BUILD_TESTS=OFF"}, output)) << output;
    ASSERT_EQ(0, cmake({"--build", build, "--target", "vl_kit"}, output)) << output;
    EXPECT_EQ("", differences(before, snapshot(source))) << "the source tree changed";

    // The build kit is the source kit, file by file with the same modes, and the generated
    // files: the font, the window's icons and the runtime archives, so that a build against
    // it packages at once.
    auto kit = snapshot(build + "/kit");
    EXPECT_EQ("-:" + TestSupport::readFile(kFont), kit["bin/vlspec.fon"]);
    kit.erase("bin/vlspec.fon");
    for (const char* runtime : {"1", "2"}) {
        const std::string archive =
            "profiles/runtimes/" + std::string(runtime) + "/VeloraRuntime.jar";
        ASSERT_EQ(1u, kit.count(archive)) << archive;
        TestSupport::ChildResult listing = TestSupport::runCommand(
            "/usr/bin/unzip", {"-p", build + "/kit/" + archive, "velora/runtime.txt"});
        EXPECT_EQ(listing.output, "Velora runtime " + std::string(runtime) + "\n") << archive;
        kit.erase(archive);
    }
    EXPECT_EQ(1u, kit.count("bin/gfx/ikon16x16.png"));
    for (auto entry = kit.begin(); entry != kit.end();)
        entry = entry->first.rfind("bin/gfx/", 0) == 0 ? kit.erase(entry) : std::next(entry);
    EXPECT_EQ("", differences(snapshot(source + "/kit"), kit));
    EXPECT_EQ('x', kit["bin/VeloraEmu"][0]);
    EXPECT_EQ(1u, kit.count("profiles/vendors/.attic/Old1/runtime.txt"));

    // A changed kit file is copied again, and a new one joins.
    dir.write("source/kit/bin/README.md", "changed\n");
    dir.write("source/kit/docs/added.txt", "added\n");
    ASSERT_EQ(0, cmake({"--build", build, "--target", "vl_kit"}, output)) << output;
    EXPECT_EQ("changed\n", TestSupport::readFile(build + "/kit/bin/README.md"));
    EXPECT_EQ("added\n", TestSupport::readFile(build + "/kit/docs/added.txt"));
}

TEST(Kit, AGeneratedFileJoinsTheKitThroughTheHookAndWinsOverTheSources) {
    TempDir dir;
    const std::string kitModule = std::string(std::getenv("VL_SOURCE_DIR")) + "/cmake/Kit.cmake";
    dir.write("project/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(KitHook NONE)\n"
              "include(" +
                  kitModule +
                  ")\n"
                  "add_custom_command(OUTPUT ${VL_KIT_DIR}/bin/gfx/open.png\n"
                  "  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/made.png\n"
                  "          ${VL_KIT_DIR}/bin/gfx/open.png\n"
                  "  DEPENDS ${PROJECT_SOURCE_DIR}/made.png)\n"
                  "add_custom_target(icons DEPENDS ${VL_KIT_DIR}/bin/gfx/open.png)\n"
                  "vl_kit_add_generated(icons OUTPUTS bin/gfx/open.png)\n");
    dir.write("project/made.png", "generated icon\n");
    dir.write("project/kit/bin/gfx/open.png", "stale copy in the source kit\n");
    dir.write("project/kit/bin/tool", "#!/bin/sh\n");
    std::string output;
    const std::string build = dir.file("build");
    ASSERT_EQ(0, cmake({"-S", dir.file("project"), "-B", build}, output)) << output;
    ASSERT_EQ(0, cmake({"--build", build, "--target", "vl_kit"}, output)) << output;
    EXPECT_EQ("generated icon\n", TestSupport::readFile(build + "/kit/bin/gfx/open.png"));
    EXPECT_EQ("#!/bin/sh\n", TestSupport::readFile(build + "/kit/bin/tool"));
    EXPECT_EQ(TestSupport::readFile(kFont), TestSupport::readFile(build + "/kit/bin/vlspec.fon"));
}
