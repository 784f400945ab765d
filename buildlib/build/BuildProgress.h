// What a build tells its caller while it runs, and how the caller stops it. Both are plain
// interfaces without Qt: the window's build thread and the console build use them alike.
//
// Threads: the build calls a BuildProgress on the thread that runs the build; a caller on
// another thread (a window) passes the news on itself. A StopRequest may be set from any
// thread, and from a signal handler.
#pragma once

#include "platform/Process.h"
#include "util/String.h"

#include <cstdint>

namespace Brenn {

enum class BuildStepKind { OutputFolder, Resources, Compile, Link, DeadCode, Package };

// "mkdir", "resources", "compile", "link", "dead-code", "package".
const char* buildStepKindName(BuildStepKind kind);

struct BuildStep {
    BuildStepKind kind = BuildStepKind::OutputFolder;
    int32_t index = 0;   // 1 to count, fixed by the step's place in the build, whatever runs first
    int32_t count = 0;   // the build's steps in all
    VLUtil::String file; // the source of a compile, otherwise the file the step writes
    // The step ran nothing: what it makes was up to date. Such a step is started and finished
    // at once, so that counts of finished steps still reach `count`.
    bool upToDate = false;
};

class BuildProgress {
public:
    // A step begins; with several jobs, several compiles may be running at once.
    virtual void stepStarted(const BuildStep& step) = 0;
    // A step has ended with `result` (0: success), its output shown already.
    virtual void stepFinished(const BuildStep& step, int32_t result) = 0;

protected:
    ~BuildProgress() = default;
};

// The runner's stop flag: requested, it ends the running tools at once (at every job count),
// and no further step starts.
using StopRequest = Platform::StopFlag;

// The result of a build that a stop request ended, as a shell reports an interrupted command.
inline constexpr int32_t kBuildStopped = 130;

} // namespace Brenn
