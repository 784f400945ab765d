/*
 * Gives a test its own kit and its own project file, and runs commands for real while keeping a
 * record of them. The constructor copies the tools and runtimes, writes the device definitions,
 * runs the archive script over the finished tree and last of all points VELORADIR at it; the
 * destructor puts the variable back. Because that variable belongs to the whole process, fixtures
 * that overlap have to be destroyed in reverse order.
 */
#include "KitFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace TestSupport {

namespace fs = std::filesystem;

KitFixture::KitFixture(const DeviceList& devices) {
    const char* source = std::getenv("VL_SOURCE_DIR");
    std::string repoKit = std::string(source ? source : VL_SOURCE_TREE) + "/kit";
    kit_ = dir_.path() + "/kit";
    fs::create_directories(kit_ + "/profiles");
    for (const char* part : {"bin", "include", "lib"})
        fs::copy(repoKit + "/" + part, kit_ + "/" + part, fs::copy_options::recursive);
    fs::copy(
        repoKit + "/profiles/runtimes", kit_ + "/profiles/runtimes", fs::copy_options::recursive);
    // The error_code overload reports a failure here instead of throwing, and the result is
    // deliberately not looked at.
    std::error_code ignored;
    fs::remove(kit_ + "/bin/config.xml", ignored);
    dir_.write("kit/profiles/vendors/definitions.txt", "VL_PROF_SUPPORT_CAMERA,Camera\n");
    for (const auto& [device, runtime] : devices)
        dir_.write("kit/profiles/vendors/" + device + "/runtime.txt", runtime + "\n");
    int status =
        std::system(("'" + kit_ + "/bin/make-runtime-archives' '" + kit_ + "' >/dev/null").c_str());
    EXPECT_EQ(status, 0);
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag tells a variable that was unset from one that was set to an empty text.
    const char* previous = std::getenv("VELORADIR");
    hadPrevious_ = previous != nullptr;
    previous_ = previous ? previous : "";
    setenv("VELORADIR", kit_.c_str(), 1);
}

KitFixture::~KitFixture() {
    if (hadPrevious_)
        setenv("VELORADIR", previous_.c_str(), 1);
    else
        unsetenv("VELORADIR");
}

std::string writeProject(const std::string& folder,
                         const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& properties,
                         const std::vector<std::string>& files,
                         const std::string& criteria) {
    // Names, values and paths go in without XML escaping, so callers must pass text that is valid
    // inside an attribute.
    std::string text = "<Project name=\"" + name + "\">\n\t<Configuration>\n";
    for (const auto& [key, value] : properties)
        text += "\t\t<Property name=\"" + key + "\" value=\"" + value + "\"/>\n";
    text += "\t</Configuration>\n\t<Criteria>\n" + criteria +
            "\t</Criteria>\n\t<Folder name=\"files\">\n";
    for (const std::string& file : files)
        text += "\t\t<File path=\"" + file + "\"/>\n";
    text += "\t</Folder>\n</Project>\n";
    fs::create_directories(folder);
    std::string path = folder + "/" + name + ".vlp";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

int32_t RunningExecutor::execute(const VLUtil::String& commandLine,
                                 bool showOutput,
                                 const Brenn::RunOptions& options) {
    commands.push_back(commandLine.c_str());
    shown += "Running: " + std::string(Brenn::shownCommandLine(commandLine).c_str()) + "\n";
    VLUtil::String error;
    // The callback has no captures and receives this object as its context. Output is appended as
    // it arrives, so `shown` holds the command line, then its output, then the error text.
    int32_t result = Brenn::runTool(
        commandLine,
        showOutput,
        options,
        [](void* context, const char* bytes, size_t count) {
            static_cast<RunningExecutor*>(context)->shown.append(bytes, count);
        },
        this,
        &error);
    shown += error.c_str();
    return result;
}

} // namespace TestSupport
