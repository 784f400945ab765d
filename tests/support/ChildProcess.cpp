/*
 * Forks a child whose standard output is a pipe, reads that pipe in the parent until it closes,
 * then turns the wait status into an exit code or a signal. runCommand takes the same path but
 * replaces the child with another program. captureStdout forks nothing and uses the test
 * framework's capture.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace TestSupport {

namespace {

std::string drain(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(count));
    return bytes;
}

} // namespace

ChildResult runInChild(const std::function<void()>& body, int seconds) {
    ChildResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    // Text still buffered here would be duplicated by fork and turn up in the child's captured
    // output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // If SIGALRM ends the child, signal holds it and exitCode stays -1. The timer survives
        // execv, so it limits runCommand too.
        alarm(static_cast<unsigned>(seconds));
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[1]);
        // An exception must not reach the test framework of the copied process, which would go
        // on running (and tearing down) the parent's tests in the child.
        try {
            body();
        } catch (const std::exception& error) {
            std::printf("uncaught exception: %s\n", error.what());
            std::fflush(stdout);
            std::_Exit(kUncaughtException);
        } catch (...) {
            std::printf("uncaught exception\n");
            std::fflush(stdout);
            std::_Exit(kUncaughtException);
        }
        // _Exit does not flush stdio buffers.
        std::fflush(stdout);
        std::_Exit(0);
    }
    // While the parent holds this end open, drain never sees end of file.
    close(pipeEnds[1]);
    // Drained before waitpid, since a child blocked on a full pipe could not exit.
    result.output = drain(pipeEnds[0]);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

ChildResult runCommand(const std::string& path, const std::vector<std::string>& args, int seconds) {
    return runInChild(
        [&] {
            dup2(STDOUT_FILENO, STDERR_FILENO);
            std::vector<char*> argv = {const_cast<char*>(path.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            // Reached only when execv fails.
            std::_Exit(127);
        },
        seconds);
}

std::string captureStdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

} // namespace TestSupport
