// The blocking HTTP/1.0 GET client of the update checks. httpOpen connects to a URL of the form
// host[:port]/path (no scheme), sends the request, reads and checks the response header;
// httpReadBody then reads the announced number of body bytes. Redirections are not followed.
// Every failure is reported on standard output only, one line per cause; callers see the 0
// socket or a short body.
//
// The socket httpOpen returns belongs to the caller, who closes it with httpClose once the body
// is read. Each call blocks its thread, but never longer than `timeoutSeconds` per connect, send
// or receive, and a whole request never longer than its HttpDeadline: a server that trickles a
// byte within each time limit would otherwise hold it for ever. No global state: calls on
// distinct sockets may run on distinct threads. A request whose deadline carries a stop ends
// as a failure as soon as another thread requests that stop (the name lookup excepted, which
// the system gives no way to interrupt).
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <chrono>
#include <cstdint>

namespace Platform {
class StopFlag;
}

namespace Brenn {

constexpr int32_t kDefaultHttpTimeoutSeconds = 30;
// A whole request (connect, request, header and body) may take this many time limits.
constexpr int32_t kHttpDeadlineFactor = 10;

// The moment by which a request must be done, and the time limit of each of its calls. Pass
// the same deadline to httpOpen and httpReadBody so that it holds for the request as a whole.
// A plain value.
class HttpDeadline {
public:
    // kHttpDeadlineFactor times `timeoutSeconds` from now; 0 or less means the default.
    explicit HttpDeadline(int32_t timeoutSeconds = kDefaultHttpTimeoutSeconds);
    // `totalMs` from now, each call limited to `timeLimitMs`.
    static HttpDeadline within(int64_t timeLimitMs, int64_t totalMs);
    // The same deadline, whose calls also end once `stop` is requested (not owned; null for
    // none).
    HttpDeadline stoppedBy(const Platform::StopFlag* stop) const;

    int64_t timeLimitMs() const { return timeLimitMs_; }
    int64_t totalMs() const { return totalMs_; }
    const Platform::StopFlag* stop() const { return stop_; }
    // Milliseconds until the deadline; 0 or less once it has passed.
    int64_t leftMs() const;

private:
    using Clock = std::chrono::steady_clock;
    int64_t timeLimitMs_;
    int64_t totalMs_;
    Clock::time_point end_;
    const Platform::StopFlag* stop_ = nullptr;
};

// The connected socket with the header read, or 0 on any failure (the socket is then already
// closed). On success `contentLength` is the announced body length, or -1 when the header names
// none. A `timeoutSeconds` of 0 or less means the default.
// This form gives the connect and the header a deadline of their own, HttpDeadline(timeoutSeconds).
[[nodiscard]] int32_t httpOpen(const VLUtil::String& url,
                               int32_t& contentLength,
                               int32_t timeoutSeconds = kDefaultHttpTimeoutSeconds);
[[nodiscard]] int32_t
httpOpen(const VLUtil::String& url, int32_t& contentLength, const HttpDeadline& deadline);

// With `contentLength` <= 0 reads nothing, empties `body` and returns `contentLength`.
// Otherwise fills `body` with what arrives until `contentLength` bytes are in or the server
// stops sending (closes, fails, times out or passes the deadline) and returns the number
// received; `body.size()` is that number and `body[body.size()]` is a 0 byte, so the body can
// be read as text. The buffer grows as bytes arrive, so a length announced but never sent takes
// no memory. Without a deadline the body gets one of its own from the socket's time limit.
int32_t httpReadBody(VLUtil::Vector<char>& body, int32_t contentLength, int32_t socket);
int32_t httpReadBody(VLUtil::Vector<char>& body,
                     int32_t contentLength,
                     int32_t socket,
                     const HttpDeadline& deadline);

void httpClose(int32_t socket);

} // namespace Brenn
