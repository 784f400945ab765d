/*
 * Turns a build's compiles into numbered, announced steps and runs them either in list order or
 * several at once. upToDateSources() decides which sources the dependency log lets the build skip,
 * and compileSources() takes that answer and picks the way to run the rest. For each compile that
 * does run, CompileRecords drops the old log record, names the file the compiler lists its inputs
 * in, and records the result after success. Both ways share one StepCounter, so progress numbers
 * follow the source list even when compiles finish out of order.
 */
#include "build/BuildSteps.h"

#include "platform/Path.h"
#include "platform/Process.h"
#include "util/Paths.h"
#include "util/Text.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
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
    // Reached only by a value outside the enumerators; the caller still gets a valid, empty text
    // and not null.
    return "";
}

// Uses up a number with every call, so it is called once per step, in the build's order.
BuildStep StepCounter::step(BuildStepKind kind, const VLUtil::String& file) {
    return stepAt(kind, next_++, file);
}

// Leaves next_ alone: a caller that numbers steps this way moves the counter on with skip()
// afterwards.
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
    // Stops at one character so that the root folder keeps its slash: "/work/app/" becomes
    // "/work/app", "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    options.folder = folder.c_str();
    options.stop = job.stop;
    return options;
}

int32_t runTool(const BuildJob& job,
                const VLUtil::String& command,
                const std::vector<std::string>& environment) {
    // Not 0, so a compile without an executor counts as failed and ends the compile step.
    if (job.executor == nullptr)
        return -1;
    RunOptions options = runOptions(job);
    options.environment = environment;
    return job.executor->execute(command, true, options);
}

