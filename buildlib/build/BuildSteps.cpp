#include "build/BuildSteps.h"

#include "platform/Path.h"
#include "platform/Process.h"
#include "util/Text.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace Brenn {

const char* buildStepKindName(BuildStepKind kind) {
    switch (kind) {
    case BuildStepKind::OutputFolder:
        return "mkdir";
    case BuildStepKind::Resources:
        return "resources";
    case BuildStepKind::Compile:
        return "compile";
    case BuildStepKind::Link:
        return "link";
    case BuildStepKind::DeadCode:
        return "dead-code";
    case BuildStepKind::Package:
        return "package";
    }
    return "";
}

BuildStep StepCounter::step(BuildStepKind kind, const VLUtil::String& file) {
    return stepAt(kind, next_++, file);
}

BuildStep StepCounter::stepAt(BuildStepKind kind, int32_t index, const VLUtil::String& file) const {
    BuildStep step;
    step.kind = kind;
    step.index = index;
    step.count = count_;
    step.file = file;
    return step;
}

void StepCounter::started(const BuildStep& step) const {
    if (job_.progress != nullptr)
        job_.progress->stepStarted(step);
}

void StepCounter::finished(const BuildStep& step, int32_t result) const {
    if (job_.progress != nullptr)
        job_.progress->stepFinished(step, result);
}

RunOptions runOptions(const BuildJob& job) {
    RunOptions options;
    std::string folder = Platform::absolutePath(job.project.getDirectory().c_str());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    options.folder = folder.c_str();
    options.stop = job.stop;
    return options;
}

int32_t runTool(const BuildJob& job, const VLUtil::String& command) {
    return job.executor != nullptr ? job.executor->execute(command, true, runOptions(job)) : -1;
}

VLUtil::String
launchedCompileCommand(const BuildJob& job, BuildCommands& commands, const VLUtil::String& source) {
    VLUtil::String command = commands.compileCommand(source);
    if (job.compilerLauncher.isEmpty())
        return command;
    return job.compilerLauncher + " " + command;
}

namespace {

void sayJobs(const BuildJob& job, int32_t jobs) {
    job.executor->print("using " + VLUtil::integerToString(jobs) +
                        " jobs: the open-file limit allows no more");
}

int32_t compileOneByOne(const BuildJob& job,
                        BuildCommands& commands,
                        const VLUtil::Vector<VLUtil::String>& sources,
                        StepCounter& steps) {
    for (const VLUtil::String& source : sources) {
        if (steps.stopRequested())
            return kBuildStopped;
        BuildStep step = steps.step(BuildStepKind::Compile, source);
        steps.started(step);
        int32_t result = runTool(job, launchedCompileCommand(job, commands, source));
        if (steps.stopRequested()) {
            // Ended half-way: the file must not pass for a compiled one.
            unlink(commands.assemblyFile(source).c_str());
            if (result == 0)
                result = kBuildStopped;
        }
        steps.finished(step, result);
        if (result != 0)
            return result;
    }
    return 0;
}

// The state of a compile step running several compiles at once.
class ParallelCompiles {
public:
    ParallelCompiles(const BuildJob& job,
                     BuildCommands& commands,
                     const VLUtil::Vector<VLUtil::String>& sources,
                     StepCounter& steps,
                     int32_t jobs,
                     bool toldJobs)
        : job_(job), commands_(commands), sources_(sources), steps_(steps), jobs_(jobs),
          toldJobs_(toldJobs), first_(steps.next()),
          commandLines_(static_cast<size_t>(sources.size())), options_(runOptions(job)),
          tools_(job.stop) {
        for (int32_t i = 0; i < sources.size(); ++i)
            pending_.push_back(i);
    }

