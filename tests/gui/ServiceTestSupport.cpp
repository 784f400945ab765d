/*
 * Gives the service tests a controlled environment, a bounded event loop and a real HTTP server to
 * post to. The waiting functions all rest on spinUntil, which keeps Qt's events flowing in the
 * calling thread. PostRecorder runs a python3 script as a child process, learns its port from the
 * first line it prints, and later reads the numbered files it leaves in the folder. parseRequest
 * then splits one such recording into request line, headers and body.
 */
#include "ServiceTestSupport.h"

#include "Buildtool.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace GuiTest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    had_ = previous != nullptr;
    // Copied, because the pointer from getenv may no longer be valid after the setenv below. had_
    // keeps a variable that was set but empty apart from one that was not set.
    previous_ = previous != nullptr ? previous : "";
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), previous_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a limit of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(int milliseconds) {
    spinUntil([] { return false; }, milliseconds);
}

bool waitForUpdateChecks(Buildtool& window, int milliseconds) {
    if (!spinUntil([&] { return !window.isCheckingForUpdates(); }, milliseconds))
        return false;
    // The worker's last signals were sent before it said it was done.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return true;
}

PostRecorder::PostRecorder(const std::string& folder, int status, const std::string& redirectTo)
    : folder_(folder) {
    int output[2];
    // O_CLOEXEC keeps both pipe ends out of the child, which gets only the copy that adddup2 makes
    // as its standard output.
    if (pipe2(output, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string script = VL_POST_RECORDER;
    std::vector<std::string> args = {"python3", script, folder};
    if (!redirectTo.empty()) {
        args.push_back(std::to_string(status));
        args.push_back(redirectTo);
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so that vector must stay unchanged until the
    // process has been spawned.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's writing end closed, read reports the end of the stream if the child dies,
    // instead of leaving the loop to wait for its time limit.
    close(output[1]);
    std::string banner;
    // The line may arrive in pieces. Each wait lasts up to ten seconds; a timeout, an error or the
    // end of the stream leaves the loop, and without a complete "port " prefix port_ stays 0.
    while (pid_ > 0 && banner.find('\n') == std::string::npos) {
        pollfd wanted{output[0], POLLIN, 0};
        char buffer[64];
        ssize_t count = 0;
        if (poll(&wanted, 1, 10000) <= 0 || (count = read(output[0], buffer, sizeof buffer)) <= 0)
            break;
        banner.append(buffer, static_cast<size_t>(count));
    }
    output_ = output[0];
    // For "port 8123\n" the number starts at offset 5 and atoi stops at the line break, giving
    // 8123.
    if (banner.rfind("port ", 0) == 0)
        port_ = std::atoi(banner.c_str() + 5);
}

PostRecorder::~PostRecorder() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the child's exit status, so no zombie is left and the server is gone before its
        // folder can be removed.
        waitpid(pid_, &status, 0);
    }
    if (output_ >= 0)
        close(output_);
}

std::vector<std::string> PostRecorder::requests() const {
    std::vector<std::string> found;
    // Files are numbered from 1 without gaps, so the first missing number ends the list.
    for (int n = 1;; ++n) {
        std::string path = folder_ + "/" + std::to_string(n) + ".request";
        if (access(path.c_str(), F_OK) != 0)
            return found;
        found.push_back(TestSupport::readFile(path));
    }
}

// "POST / HTTP/1.1\r\nHost: h\r\n\r\nx=1" gives that request line, one header and the body "x=1".
// Without a blank line everything is taken as head and the body is empty.
Request parseRequest(const std::string& recorded) {
    Request request;
    size_t end = recorded.find("\r\n\r\n");
    std::string head = recorded.substr(0, end);
    request.body = end == std::string::npos ? "" : recorded.substr(end + 4);
    size_t at = 0;
    bool first = true;
    while (at <= head.size()) {
        size_t next = head.find("\r\n", at);
        std::string line =
            head.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (first)
            request.requestLine = line;
        else
            request.headers.push_back(line);
        first = false;
        if (next == std::string::npos)
            break;
        at = next + 2;
    }
    return request;
}

} // namespace GuiTest
