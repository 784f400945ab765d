#include "platform/Process.h"
#include "platform/ProcessSpawn_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Platform {

namespace {

constexpr size_t kReadSize = 64 * 1024;
// How often a wait looks at a stop flag that has no eventfd.
constexpr int kStopLookMs = 100;
// Descriptors kept free for everything else the process opens while tools run (the build's
// own files, the log, a library's).
constexpr size_t kSpareDescriptors = 32;

long long nowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

ProcessResult failure(ProcessStep step, int error) {
    ProcessResult result;
    result.failedStep = step;
    result.code = error != 0 ? error : EIO;
    return result;
}

// The child's end, waited for until it comes; EINTR is no end.
pid_t reap(pid_t pid, int* status) {
    pid_t waited;
    do {
        waited = systemCalls().waitChild(pid, status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// Whether `pid` has ended, without reaping it (the reap goes through the system-call seam).
bool hasEnded(pid_t pid) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // nothing to wait for: the reap reports it
    return info.si_pid == pid;
}

// A descriptor that becomes readable when `pid` ends, or -1 where the kernel has none.
int processDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

size_t openDescriptors() {
    size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(folder);
    }
    return count;
}

} // namespace

StopFlag::StopFlag() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopFlag::~StopFlag() {
    if (wake_ >= 0)
        closeDescriptor(wake_);
}

void StopFlag::request(int signal) {
    int none = 0;
    signal_.compare_exchange_strong(none, signal);
    requested_.store(true);
    if (wake_ >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(wake_, &one, sizeof one);
        (void)ignored; // a full counter is readable already
    }
}

void StopFlag::clear() {
    requested_.store(false);
    signal_.store(0);
    if (wake_ >= 0) {
        uint64_t count;
        ssize_t ignored = read(wake_, &count, sizeof count);
        (void)ignored; // EAGAIN: it was not set
    }
}

ToolSet::ToolSet(const StopFlag* stop, size_t toolMemory, size_t setMemory)
    : stop_(stop), toolMemory_(toolMemory), setMemory_(setMemory) {}

ToolSet::~ToolSet() { stop(); }

void ToolSet::start(const std::string& commandLine, size_t tag) {
    ToolStart tool;
    tool.commandLine = commandLine;
    tool.tag = tag;
    start(tool);
}

void ToolSet::start(const ToolStart& tool) { startTool(tool, false); }

bool ToolSet::tryStart(const ToolStart& tool) { return startTool(tool, true); }

bool ToolSet::startTool(const ToolStart& start, bool mayDefer) {
    auto failed = [this, &start, mayDefer](ProcessStep step, int error) {
        if (mayDefer && (error == EMFILE || error == ENFILE) && !running_.empty())
            return false;
        FinishedTool done;
        done.tag = start.tag;
        done.result = failure(step, error);
        finished_.push_back(std::move(done));
        return true;
    };
    std::vector<std::string> arguments = splitCommandLine(start.commandLine);
    std::string program = arguments.empty() ? std::string() : findProgram(arguments[0]);
    int output[2];
    if (systemCalls().makePipe(output, O_CLOEXEC) != 0)
        return failed(kStepOutputPipe, errno);
    // A larger pipe lets a talkative tool run on with fewer switches between it and us; the
    // kernel may refuse, and the default size works too.
    fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    int input[2];
    if (systemCalls().makePipe(input, O_CLOEXEC) != 0) {
        int error = errno;
        closeDescriptor(output[0]);
        closeDescriptor(output[1]);
        return failed(kStepInputPipe, error);
    }
    pid_t child = -1;
    int error = program.empty() ? ENOENT
                                : spawnTool(program,
                                            arguments,
                                            input,
                                            output,
                                            start.showOutput,
                                            start.folder,
                                            start.environment,
                                            &child);
    // The child holds its own copies now; the input pipe closed gives it end-of-input, and
    // holding no write end ourselves, the pipe ends when every process holding it has let go.
    ProcessResult closing;
    if (closeDescriptor(output[1]) != 0)
        closing = failure(kStepCloseOutputWrite, errno);
    if (closeDescriptor(input[0]) != 0 && closing.failedStep == kStepNone)
        closing = failure(kStepCloseInputRead, errno);
    if (closeDescriptor(input[1]) != 0 && closing.failedStep == kStepNone)
        closing = failure(kStepCloseInputWrite, errno);
    if (error != 0) {
        closeDescriptor(output[0]);
        failed(kStepStart, error);
        return true;
    }
    Running tool;
    tool.pid = child;
    tool.pipe = output[0];
    tool.tag = start.tag;
    tool.sink = start.sink;
    tool.target = start.target;
    running_.push_back(std::move(tool));
    if (closing.failedStep != kStepNone) {
        // Nobody can trust the pipe's end now: the group is ended and reaped.
        Running& last = running_.back();
        last.failed = closing;
        kill(-last.pid, SIGKILL);
        closeDescriptor(last.pipe);
        last.pipe = -1;
        int status = 0;
        reap(last.pid, &status);
        finish(last, closing);
        running_.pop_back();
    }
    return true;
}

void ToolSet::finish(Running& tool, ProcessResult result) {
    memoryInUse_ -= std::min(memoryInUse_, tool.output.memoryBytes());
    if (tool.ended >= 0)
        closeDescriptor(tool.ended);
    tool.ended = -1;
    FinishedTool done;
    done.tag = tool.tag;
    done.output = std::move(tool.output);
    done.result = tool.failed.failedStep != kStepNone ? tool.failed : result;
    finished_.push_back(std::move(done));
}

bool ToolSet::pump(Running& tool, ssize_t* moved) {
    if (tool.target >= 0) {
        *moved = moveToDescriptor(tool.pipe, tool.target, &tool.canSplice, tool.sink);
        return true;
    }
    char buffer[kReadSize];
    *moved = systemCalls().readPipe(tool.pipe, buffer, sizeof buffer);
    if (*moved <= 0)
        return true;
    size_t count = static_cast<size_t>(*moved);
    if (tool.sink) {
        tool.sink(buffer, count);
        return true;
    }
    size_t before = tool.output.memoryBytes();
    size_t room = memoryInUse_ < setMemory_ ? setMemory_ - memoryInUse_ : 0;
    size_t limit = std::min(toolMemory_, before + room);
    tool.output.append(buffer, count, limit);
    memoryInUse_ += tool.output.memoryBytes() - before;
    return true;
}

bool ToolSet::reapIfEnded(Running& tool) {
    if (tool.ended < 0 && !hasEnded(tool.pid)) {
        // The tool closed its output but runs on: its end is waited for beside the pipes, so
        // that a stop still reaches it.
        tool.ended = processDescriptor(tool.pid);
        if (tool.ended >= 0)
            return false;
    }
    int status = 0;
    pid_t waited = reap(tool.pid, &status);
    if (waited < 0)
        finish(tool, failure(kStepWait, errno));
    else
        finish(tool, resultOfStatus(status));
    return true;
}

bool ToolSet::readFrom(Running& tool) {
    if (tool.pipe < 0)
        return reapIfEnded(tool);
    ssize_t count = 0;
    pump(tool, &count);
    if (count > 0)
        return false;
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    int readError = count < 0 ? errno : 0;
    if (closeDescriptor(tool.pipe) != 0 && readError == 0 && tool.failed.failedStep == kStepNone)
        tool.failed = failure(kStepCloseOutputRead, errno);
    tool.pipe = -1;
    if (readError != 0) {
        // Nobody drains the pipe any more: the group is ended so that the wait below returns.
        kill(-tool.pid, SIGKILL);
        tool.failed = failure(kStepRead, readError);
    }
    return reapIfEnded(tool);
}

bool ToolSet::pollOnce(int timeoutMs, bool wakeOnStop) {
    std::vector<struct pollfd> waits;
    for (const Running& tool : running_)
        waits.push_back({tool.pipe >= 0 ? tool.pipe : tool.ended, POLLIN, 0});
    bool watchStop = wakeOnStop && stop_ != nullptr;
    if (watchStop && stop_->wakeDescriptor() >= 0)
        waits.push_back({stop_->wakeDescriptor(), POLLIN, 0});
    else if (watchStop && (timeoutMs < 0 || timeoutMs > kStopLookMs))
        timeoutMs = kStopLookMs;
    if (watchStop && stop_->isRequested())
        return false;
    if (poll(waits.data(), waits.size(), timeoutMs) <= 0)
        return false; // time is up, or a signal came: the caller looks at its stop request
    std::vector<Running> stillRunning;
    for (size_t i = 0; i < running_.size(); ++i) {
        if (waits[i].revents == 0 || !readFrom(running_[i]))
            stillRunning.push_back(std::move(running_[i]));
    }
    running_ = std::move(stillRunning);
    return true;
}

void ToolSet::waitForProgress(int timeoutMs) {
    if (!running_.empty())
        pollOnce(timeoutMs, true);
}

bool ToolSet::takeFinished(FinishedTool* tool) {
    if (nextFinished_ >= finished_.size())
        return false;
    *tool = std::move(finished_[nextFinished_++]);
    if (nextFinished_ == finished_.size()) {
        finished_.clear();
        nextFinished_ = 0;
    }
    return true;
}

void ToolSet::signalAll(int signal) {
    for (const Running& tool : running_)
        kill(-tool.pid, signal); // the group: the tool and everything it started
}

void ToolSet::waitUntil(long long deadlineMs) {
    for (long long left = deadlineMs - nowMs(); !running_.empty() && left > 0;
         left = deadlineMs - nowMs())
        pollOnce(static_cast<int>(left), false);
}

namespace {

// Whether a process of any of `groups` is still there (a zombie not yet reaped counts).
bool anyGroupLeft(const std::vector<pid_t>& groups) {
    for (pid_t group : groups) {
        if (kill(-group, 0) == 0 || errno != ESRCH)
            return true;
    }
    return false;
}

} // namespace

void ToolSet::stop(int signal, int graceMs) {
    if (running_.empty())
        return;
    // The groups are kept apart from the tools: a tool may end within the grace time while
    // something it started in its group, ignoring the signal, runs on.
    std::vector<pid_t> groups;
    for (const Running& tool : running_)
        groups.push_back(tool.pid);
    signalAll(signal);
    long long deadline = nowMs() + graceMs;
    waitUntil(deadline);
    while (anyGroupLeft(groups) && nowMs() < deadline)
        usleep(10 * 1000);
    for (pid_t group : groups)
        kill(-group, SIGKILL);
    waitUntil(nowMs() + graceMs);
    // A process that left the group still holds the pipe: the tool itself is dead, so it is
    // reaped without waiting for that pipe's end.
    for (Running& tool : running_) {
        if (tool.pipe >= 0)
            closeDescriptor(tool.pipe);
        tool.pipe = -1;
        int status = 0;
        pid_t waited = reap(tool.pid, &status);
        finish(tool, waited < 0 ? failure(kStepWait, errno) : resultOfStatus(status));
    }
    running_.clear();
}

void ToolSet::clear() {
    stop();
    finished_.clear();
    nextFinished_ = 0;
}

ProcessResult runToolToEnd(const ToolStart& tool, const StopFlag* stop) {
    if (stop != nullptr && stop->isRequested())
        return ProcessResult{128 + stop->signal(), kStepNone};
    ToolSet tools(stop);
    tools.start(tool);
    while (tools.runningCount() > 0) {
        if (tools.stopRequested()) {
            tools.stop(stop->signal());
            break;
        }
        tools.waitForProgress(-1);
    }
    FinishedTool done;
    if (!tools.takeFinished(&done))
        return failure(kStepWait, ECHILD);
    return done.result;
}

size_t toolsTheOpenFileLimitAllows() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<size_t>(-1);
    size_t allowed = static_cast<size_t>(limit.rlim_cur);
    size_t used = openDescriptors() + kSpareDescriptors + 4; // one start's two pipes
    // Each running tool: its pipe and, once its output spills, a file.
    return allowed > used + 2 ? (allowed - used) / 2 : 1;
}

} // namespace Platform
