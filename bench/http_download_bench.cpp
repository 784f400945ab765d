// Downloads a 100 MB body from a server on 127.0.0.1 with httpOpen/httpReadBody and with curl,
// in the same run, and prints how long ours takes relative to curl, once every download of
// both got the whole body (ours: the bytes in the body it read; curl: the bytes it says it
// downloaded); otherwise no ratio, and the program exits 1. The server is a thread of
// this program that sends the body from memory, so that the clients, not the server, set the
// pace. Also prints how much the process's peak memory grows for one download, against the
// body's size.
#include "net/HttpGet.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int32_t kBodyBytes = 100 * 1000 * 1000;

class BodyServer {
public:
    BodyServer() : body_(static_cast<size_t>(kBodyBytes)) {
        for (size_t i = 0; i < body_.size(); ++i)
            body_[i] = static_cast<char>(i * 2654435761u >> 24);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            return;
        }
        port_ = ntohs(address.sin_port);
        if (pipe2(stop_, O_CLOEXEC) == 0)
            thread_ = std::thread([this] { serve(); });
    }

    ~BodyServer() {
        if (thread_.joinable()) {
            char stop = 1;
            (void)!write(stop_[1], &stop, 1);
            thread_.join();
        }
        close(listener_);
    }

    int port() const { return port_; }

private:
    void serve() {
        const std::string header =
            "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";
        for (;;) {
            pollfd wanted[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(wanted, 2, -1) <= 0 || wanted[1].revents != 0)
                return;
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[1024];
            ssize_t count;
            while (request.find("\n\n") == std::string::npos &&
                   request.find("\r\n\r\n") == std::string::npos &&
                   (count = recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, static_cast<size_t>(count));
            sendAll(client, header.data(), header.size());
            sendAll(client, body_.data(), body_.size());
            close(client);
        }
    }

    static void sendAll(int fd, const char* bytes, size_t size) {
        while (size > 0) {
            ssize_t count = send(fd, bytes, size, MSG_NOSIGNAL);
            if (count <= 0)
                return;
            bytes += count;
            size -= static_cast<size_t>(count);
        }
    }

    std::vector<char> body_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

BodyServer* gServer = nullptr;

std::string url() { return "127.0.0.1:" + std::to_string(gServer->port()) + "/body.bin"; }

// Our client's console lines would drown the report; they go to /dev/null while it runs.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

int32_t downloadOnce() {
    QuietStdout quiet;
    int32_t contentLength = 0;
    int32_t socket = Brenn::httpOpen(url().c_str(), contentLength);
    if (socket == 0)
        return -1;
    VLUtil::Vector<char> body;
    int32_t got = Brenn::httpReadBody(body, contentLength, socket);
    Brenn::httpClose(socket);
    // What arrived, not what the call says it read.
    return got == body.size() ? body.size() : -1;
}

// The bytes every download of one side got; each must be the whole body for a ratio.
struct Downloads {
    long count = 0;
    long long wrong = -2; // what a download that did not get the body got (-1: it failed)

    // False, after marking the run failed, when `got` is not the body.
    bool check(benchmark::State& state, long long got, const char* side) {
        if (got == kBodyBytes) {
            ++count;
            return true;
        }
        wrong = got;
        state.SkipWithError((std::string(side) + " got " + std::to_string(got) + " of the body's " +
                             std::to_string(kBodyBytes) + " bytes")
                                .c_str());
        return false;
    }
    bool whole() const { return count > 0 && wrong == -2; }
};

Downloads gOurs, gCurl;

void BM_HttpGet(benchmark::State& state) {
    for (auto _ : state) {
        if (!gOurs.check(state, downloadOnce(), "httpReadBody"))
            return;
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

// Runs curl once, its body to /dev/null; the bytes curl says it downloaded, -1 when it failed.
long long curlOnce(std::vector<char*>& argv) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    pid_t pid = 0;
    int status = 0;
    bool started = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string said;
    char buffer[64];
    ssize_t count;
    while (started && (count = read(ends[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<size_t>(count));
    close(ends[0]);
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || said.empty())
        return -1;
    return std::stoll(said);
}

void BM_Curl(benchmark::State& state) {
    std::string target = "http://" + url();
    std::vector<char*> argv = {const_cast<char*>("curl"),
                               const_cast<char*>("-s"),
                               const_cast<char*>("-o"),
                               const_cast<char*>("/dev/null"),
                               const_cast<char*>("-w"),
                               const_cast<char*>("%{size_download}"),
                               target.data(),
                               nullptr};
    for (auto _ : state) {
        if (!gCurl.check(state, curlOnce(argv), "curl (is it installed?)"))
            return;
    }
    state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

// The machine is shared: medians of nine runs of ten downloads each.
BENCHMARK(BM_HttpGet)
    ->Iterations(10)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->Iterations(10)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
    benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.aggregate_name == "median")
                medianTime[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medianTime;
};

// Peak resident memory growth of a child that downloads the body once, in kilobytes.
long downloadMemoryKb() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        long grown = downloadOnce() == kBodyBytes ? -1 : -2;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        if (grown == -1)
            grown = after.ru_maxrss - before.ru_maxrss;
        (void)!write(pipeEnds[1], &grown, sizeof grown);
        _exit(0);
    }
    close(pipeEnds[1]);
    long grown = -1;
    if (read(pipeEnds[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    close(pipeEnds[0]);
    waitpid(pid, nullptr, 0);
    return grown;
}

} // namespace

int main(int argc, char** argv) {
    BodyServer server;
    if (server.port() == 0)
        return 1;
    gServer = &server;
    // Repetitions of the two take turns, so that a change in the machine's load while it runs
    // falls on both.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto ours = reporter.medianTime.find("BM_HttpGet");
    auto curl = reporter.medianTime.find("BM_Curl");
    int result = 0;
    if (ours == reporter.medianTime.end() || curl == reporter.medianTime.end() || !gOurs.whole() ||
        !gCurl.whole()) {
        std::printf("httpOpen/httpReadBody vs curl, 100 MB: no ratio, not every download of "
                    "both got the whole body (%ld and %ld did; see the failed runs above)\n",
                    gOurs.count,
                    gCurl.count);
        result = 1;
    } else {
        std::printf("httpOpen/httpReadBody vs curl, 100 MB: %.2fx curl's time (goal: 1.20x or "
                    "less), same work each: bytes %d in each of %ld and %ld downloads\n",
                    ours->second / curl->second,
                    kBodyBytes,
                    gOurs.count,
                    gCurl.count);
    }
    long grownKb = downloadMemoryKb();
    if (grownKb >= 0)
        std::printf("peak memory growth for one download: %.1f MB for a %.1f MB body (%+.1f MB)\n",
                    grownKb / 1024.0,
                    kBodyBytes / 1048576.0,
                    (grownKb * 1024.0 - kBodyBytes) / 1048576.0);
    benchmark::Shutdown();
    return result;
}
