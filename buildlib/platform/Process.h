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

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    // The signal that ended the tool (SIGSEGV for a crash), 0 when it exited or was stopped.
    int signal = 0;
};

// Receives the child's output as it arrives; `bytes` lives for the call only.
using OutputSink = std::function<void(const char* bytes, size_t count)>;

// Runs the command and waits for it, as runToolToEnd does without a stop. The child reads
// end-of-input at once; its standard output (when `showOutput`) and standard error share one
// pipe whose contents go to `sink`; without `showOutput` its standard output is /dev/null.
// Returns once the child has ended and the pipe is drained (that is, every process holding the
// pipe has closed it).
ProcessResult runProcess(const std::string& commandLine, bool showOutput, const OutputSink& sink);

// As runProcess, but the output goes straight on to the descriptor `target` (ToolStart::target);
// `lastBytes` sees only the last byte of each piece, which tells whether the output so far
// ends a line.
ProcessResult runProcessTo(const std::string& commandLine,
                           bool showOutput,
                           int target,
                           const OutputSink& lastBytes);

// The few system calls the runner makes, with the signatures of pipe2, posix_spawn, read and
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

// A stop that any thread, or a signal handler, may ask for. A ToolSet given one wakes from its
// wait at once when it is asked (the flag writes an eventfd that the set polls beside the
// tools' pipes), so a stop never waits for a tool to write or end. request() is
// async-signal-safe; the rest may be called from any thread.
class StopFlag {
public:
    StopFlag();
    ~StopFlag();
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    // `signal` is what the running tools' process groups get first (SIGKILL follows after the
    // grace time); the first request's signal is kept.
    void request(int signal = SIGTERM);
    bool isRequested() const { return requested_.load(); }
    int signal() const { return signal_.load(); }
    // Not while a tool set waits on the flag.
    void clear();
    // Readable while the stop is requested; -1 when no eventfd could be made (waits then look
    // at the flag every 100 ms).
    int wakeDescriptor() const { return wake_; }

private:
    std::atomic<bool> requested_{false};
    std::atomic<int> signal_{0};
    int wake_ = -1;
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a stop flag is set by signal handlers");

// The output of one tool, kept until it is shown: the first bytes in memory, everything past
// the memory bound in an unlinked temporary file (in $TMPDIR, else /tmp), so that memory stays
// bounded however much a tool prints. Sizes are 64-bit. Movable, not copyable; one thread.
class ToolOutput {
public:
    ToolOutput() = default;
    ~ToolOutput();
    ToolOutput(ToolOutput&& other) noexcept;
    ToolOutput& operator=(ToolOutput&& other) noexcept;
    ToolOutput(const ToolOutput&) = delete;
    ToolOutput& operator=(const ToolOutput&) = delete;

    // Keeps `bytes`: in memory while that holds no more than `memoryLimit` bytes and nothing
    // has spilled yet, in the file otherwise. A file that cannot be made or written keeps the
    // bytes in memory after all (nothing is lost; error() tells why memory grew).
    void append(const char* bytes, size_t count, size_t memoryLimit);
    uint64_t size() const { return memory_.size() + fileBytes_ + tail_.size(); }
    bool empty() const { return size() == 0; }
    size_t memoryBytes() const { return memory_.size() + tail_.size(); }
    uint64_t fileBytes() const { return fileBytes_; }
    // Whether the last byte kept is a line end (false when nothing is kept).
    bool endsLine() const { return endsLine_; }
    // The errno of the last spill that failed, 0 when none did.
    int error() const { return error_; }
    // Hands every byte to `sink`, in the order kept, in pieces of at most 1 MiB. False when the
    // file could not be read back (errno); the pieces before it were handed on.
    bool forEachPiece(const OutputSink& sink) const;
    // All of it in one string; for output known to be small.
    std::string text() const;

private:
    void spill(const char* bytes, size_t count);

    std::string memory_;
    // Bytes that came after a failed spill: they must follow what the file holds.
    std::string tail_;
    int file_ = -1;
    uint64_t fileBytes_ = 0;
    bool endsLine_ = false;
    int error_ = 0;
};

// How one tool of a ToolSet is run.
struct ToolStart {
    std::string commandLine;
    size_t tag = 0; // handed back with the finished tool
    // The tool's working folder, given to the spawn ("" for this process's); the process's own
    // folder is never changed.
    std::string folder;
    // False: the tool's standard output goes to /dev/null (standard error still comes).
    bool showOutput = true;
    // "NAME=value" entries the tool gets on top of this process's environment (an entry
    // replaces a variable of the same name).
    std::vector<std::string> environment;
    // Set: the output is handed on as it arrives instead of being kept.
    OutputSink sink;
    // 0 or more: the output goes straight on to this descriptor, spliced (not passing through
    // this process's memory) where the kernel allows, copied otherwise; `sink` then sees the last
    // byte of each piece only. A failing write does not stop the tool: the rest is drained.
    int target = -1;
};

// A tool that a ToolSet has seen to its end.
struct FinishedTool {
    size_t tag = 0;    // what start() was given
    ToolOutput output; // standard output and standard error, in the order written (kept ones)
    ProcessResult result;
};

// The one runner of tools, for one tool as for many: start some, wait for any of them to make
// progress, take the finished ones, stop the rest. Each tool is spawned without a shell, with
// end-of-input at once and both streams on one pipe, in its working folder, as the leader of a
// process group of its own: a stop ends everything it started, and a terminal's Ctrl-C
// reaches only the caller, which decides. One thread uses a set.
class ToolSet {
public:
    // `stop` (may be null, not owned) ends waitForProgress at once when it is requested; the
    // caller then calls stop(). Kept output takes at most `toolMemory` bytes of memory per
    // tool and `setMemory` for all running tools together; the rest spills to files.
    explicit ToolSet(const StopFlag* stop = nullptr,
                     size_t toolMemory = kToolMemory,
                     size_t setMemory = kSetMemory);
    // Ends whatever still runs (stop()).
    ~ToolSet();
    ToolSet(const ToolSet&) = delete;
    ToolSet& operator=(const ToolSet&) = delete;

