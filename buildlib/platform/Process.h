// Process services: starting the kit's tools from one command-line text, with no shell in
// between, so that no character in a project, a path or a server reply can run a command.
//
// A command line is split into arguments by one rule (splitCommandLine): blanks (space, tab)
// separate; double quotes group and are removed; inside double quotes \" is a quote and \\ a
// backslash, and any other backslash stays as it is. quoteArgument() is its inverse: the
// quoted text splits back into exactly the one argument it was made from.
//
// A program named without a folder is looked up first in the folder of the running
// executable, then in $VELORADIR/bin, then on PATH (/usr/bin:/bin when PATH is unset, as for
// execvp); the current folder is never searched.
//
// Functions are safe to call from several threads at once; the output callback runs on the
// calling thread.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

std::vector<std::string> splitCommandLine(const std::string& commandLine);

// One argument of a command line and where its text stands: commandLine[begin, end) is the
// argument as written, quotes and escapes included.
struct CommandArgument {
    std::string value;
    size_t begin = 0;
    size_t end = 0;
};
// As splitCommandLine, with each argument's place in the line.
std::vector<CommandArgument> splitCommandLineInPlace(const std::string& commandLine);

// `text` between double quotes, with each quote and backslash escaped.
std::string quoteArgument(const std::string& text);

// `text` as it is when it splits back into itself (non-empty, no blank, no double quote),
// otherwise quoteArgument(text). Keeps ordinary paths in tool command lines readable.
std::string quoteArgumentIfNeeded(const std::string& text);

// The file that running `program` would start, or "" when there is none (errno-style: the
// caller reports ENOENT). A name holding a "/" is taken as it is.
std::string findProgram(const std::string& program);

// The failing system step of a run, with the numbers the build output shows.
enum ProcessStep {
    kStepNone = 0,
    kStepOutputPipe = 706,
    kStepInputPipe = 707,
    kStepStart = 721,
    kStepCloseOutputWrite = 726,
    kStepCloseInputRead = 727,
    kStepCloseInputWrite = 728,
    kStepRead = 736,
    kStepWait = 745,
    kStepExitCode = 747,
    kStepCloseOutputRead = 751,
};

struct ProcessResult {
    // The tool's exit code (128 + the signal number when a signal ended it), or, when
    // `failedStep` is not kStepNone, the errno of that step (never 0).
    int code = 0;
    ProcessStep failedStep = kStepNone;
};

// Receives the child's output as it arrives; `bytes` lives for the call only.
using OutputSink = std::function<void(const char* bytes, size_t count)>;

// Runs the command and waits for it. The child reads end-of-input at once; its standard
// output (when `showOutput`) and standard error share one pipe whose contents go to `sink`;
// without `showOutput` its standard output is /dev/null. Returns once the child has ended
// and the pipe is drained (that is, every process holding the pipe has closed it).
ProcessResult runProcess(const std::string& commandLine, bool showOutput, const OutputSink& sink);

// As runProcess, but the output goes straight on to the descriptor `target`: spliced, so that
// it does not pass through this process's memory, where the kernel allows (files, pipes,
// /dev/null), copied otherwise (terminals). `lastBytes` sees only the last byte of each piece,
// which tells whether the output so far ends a line. A failing write to `target` does not stop
// the tool: the rest of its output is still drained.
ProcessResult runProcessTo(const std::string& commandLine,
                           bool showOutput,
                           int target,
                           const OutputSink& lastBytes);

// The few system calls the runners make, with the signatures of pipe2, posix_spawn, read and
// waitpid. Tests replace them (setSystemCalls) to make one step fail; everything else uses the
// system's own. Set them only while no tool runs.
struct SystemCalls {
    int (*makePipe)(int fds[2], int flags);
    int (*spawn)(pid_t* pid,
                 const char* path,
                 const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes,
                 char* const argv[],
                 char* const envp[]);
    ssize_t (*readPipe)(int fd, void* buffer, size_t count);
    pid_t (*waitChild)(pid_t pid, int* status, int options);
};
const SystemCalls& systemCalls();
// The system's own calls.
const SystemCalls& realSystemCalls();
void setSystemCalls(const SystemCalls& calls);

// A tool that a ToolSet has seen to its end.
struct FinishedTool {
    size_t tag = 0;       // what start() was given
    std::string output;   // standard output and standard error, in the order written
    ProcessResult result; // as runProcess's
};

// Several tools at once: start some, wait for any of them to make progress, take the finished
// ones, stop the rest. Each tool runs as runProcess(commandLine, true, ...) would (no shell,
// end-of-input at once, both streams on one pipe), in a process group of its own, so that a stop
// ends everything it started and a terminal's Ctrl-C reaches only the caller, which decides.
// A tool's output is kept whole until it finishes. One thread uses a set.
class ToolSet {
public:
    ToolSet() = default;
    // Ends whatever still runs (stop()).
    ~ToolSet();
    ToolSet(const ToolSet&) = delete;
    ToolSet& operator=(const ToolSet&) = delete;

    // Starts the tool. A start that fails gives a finished tool at once, with its step.
    void start(const std::string& commandLine, size_t tag);
    // Waits until a running tool has written or ended, or `timeoutMs` have passed (-1: no
    // limit; a signal also ends the wait). Returns at once when nothing runs.
    void waitForProgress(int timeoutMs);
    // The next finished tool, in the order they finished; false when there is none.
    bool takeFinished(FinishedTool* tool);
    size_t runningCount() const { return running_.size(); }
    // Ends every running tool's process group: SIGTERM, then SIGKILL to what is left after
    // `graceMs`; the tools then finish with 128 + the signal's number.
    void stop(int graceMs = kStopGraceMs);
    // stop(), and forgets the finished tools.
    void clear();

    static constexpr int kStopGraceMs = 2000;

private:
    struct Running {
        pid_t pid = -1;
        int pipe = -1;
        size_t tag = 0;
        std::string output;
    };
    // Reads what `tool` has written; at its end (or on a read failure) reaps it into finished_.
    // True when the tool has finished.
    bool readFrom(Running& tool);
    void finish(Running& tool, ProcessResult result);
    void signalAll(int signal);
    void waitUntil(long long deadlineMs);

    std::vector<Running> running_;
    std::vector<FinishedTool> finished_;
    size_t nextFinished_ = 0;
};

// Starts the command without waiting. The program runs in its own session with standard input
// at end-of-input and leaves no zombie behind. Returns 0 when the program was started,
// otherwise the errno of the failure.
int startDetachedProcess(const std::string& commandLine);

} // namespace Platform