namespace {

// A folder for the compiles' dependency files whose path holds no blank.
std::string dependencyFolder() {
    // A TMPDIR that is unset or holds a blank or tab gives way to /tmp, since the path ends up in
    // DEPENDENCIES_OUTPUT.
    std::string base = VLUtil::getEnv("TMPDIR").c_str();
    if (base.empty() || base.find_first_of(" \t") != std::string::npos)
        base = "/tmp";
    std::string pattern = base + "/vldeps.XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
    // string. An empty result means no folder, and the compiles then run without being recorded.
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}

// Removes the plain files first because rmdir takes only an empty folder. Names that begin with a
// dot are passed over, which keeps "." and ".." out of the unlink calls.
void removeFolder(const std::string& folder) {
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                unlink((folder + "/" + entry->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

} // namespace

// The temporary folder is made here, once per object; folder_ stays empty if that failed, and the
// other methods test for it.
CompileRecords::CompileRecords(DependencyLog& log, const std::string& toolFolder, bool launched)
    : log_(log), toolFolder_(toolFolder), launched_(launched), folder_(dependencyFolder()) {}

CompileRecords::~CompileRecords() {
    if (!folder_.empty())
        removeFolder(folder_);
}

// The hash covers the whole command text, so a changed flag or launcher makes the assembly stale
// even when no file changed. Passing times_ lets sources that include the same header share one
// look at its time.
bool CompileRecords::upToDate(const std::string& assembly, const VLUtil::String& command) {
    return log_.holds(assembly, hashText(command.c_str()), times_);
}

// Each compile has a file named by its index, such as "3.d", so compiles running together never
// write to the same one.
std::string CompileRecords::dependencyFile(int32_t index) const {
    return folder_ + "/" + std::to_string(index) + ".d";
}

// Empty without a temporary folder, so the caller has to test the result before handing it to a
// tool.
std::string CompileRecords::stepDependencyFile(const char* name) const {
    return folder_.empty() ? std::string() : folder_ + "/" + name + ".d";
}

std::vector<std::string> CompileRecords::environment(int32_t index) const {
    if (folder_.empty())
        return {};
    if (!launched_)
        return {"DEPENDENCIES_OUTPUT=" + dependencyFile(index)};
    // ccache's direct mode serves a hit without running the compiler's preprocessor, which is
    // what writes the file; its preprocessor mode runs it on every hit as well.
    return {std::string(kLaunchedDependenciesVariable) + "=" + dependencyFile(index),
            "CCACHE_NODIRECT=1"};
}

void CompileRecords::started(int32_t index, const std::string& assembly) {
    log_.drop(assembly);
    // The compile is about to rewrite the assembly, so a time remembered from before would be
    // wrong for later steps.
    times_.forget(assembly);
    // Skipped sources never get here, so indexes may jump: if 4 comes first, the list grows to
    // five entries and 0 to 3 hold zero.
    if (started_.size() <= static_cast<size_t>(index))
        started_.resize(static_cast<size_t>(index) + 1, 0);
    // Taken before the tool runs. The log later refuses a record if an input is newer than this,
    // because the compiler may have read the older text.
    started_[static_cast<size_t>(index)] = fileClockNow();
    unlink(dependencyFile(index).c_str());
}

// Needs started() with the same index first, as it reads the start time kept there. Call it only
// for a compile that ended with 0 and was not stopped.
void CompileRecords::finished(int32_t index,
                              const std::string& assembly,
                              const VLUtil::String& command) {
    std::vector<std::string> inputs;
    // A compiler that says nothing of what it read is compiled again every time.
    if (folder_.empty() || !readDependencyFile(dependencyFile(index), toolFolder_, inputs))
        return;
    unlink(dependencyFile(index).c_str());
    log_.record(assembly,
                hashText(command.c_str()),
                {assembly},
                inputs,
                started_[static_cast<size_t>(index)]);
}

// The text returned here is both run and hashed for the log, so upToDateSources() and the compile
// itself must both get it from this function or no record would ever match.
VLUtil::String
launchedCompileCommand(const BuildJob& job, BuildCommands& commands, const VLUtil::String& source) {
    VLUtil::String command = commands.compileCommand(source);
    if (job.compilerLauncher.isEmpty())
        return command;
    return job.compilerLauncher + " " + command;
}

namespace {

// Uses the executor without a null check: it is reached only after compileSources() has found one
// that runs tools together.
void sayJobs(const BuildJob& job, int32_t jobs) {
    job.executor->print("using " + VLUtil::integerToString(jobs) +
                        " jobs: the open-file limit allows no more");
}

// Compiles in list order and ends at the first failure or stop, leaving the later sources without
// a step. A step that was started is also finished before the function returns.
int32_t compileOneByOne(const BuildJob& job,
                        BuildCommands& commands,
                        const VLUtil::Vector<VLUtil::String>& sources,
                        const std::vector<bool>& skipped,
                        StepCounter& steps,
                        CompileRecords* records) {
    for (int32_t i = 0; i < sources.size(); ++i) {
        const VLUtil::String& source = sources[i];
        if (steps.stopRequested())
            return kBuildStopped;
        // A skipped source takes its number too, so the numbering is the same whatever is up to
        // date.
        BuildStep step = steps.step(BuildStepKind::Compile, source);
        step.upToDate = skipped[static_cast<size_t>(i)];
        steps.started(step);
        if (step.upToDate) {
            steps.finished(step, 0);
            continue;
        }
        std::string assembly = commands.assemblyFile(source).c_str();
        VLUtil::String command = launchedCompileCommand(job, commands, source);
        if (records != nullptr)
            records->started(i, assembly);
        int32_t result =
            runTool(job,
                    command,
                    records != nullptr ? records->environment(i) : std::vector<std::string>());
        if (steps.stopRequested()) {
            // Ended half-way: the file must not pass for a compiled one.
            unlink(assembly.c_str());
            // The tool may have ended with 0 just as the stop came. Its file is gone, so the
            // compile must neither be recorded nor be followed by the next one.
            if (result == 0)
                result = kBuildStopped;
        }
        if (result == 0 && records != nullptr)
            records->finished(i, assembly, command);
        steps.finished(step, result);
        if (result != 0)
            return result;
    }
    return 0;
}

// The state of a compile step running several compiles at once.
class ParallelCompiles {
public:
    // Fixes each source's number as first_ plus its index: with first_ 3, source 4 is step 7
    // whenever it runs. Up-to-date sources are announced as started and finished right here,
    // before run(); the others are queued in pending_.
    ParallelCompiles(const BuildJob& job,
                     BuildCommands& commands,
                     const VLUtil::Vector<VLUtil::String>& sources,
                     const std::vector<bool>& skipped,
                     StepCounter& steps,
                     CompileRecords* records,
                     int32_t jobs,
                     bool toldJobs)
        : job_(job), commands_(commands), sources_(sources), steps_(steps), records_(records),
          jobs_(jobs), toldJobs_(toldJobs), first_(steps.next()),
          commandLines_(static_cast<size_t>(sources.size())), options_(runOptions(job)),
          tools_(job.stop) {
        for (int32_t i = 0; i < sources.size(); ++i) {
            if (!skipped[static_cast<size_t>(i)]) {
                pending_.push_back(i);
                continue;
            }
            BuildStep step = stepOf(i);
            step.upToDate = true;
            steps_.started(step);
            steps_.finished(step, 0);
        }
    }

    // Loops through showing what has ended, starting what may start, and waiting. After a failure
    // or a stop it starts nothing more but stays until the running tools have ended, so each one's
    // output is shown and its step finished.
    int32_t run() {
        for (;;) {
            // stopped_ makes sure the signal is passed to the tools once, although the request
            // stays set on later rounds.
            if (steps_.stopRequested() && !stopped_) {
                stopped_ = true;
                tools_.stop(job_.stop->signal());
            }
            // The finished ones first: a failure among them must stop the starts.
            showFinished();
            startWhatMay();
            // Leaves only when nothing runs and nothing more is to start: the queue is empty, a
            // compile failed, or a stop came.
            if (tools_.runningCount() == 0 && (pending_.empty() || failure_ != 0 || stopped_))
                break;
            // The stop request wakes the wait.
            tools_.waitForProgress(-1);
        }
        // The compiles were numbered by stepAt(), which does not move the counter. With first_ 3
        // and 10 sources the next step becomes 13.
        steps_.skip(sources_.size());
        // The stop is tested first because tools ended by it may report failures of their own,
        // which would otherwise pass for the build's result.
        if (stopped_)
            return kBuildStopped;
        return failure_;
    }

private:
    void startWhatMay() {
        while (failure_ == 0 && !stopped_ && static_cast<int32_t>(tools_.runningCount()) < jobs_) {
            size_t chosen = 0;
            // Takes the first waiting source whose assembly file no running compile is writing.
            // While util.c runs, sub/util.cpp is passed over and a source behind it may start.
            while (chosen < pending_.size() && busy_.count(assembly(pending_[chosen])) != 0)
                ++chosen;
            // Every waiting source needs a file that is still being written; the next compile to
            // end frees one.
            if (chosen == pending_.size())
                return;
            int32_t index = pending_[chosen];
            VLUtil::String command = launchedCompileCommand(job_, commands_, sources_[index]);
            Platform::ToolStart tool;
            tool.commandLine = command.c_str();
            // The tag comes back with the finished tool and tells showFinished() which source it
            // was.
            tool.tag = static_cast<size_t>(index);
            tool.folder = options_.folder.c_str();
            if (records_ != nullptr) {
                tool.environment = records_->environment(index);
                // Must come before the start, so that the noted time is earlier than anything the
                // tool reads.
                records_->started(index, assembly(index));
            }
            if (!tools_.tryStart(tool)) {
                // Out of descriptors after all (something else of the process took some): it
                // waits for a running one to end, and no more run together from now on.
                jobs_ = static_cast<int32_t>(tools_.runningCount());
                // toldJobs_ is already true when compileSources() cut the count, so the user hears
                // of the limit once.
                if (!toldJobs_)
                    sayJobs(job_, jobs_);
                toldJobs_ = true;
                return;
            }
            // Removed only after a successful start: a refused source keeps its place in the queue
            // and is tried again.
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(chosen));
            // Kept because showFinished() needs the very text that ran, for the display and for
            // the hash in the log.
            commandLines_[index] = command;
            // A later source of the same assembly file waits, so the file ends as the last of
            // them left it, as when they run one by one.
            busy_.insert(assembly(index));
            steps_.started(stepOf(index));
            // A start that failed is finished already; shown now, it stops further starts.
            showFinished();
        }
    }

    // Takes every tool that has ended, in the order they ended. Output is shown and the file
    // removed or recorded before the step is reported finished, so a progress listener finds both
    // done.
    void showFinished() {
        Platform::FinishedTool done;
        while (tools_.takeFinished(&done)) {
            int32_t index = static_cast<int32_t>(done.tag);
            VLUtil::String error = toolFailureParagraph(
                commandLines_[index], done.result, stopped_ || steps_.stopRequested());
            job_.executor->showBlock(shownCommandLine(commandLines_[index]), done.output, error);
            // Frees the assembly file for a waiting source that writes the same one.
            busy_.erase(assembly(index));
            if (stopped_) {
                // Ended half-way: the file must not pass for a compiled one.
                unlink(assembly(index).c_str());
            } else if (done.result.code == 0 && records_ != nullptr && !steps_.stopRequested()) {
                // A stop may be requested before run() has noticed it. Such a compile goes
                // unrecorded even with code 0, and since started() dropped the old record, the
                // next build compiles it again.
                records_->finished(index, assembly(index), commandLines_[index]);
            }
            steps_.finished(stepOf(index), done.result.code);
            // The first failure to end decides the result; later ones are shown but do not replace
            // it.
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
    CompileRecords* records_;
    // The most compiles to run together. It falls to the number running when a start is refused
    // and does not rise again.
    int32_t jobs_;
    bool toldJobs_;
    // The step number of source 0.
    int32_t first_;
    // Indexes of the sources not started yet, in list order.
    std::vector<int32_t> pending_;
    // The assembly files that running compiles are writing; an entry is added after a start and
    // removed when that tool's end is taken.
    std::set<std::string> busy_;
    // By source index; empty until that source has started.
    std::vector<VLUtil::String> commandLines_;
    RunOptions options_;
    Platform::ToolSet tools_;
    // 0 until a compile fails; any other value stops further starts.
    int32_t failure_ = 0;
    bool stopped_ = false;
};

} // namespace

// Which sources need no compile. Sources that share an assembly file (util.c, sub/util.cpp)
// are always compiled: the file must end as the last of them leaves it.
std::vector<bool> upToDateSources(const BuildJob& job,
                                  BuildCommands& commands,
                                  const VLUtil::Vector<VLUtil::String>& sources,
                                  CompileRecords* records) {
    std::vector<bool> skipped(static_cast<size_t>(sources.size()), false);
    if (records == nullptr)
        return skipped;
    std::vector<std::string> assemblies;
    // Counts the sources per assembly file. A count of 2 keeps both of them from being skipped.
    std::unordered_map<std::string, int32_t> writers;
    for (const VLUtil::String& source : sources) {
        assemblies.push_back(commands.assemblyFile(source).c_str());
        ++writers[assemblies.back()];
    }
    for (int32_t i = 0; i < sources.size(); ++i) {
        const std::string& assembly = assemblies[static_cast<size_t>(i)];
        skipped[static_cast<size_t>(i)] =
            writers[assembly] == 1 &&
            records->upToDate(assembly, launchedCompileCommand(job, commands, sources[i]));
    }
    return skipped;
}

namespace {

// Says nothing when all is to be compiled. With 10 sources and 7 up to date it prints "Compiling 3
// of 10 sources: 7 up to date." That branch needs no singular, since it has at least one source of
// each kind.
void sayUpToDate(const BuildJob& job, int32_t sources, int32_t upToDate) {
    if (upToDate == 0)
        return;
    VLUtil::String count = VLUtil::integerToString(sources);
    VLUtil::String fresh = VLUtil::integerToString(upToDate);
    if (upToDate == sources)
        showReport(job.executor,
                   "Nothing to compile: " + count + (sources == 1 ? " source" : " sources") +
                       " up to date.\n");
    else
        showReport(job.executor,
                   "Compiling " + VLUtil::integerToString(sources - upToDate) + " of " + count +
                       " sources: " + fresh + " up to date.\n");
}

} // namespace

int32_t compileSources(const BuildJob& job,
                       BuildCommands& commands,
                       const VLUtil::Vector<VLUtil::String>& sources,
                       const std::vector<bool>& skipped,
                       StepCounter& steps,
                       CompileRecords* records) {
    int32_t upToDate = static_cast<int32_t>(std::count(skipped.begin(), skipped.end(), true));
    sayUpToDate(job, sources.size(), upToDate);
    int32_t toCompile = sources.size() - upToDate;
    int32_t jobs = effectiveJobs(job.jobs);
    // Running together pays only with two or more compiles and an executor that can do it. A null
    // executor also goes this way, where runTool() answers -1.
    if (jobs <= 1 || job.executor == nullptr || !job.executor->runsToolsTogether() ||
        toCompile <= 1)
        return compileOneByOne(job, commands, sources, skipped, steps, records);
    // Done before the limit is looked at: 8 jobs for 3 compiles count as 3, so no cut is reported
    // for jobs that would never run.
    jobs = std::min(jobs, toCompile);
    // Each running tool needs descriptors; more jobs than the process may open would fail
    // part-way, so the count is cut once, up front, and the user told.
    size_t allowed = Platform::toolsTheOpenFileLimitAllows();
    bool cut = static_cast<size_t>(jobs) > allowed;
    if (cut) {
        jobs = static_cast<int32_t>(allowed);
        sayJobs(job, jobs);
    }
    if (jobs <= 1)
        return compileOneByOne(job, commands, sources, skipped, steps, records);
    // Passes `cut` on as toldJobs, so a later refused start does not repeat the message.
    return ParallelCompiles(job, commands, sources, skipped, steps, records, jobs, cut).run();
}

} // namespace Brenn