    // Starts the tool. A start that fails gives a finished tool at once, with its step.
    void start(const ToolStart& tool);
    void start(const std::string& commandLine, size_t tag);
    // As start(), but when the process is out of descriptors (EMFILE, ENFILE) while other tools
    // run, nothing is started or finished and the result is false: the caller tries again once
    // one of them has ended.
    bool tryStart(const ToolStart& tool);
    // Waits until a running tool has written or ended, the stop flag is requested, or
    // `timeoutMs` have passed (-1: no limit). Returns at once when nothing runs.
    void waitForProgress(int timeoutMs);
    bool stopRequested() const { return stop_ != nullptr && stop_->isRequested(); }
    // The next finished tool, in the order they finished; false when there is none.
    bool takeFinished(FinishedTool* tool);
    size_t runningCount() const { return running_.size(); }
    // The memory the running tools' kept output takes now.
    size_t memoryInUse() const { return memoryInUse_; }
    // Ends every running tool's process group: `signal`, then SIGKILL to what is left after
    // `graceMs`; the tools then finish with 128 + the signal's number. Nothing it started is
    // left running in those groups.
    void stop(int signal = SIGTERM, int graceMs = kStopGraceMs);
    // stop(), and forgets the finished tools.
    void clear();

    static constexpr int kStopGraceMs = 2000;
    static constexpr size_t kToolMemory = 4u << 20;
    static constexpr size_t kSetMemory = 16u << 20;

private:
    bool startTool(const ToolStart& tool, bool mayDefer);
    struct Running {
        pid_t pid = -1;
        int pipe = -1;
        // After the pipe's end, while the tool itself still runs: readable when it ends.
        int ended = -1;
        size_t tag = 0;
        OutputSink sink;
        int target = -1;
        bool canSplice = true;
        ToolOutput output;
        ProcessResult failed; // a step that failed while the tool ran on
    };
    bool pollOnce(int timeoutMs, bool wakeOnStop);
    // Reads what `tool` has written; at its end (or on a read failure) reaps it into finished_.
    // True when the tool has finished.
    bool readFrom(Running& tool);
    bool pump(Running& tool, ssize_t* moved);
    bool reapIfEnded(Running& tool);
    void finish(Running& tool, ProcessResult result);
    void signalAll(int signal);
    void waitUntil(long long deadlineMs);

    const StopFlag* stop_;
    size_t toolMemory_;
    size_t setMemory_;
    size_t memoryInUse_ = 0;
    std::vector<Running> running_;
    std::vector<FinishedTool> finished_;
    size_t nextFinished_ = 0;
};

// Runs one tool to its end through a ToolSet. Once `stop` (may be null) is requested, the tool
// is ended as ToolSet::stop ends it; when it was requested before the start, nothing starts and
// the result is 128 + the stop's signal, as for a tool that signal ended.
ProcessResult runToolToEnd(const ToolStart& tool, const StopFlag* stop);

// How many tools may run at once with the descriptors this process may still open (each
// running tool holds its pipe and, when its output spills, a file; a start needs two pipes):
// worked out from RLIMIT_NOFILE less what is open now and a margin. At least 1.
size_t toolsTheOpenFileLimitAllows();

// Starts the command without waiting. The program runs in its own session with standard input
// at end-of-input and leaves no zombie behind. Returns 0 when the program was started,
// otherwise the errno of the failure.
int startDetachedProcess(const std::string& commandLine);

// As startDetachedProcess, in `folder` ("" for this process's own; a folder it cannot enter is
// a failed start), and the program's first `watchMilliseconds` are watched: on success
// `*watch` names a watching process that ends by then. waitForDetachedWatch waits for it and
// gives the program's exit code when the program ended so soon (128 + the signal's number when
// a signal ended it), else 0: a program still running is taken as started well. Each watch is
// waited for once; endDetachedWatch ends a watch early (the program runs on), and it must still
// be waited for.
int startWatchedDetachedProcess(const std::string& commandLine,
                                const std::string& folder,
                                int watchMilliseconds,
                                int* watch);
int waitForDetachedWatch(int watch);
void endDetachedWatch(int watch);

} // namespace Platform
