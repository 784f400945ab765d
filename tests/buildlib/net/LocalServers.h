// Servers on 127.0.0.1 for the network tests, each started by the test that uses it and gone
// with the object:
// - ScriptedServer: one connection, answered with fixed bytes, for replies no real server sends
//   (bad status lines, short bodies, silence). It records the request it was sent.
// - PythonHttpServer: python3's http.server serving a folder, for the normal paths.
// Every wait is bounded, so a client that misbehaves fails its test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

namespace NetTest {

// From byte `from` of a scripted reply on, one byte every `intervalMs`: a server that answers
// within every time limit and still never finishes.
struct Trickle {
    size_t from = std::string::npos;
    int intervalMs = 0;
};

class ScriptedServer {
public:
    enum class After {
        Close, // send the reply, then close
        Hold,  // send the reply, then keep the connection open until the client closes it
        Reset, // accept and reset the connection without reading or answering
    };

    // Listens on 127.0.0.1:`port` (0: any free port) and serves one connection.
    explicit ScriptedServer(std::string reply,
                            After after = After::Close,
                            int port = 0,
                            Trickle trickle = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // 0 when the port could not be bound.
    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string hostAndPort() const;
    // Stops waiting for anything more from the client and lets the connection end; then the
    // request bytes up to its blank line.
    std::string request();
    // Stops as request() does; whether a client connected at all.
    bool connected();

private:
    void serve();
    void finish();

    void sendReply(int client);

    std::string reply_;
    After after_;
    Trickle trickle_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::string request_;
    std::atomic<bool> connected_{false};
};

class PythonHttpServer {
public:
    // Serves `folder` on 127.0.0.1 with python3 -m http.server; request lines go to `logFile`.
    PythonHttpServer(const std::string& folder, const std::string& logFile);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    // 0 when the server did not come up.
    int port() const { return port_; }
    std::string hostAndPort() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int output_ = -1;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
int closedPort();

} // namespace NetTest
