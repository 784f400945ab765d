// The build's steps as its caller sees them (numbered, announced, stoppable), and the compile
// step that runs several compiles at once. Internal to the build driver.
#pragma once

#include "build/BuildCommands.h"
#include "build/BuildDriver.h"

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

// Compiles every source in list order, up to job.jobs at once (see buildProject). Returns 0,
// the first failure's result, or kBuildStopped.
int32_t compileSources(const BuildJob& job,
                       BuildCommands& commands,
                       const VLUtil::Vector<VLUtil::String>& sources,
                       StepCounter& steps);

// How every tool of the job runs: in the project folder, ended by the job's stop.
RunOptions runOptions(const BuildJob& job);

// Runs `command` through the job's executor as runOptions() says; -1 without an executor.
int32_t runTool(const BuildJob& job, const VLUtil::String& command);

// The compile command of `source` with the job's launcher (if any) in front.
VLUtil::String
launchedCompileCommand(const BuildJob& job, BuildCommands& commands, const VLUtil::String& source);

} // namespace Brenn
