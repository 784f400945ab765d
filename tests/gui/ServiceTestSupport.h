// Small fixtures of the service and phone tests: an environment variable set for one test, the
// event loop run until something happened (bounded), and python3's HTTP server recording the
// form posts it receives (post_recorder.py).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class Buildtool;

namespace GuiTest {

// Sets `name` to `value` (or unsets it for nullptr) and restores it when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_ = false;
};

// Runs the event loop until `done` is true or `milliseconds` have passed; whether it became true.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 10000);

// Runs the event loop for `milliseconds`.
void spinFor(int milliseconds);

// Runs the event loop until the window's update checks have ended and what they sent has been
// shown; false when they did not end within `milliseconds`.
bool waitForUpdateChecks(Buildtool& window, int milliseconds = 10000);

class PostRecorder {
public:
    // Serves on 127.0.0.1 and writes each request into `folder`; with a `redirectTo` URL,
    // every answer is the redirection `status` to it.
    explicit PostRecorder(const std::string& folder,
                          int status = 200,
                          const std::string& redirectTo = "");
    ~PostRecorder();
    PostRecorder(const PostRecorder&) = delete;
    PostRecorder& operator=(const PostRecorder&) = delete;

    // 0 when the server did not come up.
    int port() const { return port_; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    // The requests received so far, first first, each as post_recorder.py writes it.
    std::vector<std::string> requests() const;

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    int output_ = -1;
};

struct Request {
    std::string requestLine;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
};
// A recorded request taken apart.
Request parseRequest(const std::string& recorded);

} // namespace GuiTest