    int32_t run() {
        for (;;) {
            if (steps_.stopRequested() && !stopped_) {
                stopped_ = true;
                tools_.stop(job_.stop->signal());
            }
            // The finished ones first: a failure among them must stop the starts.
            showFinished();
            startWhatMay();
            if (tools_.runningCount() == 0 && (pending_.empty() || failure_ != 0 || stopped_))
                break;
            // The stop request wakes the wait.
            tools_.waitForProgress(-1);
        }
        steps_.skip(sources_.size());
        if (stopped_)
            return kBuildStopped;
        return failure_;
    }

private:
    void startWhatMay() {
        while (failure_ == 0 && !stopped_ && static_cast<int32_t>(tools_.runningCount()) < jobs_) {
            size_t chosen = 0;
            while (chosen < pending_.size() && busy_.count(assembly(pending_[chosen])) != 0)
                ++chosen;
            if (chosen == pending_.size())
                return;
            int32_t index = pending_[chosen];
            VLUtil::String command = launchedCompileCommand(job_, commands_, sources_[index]);
            Platform::ToolStart tool;
            tool.commandLine = command.c_str();
            tool.tag = static_cast<size_t>(index);
            tool.folder = options_.folder.c_str();
            if (!tools_.tryStart(tool)) {
                // Out of descriptors after all (something else of the process took some): it
                // waits for a running one to end, and no more run together from now on.
                jobs_ = static_cast<int32_t>(tools_.runningCount());
                if (!toldJobs_)
                    sayJobs(job_, jobs_);
                toldJobs_ = true;
                return;
            }
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(chosen));
            commandLines_[index] = command;
            // A later source of the same assembly file waits, so the file ends as the last of
            // them left it, as when they run one by one.
            busy_.insert(assembly(index));
            steps_.started(stepOf(index));
            // A start that failed is finished already; shown now, it stops further starts.
            showFinished();
        }
    }

    void showFinished() {
        Platform::FinishedTool done;
        while (tools_.takeFinished(&done)) {
            int32_t index = static_cast<int32_t>(done.tag);
            VLUtil::String error = toolFailureParagraph(
                commandLines_[index], done.result, stopped_ || steps_.stopRequested());
            job_.executor->showBlock(shownCommandLine(commandLines_[index]), done.output, error);
            busy_.erase(assembly(index));
            if (stopped_) {
                // Ended half-way: the file must not pass for a compiled one.
                unlink(assembly(index).c_str());
            }
            steps_.finished(stepOf(index), done.result.code);
            if (done.result.code != 0 && failure_ == 0)
                failure_ = done.result.code;
        }
    }

    std::string assembly(int32_t index) const {
        return commands_.assemblyFile(sources_[index]).c_str();
    }
    BuildStep stepOf(int32_t index) const {
        return steps_.stepAt(BuildStepKind::Compile, first_ + index, sources_[index]);
    }

    const BuildJob& job_;
    BuildCommands& commands_;
    const VLUtil::Vector<VLUtil::String>& sources_;
    StepCounter& steps_;
    int32_t jobs_;
    bool toldJobs_;
    int32_t first_;
    std::vector<int32_t> pending_;
    std::set<std::string> busy_;
    std::vector<VLUtil::String> commandLines_;
    RunOptions options_;
    Platform::ToolSet tools_;
    int32_t failure_ = 0;
    bool stopped_ = false;
};

} // namespace

int32_t compileSources(const BuildJob& job,
                       BuildCommands& commands,
                       const VLUtil::Vector<VLUtil::String>& sources,
                       StepCounter& steps) {
    int32_t jobs = effectiveJobs(job.jobs);
    if (jobs <= 1 || job.executor == nullptr || !job.executor->runsToolsTogether() ||
        sources.size() <= 1)
        return compileOneByOne(job, commands, sources, steps);
    jobs = std::min(jobs, sources.size());
    // Each running tool needs descriptors; more jobs than the process may open would fail
    // part-way, so the count is cut once, up front, and the user told.
    size_t allowed = Platform::toolsTheOpenFileLimitAllows();
    bool cut = static_cast<size_t>(jobs) > allowed;
    if (cut) {
        jobs = static_cast<int32_t>(allowed);
        sayJobs(job, jobs);
    }
    if (jobs <= 1)
        return compileOneByOne(job, commands, sources, steps);
    return ParallelCompiles(job, commands, sources, steps, jobs, cut).run();
}

} // namespace Brenn
