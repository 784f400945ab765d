/*
 * Runs short-lived loopback servers for network tests. A ScriptedServer starts one thread that
 * accepts a single client, collects its request and sends the prepared reply; the test reads the
 * results only after finish() has written to the stop pipe and joined that thread.
 * PythonHttpServer spawns a child process instead and learns its port from the text the child
 * prints. In both, port 0 stands for a server that did not start.
 */
#include "LocalServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace NetTest {

namespace {

constexpr int kWaitMs = 10000;

// Port 0 lets the kernel pick a free port, and getsockname() reads back its choice. On failure
// boundPort keeps its old value.
int listenOn(int port, int& boundPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)) {
        close(fd);
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

// Waits for `fd` to be readable; false on time-out, or once the stop pipe is written and `fd`
// has nothing more.
bool awaitReadable(int fd, int stopFd, int ms) {
    pollfd wanted[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(wanted, 2, ms) <= 0)
        return false;
    // Any event counts, also a hang-up or an error, so the caller goes on to accept or recv and
    // sees the end there. Pending data wins over a stop request.
    return wanted[0].revents != 0;
}

void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an error
        // return instead of a SIGPIPE that would end the test process.
        ssize_t count = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        done += static_cast<size_t>(count);
    }
}

} // namespace

ScriptedServer::ScriptedServer(std::string reply, After after, int port, Trickle trickle)
    : reply_(std::move(reply)), after_(after), trickle_(trickle) {
    listener_ = listenOn(port, port_);
    if (listener_ < 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
    // The thread must be joined before the descriptors it polls are closed.
    finish();
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

std::string ScriptedServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

// May run several times: the stop byte is never read, so each later poll of the pipe sees it at
// once, and a joined thread is no longer joinable. The join also lets request_ be read without a
// lock.
void ScriptedServer::finish() {
    if (stopPipe_[1] >= 0) {
        char stop = 1;
        (void)!write(stopPipe_[1], &stop, 1);
    }
    if (thread_.joinable())
        thread_.join();
}

std::string ScriptedServer::request() {
    finish();
    return request_;
}

bool ScriptedServer::connected() {
    finish();
    return connected_;
}

void ScriptedServer::serve() {
    if (!awaitReadable(listener_, stopPipe_[0], kWaitMs))
        return;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    connected_ = true;
    if (after_ == After::Reset) {
        // Linger with a time of 0 makes close() send a reset instead of the normal end.
        linger hard{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(client);
        return;
    }
    while (request_.find("\n\n") == std::string::npos && request_.size() < 8192 &&
           awaitReadable(client, stopPipe_[0], kWaitMs)) {
        char buffer[512];
        ssize_t count = recv(client, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        request_.append(buffer, static_cast<size_t>(count));
    }
    sendReply(client);
    if (after_ == After::Hold) {
        char buffer[512];
        while (awaitReadable(client, stopPipe_[0], kWaitMs) &&
               recv(client, buffer, sizeof buffer, 0) > 0) {
        }
    }
    close(client);
}

void ScriptedServer::sendReply(int client) {
    // The default `from` is the largest size_t, so an ordinary reply goes out whole. With 10 bytes
    // and `from` 4, bytes 0 to 3 go at once and 4 to 9 singly.
    if (trickle_.from >= reply_.size()) {
        sendAll(client, reply_);
        return;
    }
    sendAll(client, reply_.substr(0, trickle_.from));
    for (size_t at = trickle_.from; at < reply_.size(); ++at) {
        if (send(client, reply_.data() + at, 1, MSG_NOSIGNAL) != 1)
            return;
        // The pause ends early when the test is done with the server.
        pollfd stop{stopPipe_[0], POLLIN, 0};
        if (poll(&stop, 1, trickle_.intervalMs) != 0)
            return;
    }
}

PythonHttpServer::PythonHttpServer(const std::string& folder, const std::string& logFile) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {
        "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, read() could not report the end if python3 exits
    // early.
    close(output[1]);

    // "Serving HTTP on 127.0.0.1 port <n> (...)" once it listens.
    std::string banner;
    const std::string marker = " port ";
    // The " (" follows the port number, so its digits are complete even when the banner arrives in
    // pieces.
    while (pid_ > 0 && banner.find(" (") == std::string::npos) {
        pollfd wanted{output[0], POLLIN, 0};
        char buffer[256];
        ssize_t count = 0;
        if (poll(&wanted, 1, kWaitMs) <= 0 || (count = read(output[0], buffer, sizeof buffer)) <= 0)
            break;
        banner.append(buffer, static_cast<size_t>(count));
    }
    // Kept open while the server runs: a write to a closed pipe would end it.
    output_ = output[0];
    size_t at = banner.find(marker);
    if (at != std::string::npos)
        port_ = std::atoi(banner.c_str() + at + marker.size());
}

PythonHttpServer::~PythonHttpServer() {
    // The check matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (output_ >= 0)
        close(output_);
}

std::string PythonHttpServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

int closedPort() {
    int port = 0;
    int fd = listenOn(0, port);
    if (fd >= 0)
        close(fd);
    return port;
}

} // namespace NetTest
