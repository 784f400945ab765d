// The build's steps as its caller sees them (numbered, announced, stoppable), and the compile
// step that runs several compiles at once. Internal to the build driver.
#pragma once

#include "build/BuildCommands.h"
#include "build/BuildDriver.h"
#include "build/DependencyLog.h"

#include <string>
#include <vector>

namespace Brenn {

// Numbers the steps of one build and tells the job's progress of each.
class StepCounter {
public:
    StepCounter(const BuildJob& job, int32_t count) : job_(job), count_(count) {}
    BuildStep step(BuildStepKind kind, const VLUtil::String& file);
    // The step at `index` (for compiles, which have their places fixed up front).
    BuildStep stepAt(BuildStepKind kind, int32_t index, const VLUtil::String& file) const;
    void started(const BuildStep& step) const;
    void finished(const BuildStep& step, int32_t result) const;
    bool stopRequested() const { return job_.stop != nullptr && job_.stop->isRequested(); }
    int32_t next() const { return next_; }
    void skip(int32_t steps) { next_ += steps; }

private:
    const BuildJob& job_;
    int32_t count_;
    int32_t next_ = 1;
};

// What the compile step keeps in the dependency log: which compiles may be skipped, and the
// record of each that ends well. Each compile writes what it read to a file of its own in a
// temporary folder (gcc's DEPENDENCIES_OUTPUT, which takes no blank in its file name, so the
// folder is not the project's), removed with the object.
//
// Behind a launcher the variable is named kLaunchedDependenciesVariable instead, which the
// kit's xgcc hands on as DEPENDENCIES_OUTPUT: ccache refuses to cache a compile that has
// DEPENDENCIES_OUTPUT set, and ends with status 0 without running the compiler at all. Launched
// compiles also get CCACHE_NODIRECT=1: a hit of ccache's direct mode runs nothing that could
// write the file, so every compile it served would be compiled again by the next build.
class CompileRecords {
public:
    CompileRecords(DependencyLog& log, const std::string& toolFolder, bool launched);
    ~CompileRecords();
    CompileRecords(const CompileRecords&) = delete;
    CompileRecords& operator=(const CompileRecords&) = delete;

    bool upToDate(const std::string& assembly, const VLUtil::String& command);
    // The variables compile `index` runs with.
    std::vector<std::string> environment(int32_t index) const;
    // Before compile `index` starts: its old record goes, so that nothing a stop or a crash
    // leaves half-written passes for compiled.
    void started(int32_t index, const std::string& assembly);
    // Compile `index` ended well.
    void finished(int32_t index, const std::string& assembly, const VLUtil::String& command);
    // Where the step `name` (not a compile) has its tool write what it read.
    std::string stepDependencyFile(const char* name) const;
    DependencyLog& log() { return log_; }
    // The times this build has looked up (see FileTimes), for the steps after the compiles.
    FileTimes& times() { return times_; }

private:
    std::string dependencyFile(int32_t index) const;

    DependencyLog& log_;
    FileTimes times_;
    std::string toolFolder_;
    bool launched_;
    std::string folder_;
    std::vector<int64_t> started_;
};

inline constexpr char kLaunchedDependenciesVariable[] = "VELORA_DEPENDENCIES_OUTPUT";

// Which sources `records` (may be null: none) finds up to date. Sources that share an
// assembly file are never up to date.
std::vector<bool> upToDateSources(const BuildJob& job,
                                  BuildCommands& commands,
                                  const VLUtil::Vector<VLUtil::String>& sources,
                                  CompileRecords* records);

// Compiles every source in list order but the `skipped` ones (upToDateSources), up to
// job.jobs at once (see buildProject), recording each that ends well in `records` (may be
// null). Returns 0, the first failure's result, or kBuildStopped.
int32_t compileSources(const BuildJob& job,
                       BuildCommands& commands,
                       const VLUtil::Vector<VLUtil::String>& sources,
                       const std::vector<bool>& skipped,
                       StepCounter& steps,
                       CompileRecords* records);

// How every tool of the job runs: in the project folder, ended by the job's stop.
RunOptions runOptions(const BuildJob& job);

// Runs `command` through the job's executor as runOptions() says, with `environment` added;
// -1 without an executor.
int32_t runTool(const BuildJob& job,
                const VLUtil::String& command,
                const std::vector<std::string>& environment = {});

// packageJavaMe, skipping each runtime whose package's record in `log` (may be null) holds.
int32_t packageJavaMe(const BuildJob& job, bool hasResources, DependencyLog* log);

// The compile command of `source` with the job's launcher (if any) in front.
VLUtil::String
launchedCompileCommand(const BuildJob& job, BuildCommands& commands, const VLUtil::String& source);

} // namespace Brenn
