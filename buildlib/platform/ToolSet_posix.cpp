#include "platform/Process.h"
#include "platform/ProcessSpawn_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

namespace {

constexpr size_t kReadSize = 64 * 1024;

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

} // namespace

ToolSet::~ToolSet() { stop(); }

void ToolSet::start(const std::string& commandLine, size_t tag) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    std::string program = arguments.empty() ? std::string() : findProgram(arguments[0]);
    int output[2];
    if (systemCalls().makePipe(output, O_CLOEXEC) != 0) {
        finished_.push_back({tag, std::string(), failure(kStepOutputPipe, errno)});
        return;
    }
    int input[2];
    if (systemCalls().makePipe(input, O_CLOEXEC) != 0) {
        int error = errno;
        closeDescriptor(output[0]);
        closeDescriptor(output[1]);
        finished_.push_back({tag, std::string(), failure(kStepInputPipe, error)});
        return;
    }
    pid_t child = -1;
    int error =
        program.empty() ? ENOENT : spawnTool(program, arguments, input, output, true, true, &child);
    // The child holds its own copies now; the input pipe closed gives it end-of-input.
    closeDescriptor(output[1]);
    closeDescriptor(input[0]);
    closeDescriptor(input[1]);
    if (error != 0) {
        closeDescriptor(output[0]);
        finished_.push_back({tag, std::string(), failure(kStepStart, error)});
        return;
    }
    Running tool;
    tool.pid = child;
    tool.pipe = output[0];
    tool.tag = tag;
    running_.push_back(std::move(tool));
}

void ToolSet::finish(Running& tool, ProcessResult result) {
    finished_.push_back({tool.tag, std::move(tool.output), result});
}

bool ToolSet::readFrom(Running& tool) {
    char buffer[kReadSize];
    ssize_t count = systemCalls().readPipe(tool.pipe, buffer, sizeof buffer);
    if (count > 0) {
        tool.output.append(buffer, static_cast<size_t>(count));
        return false;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    int readError = count < 0 ? errno : 0;
    closeDescriptor(tool.pipe);
    tool.pipe = -1;
    if (readError != 0) {
        // Nobody drains the pipe any more: the group is ended so that the wait below returns.
        kill(-tool.pid, SIGKILL);
    }
    int status = 0;
    pid_t waited = reap(tool.pid, &status);
    int waitError = waited < 0 ? errno : 0;
    if (readError != 0)
        finish(tool, failure(kStepRead, readError));
    else if (waited < 0)
        finish(tool, failure(kStepWait, waitError));
    else
        finish(tool, ProcessResult{exitCodeOf(status), kStepNone});
    return true;
}

void ToolSet::waitForProgress(int timeoutMs) {
    if (running_.empty())
        return;
    std::vector<struct pollfd> waits;
    for (const Running& tool : running_)
        waits.push_back({tool.pipe, POLLIN, 0});
    if (poll(waits.data(), waits.size(), timeoutMs) <= 0)
        return; // time is up, or a signal came: the caller looks at its stop request
    std::vector<Running> stillRunning;
    for (size_t i = 0; i < running_.size(); ++i) {
        if (waits[i].revents == 0 || !readFrom(running_[i]))
            stillRunning.push_back(std::move(running_[i]));
    }
    running_ = std::move(stillRunning);
}

bool ToolSet::takeFinished(FinishedTool* tool) {
    if (nextFinished_ >= finished_.size())
        return false;
    *tool = std::move(finished_[nextFinished_++]);
    return true;
}

void ToolSet::signalAll(int signal) {
    for (const Running& tool : running_)
        kill(-tool.pid, signal); // the group: the tool and everything it started
}

void ToolSet::waitUntil(long long deadlineMs) {
    for (long long left = deadlineMs - nowMs(); !running_.empty() && left > 0;
         left = deadlineMs - nowMs())
        waitForProgress(static_cast<int>(left));
}

void ToolSet::stop(int graceMs) {
    if (running_.empty())
        return;
    signalAll(SIGTERM);
    waitUntil(nowMs() + graceMs);
    signalAll(SIGKILL);
    waitUntil(nowMs() + graceMs);
    // A process that left the group still holds the pipe: the tool itself is dead, so it is
    // reaped without waiting for that pipe's end.
    for (Running& tool : running_) {
        closeDescriptor(tool.pipe);
        int status = 0;
        pid_t waited = reap(tool.pid, &status);
        finish(tool,
               waited < 0 ? failure(kStepWait, errno)
                          : ProcessResult{exitCodeOf(status), kStepNone});
    }
    running_.clear();
}

void ToolSet::clear() {
    stop();
    finished_.clear();
    nextFinished_ = 0;
}

} // namespace Platform
