// A kit for one test: a copy of the repository's kit tools and runtimes in a temporary folder,
// with a profile database of the test's own devices, made the process's VELORADIR for the
// life of the object. Also a recording executor and a small project-file writer.
#pragma once

#include "config/CommandExecutor.h"

#include "TempDir.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

using DeviceList = std::vector<std::pair<std::string, std::string>>;

class KitFixture {
public:
    // `devices`: (vendor/device, runtime text as runtime.txt holds it).
    explicit KitFixture(const DeviceList& devices);
    ~KitFixture();

    const std::string& kit() const { return kit_; }
    TempDir& dir() { return dir_; }

private:
    TempDir dir_;
    std::string kit_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Writes a project file `name`.vlp in `folder` with the given properties (after the defaults
// the reader supplies) and files (stored paths), returns its path.
std::string writeProject(const std::string& folder,
                         const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& properties,
                         const std::vector<std::string>& files,
                         const std::string& criteria = "");

// Records every command and printed text; each command's result comes from `answer` (0 when
// it is not set).
class RecordingExecutor : public Brenn::CommandExecutor {
public:
    virtual ~RecordingExecutor() = default;
    using Brenn::CommandExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override {
        commands.push_back(commandLine.c_str());
        folders.push_back(options.folder.c_str());
        (void)showOutput;
        return answer ? answer(commands.back()) : 0;
    }
    void print(const VLUtil::String& text) override { printed.push_back(text.c_str()); }

    std::vector<std::string> commands;
    std::vector<std::string> folders; // each command's working folder
    std::vector<std::string> printed;
    std::function<int32_t(const std::string&)> answer;
};

// Runs every command for real (Brenn::runTool) and records the commands, the text shown (as
// the console shows it) and the printed paragraphs.
class RunningExecutor : public Brenn::CommandExecutor {
public:
    virtual ~RunningExecutor() = default;
    using Brenn::CommandExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override;
    void print(const VLUtil::String& text) override {
        printed.push_back(text.c_str());
        shown += text.c_str();
    }

    std::vector<std::string> commands;
    std::vector<std::string> printed;
    std::string shown;
};

} // namespace TestSupport
