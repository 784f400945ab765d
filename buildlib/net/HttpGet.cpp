#include "net/HttpGet.h"

#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Brenn {

namespace {

constexpr int32_t kMaxHeaderBytes = 2048;
// The body buffer starts this large (or at the announced length) and grows as bytes arrive;
// smaller first pieces would slow a large download for nothing.
constexpr int32_t kFirstBodyBytes = 1024 * 1024;

struct UrlParts {
    std::string host;
    int port = 80;
    std::string path;
};

// atoi's reading of the port, without its overflow: anything outside 0..65535 counts as 0,
// since the resolver would otherwise truncate it to some other port.
int portNumber(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return value < 0 || value > 65535 ? 0 : static_cast<int>(value);
}

// host[:port]/path. The first ":" wherever it stands splits host from port.
bool splitUrl(const std::string& url, UrlParts& parts) {
    size_t slash = url.find('/');
    if (slash == std::string::npos)
        return false;
    size_t colon = url.find(':');
    if (colon != std::string::npos) {
        parts.host = url.substr(0, colon);
        parts.port = portNumber(url.c_str() + colon + 1);
        if (parts.port == 0)
            return false;
    } else {
        parts.host = url.substr(0, slash);
        parts.port = 80;
    }
    parts.path = url.substr(slash);
    return true;
}

enum class Outcome { Done, Failed, TimedOut, PastDeadline, Stopped };

// Runs one socket call within what is left of the request's time: the call's own time limit,
// or less once the deadline is nearer than that, in which case running out of time is passing
// the deadline.
template <typename Call>
Outcome beforeDeadline(Platform::SocketHandle socket, const HttpDeadline& deadline, Call call) {
    const int64_t left = deadline.leftMs();
    if (left <= 0)
        return Outcome::PastDeadline;
    const bool last = left < deadline.timeLimitMs();
    if (last && !Platform::setSocketTimeLimit(socket, static_cast<int>(left)))
        return Outcome::Failed;
    switch (call()) {
    case Platform::SocketResult::Done:
        return Outcome::Done;
    case Platform::SocketResult::Failed:
        return Outcome::Failed;
    case Platform::SocketResult::Stopped:
        return Outcome::Stopped;
    default:
        return last ? Outcome::PastDeadline : Outcome::TimedOut;
    }
}

// The line for running out of time, if that is what happened.
void printTimeout(Outcome outcome, const HttpDeadline& deadline) {
    if (outcome == Outcome::TimedOut)
        std::printf("VLHttpGet timed out waiting for the server\n");
    else if (outcome == Outcome::PastDeadline)
        std::printf("VLHttpGet gave up: the whole request took more than %g s\n",
                    static_cast<double>(deadline.totalMs()) / 1000.0);
    else if (outcome == Outcome::Stopped)
        std::printf("VLHttpGet stopped: the request was called off\n");
}

enum class HeaderRead { Complete, Cut, Failed };

// One byte per receive, so that nothing of the body is taken with the header. The header ends
// when a line end follows a line end; carriage returns do not count either way.
HeaderRead
readHeader(Platform::SocketHandle socket, const HttpDeadline& deadline, std::string& header) {
    int lineEnds = 0;
    while (header.size() < static_cast<size_t>(kMaxHeaderBytes)) {
        char byte = 0;
        size_t received = 0;
        Outcome outcome = beforeDeadline(
            socket, deadline, [&] { return Platform::receiveBytes(socket, &byte, 1, received, deadline.stop()); });
        printTimeout(outcome, deadline);
        if (outcome != Outcome::Done || received == 0)
            return HeaderRead::Failed;
        header += byte;
        if (byte == '\n')
            ++lineEnds;
        else if (byte != '\r')
            lineEnds = 0;
        if (lineEnds == 2)
            return HeaderRead::Complete;
    }
    return HeaderRead::Cut;
}

// A complete header loses its closing line ends, whether they are CR LF pairs or bare line
// feeds: a fixed three-byte cut would eat the last digit of a length header ended by "\n\n".
// A header cut at the size limit loses its last three bytes.
std::string headerText(const std::string& header, HeaderRead how) {
    if (how == HeaderRead::Cut)
        return header.substr(0, header.size() - 3);
    size_t end = header.find_last_not_of("\r\n");
    return end == std::string::npos ? std::string() : header.substr(0, end + 1);
}

// Twice the room, or at once the announced length and its closing 0 byte when that is at most
// eight times the room. So the buffer never holds more than eight times what has arrived (or
// the first megabyte), and for a body that does arrive the copies come to less than half
// of it and the old buffer is gone before the new one is filled past it: the process holds
// little more than the body.
void growBody(VLUtil::Vector<char>& body, int32_t got, int32_t contentLength) {
    const int64_t room = body.capacity();
    const int64_t whole = int64_t(contentLength) + 1;
    const int64_t wanted = whole <= 8 * room ? whole : std::max<int64_t>(2 * room, kFirstBodyBytes);
    const int32_t capacity = static_cast<int32_t>(std::min(wanted, whole));
    // The hint goes in before the first byte is written, or the pages it asks for are not used.
    VLUtil::Vector<char> grown(capacity);
    Platform::preferLargePages(grown.data(), static_cast<size_t>(capacity));
    if (got > 0)
        std::memcpy(grown.data(), body.data(), static_cast<size_t>(got));
    grown.setSize(got);
    body.swap(grown);
}

bool readStatus(const std::string& text) {
    size_t http = text.find("HTTP/");
    if (http == std::string::npos) {
        std::printf("Bad reply; can't find HTTP/\n");
        return false;
    }
    size_t space = text.find(' ', http);
    int status = 0;
    if (space == std::string::npos || std::sscanf(text.c_str() + space + 1, "%i", &status) != 1) {
        std::printf("Bad reply; can't find HTTP status\n");
        return false;
    }
    std::printf("HTTP %i\n", status);
    if (status < 200 || status >= 300) {
        std::printf("Bad reply; HTTP status %i\n", status);
        return false;
    }
    return true;
}

// The number after the name's colon, in decimal, blanks before it allowed. A length the body
// buffer cannot hold with its closing 0 byte counts as no number.
bool lengthNumber(const char* text, int32_t& length) {
    while (*text == ' ' || *text == '\t')
        ++text;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value >= INT32_MAX || value < INT32_MIN)
        return false;
    length = static_cast<int32_t>(value);
    return true;
}

bool readContentLength(const std::string& text, int32_t& contentLength) {
    size_t name = text.find("Content-Length:");
    if (name == std::string::npos)
        name = text.find("Content-length:");
    if (name == std::string::npos) {
        std::printf("no Content-length!\n");
        contentLength = -1;
        return true;
    }
    int32_t length = 0;
    if (!lengthNumber(text.c_str() + name + 15, length)) {
        std::printf("Bad reply; can't find content-length number\n");
        return false;
    }
    std::printf("Content-length: %i\n", length);
    contentLength = length;
    return true;
}

Platform::SocketHandle connectTo(const UrlParts& parts, const HttpDeadline& deadline) {
    Platform::Ipv4Endpoint peer;
    int resolverError = 0;
    if (deadline.stop() != nullptr && deadline.stop()->isRequested()) {
        printTimeout(Outcome::Stopped, deadline);
        return 0;
    }
    if (!Platform::resolveIpv4(parts.host, parts.port, peer, resolverError)) {
        std::printf("getaddrinfo() failed.\n");
        std::printf("ResolveHost error %i\n", -1);
        return 0;
    }
    Platform::SocketHandle socket =
        Platform::openTcpSocket(static_cast<int>(deadline.timeLimitMs()));
    if (socket < 0) {
        std::printf("socket failed\n");
        return 0;
    }
    Outcome connected =
        beforeDeadline(socket, deadline, [&] {
        return Platform::connectSocket(socket, peer, deadline.stop());
    });
    if (connected != Outcome::Done) {
        if (connected == Outcome::TimedOut)
            std::printf("connect timed out after %g s\n",
                        static_cast<double>(deadline.timeLimitMs()) / 1000.0);
        else if (connected == Outcome::PastDeadline || connected == Outcome::Stopped)
            printTimeout(connected, deadline);
        else
            std::printf("connect failed\n");
        Platform::closeSocket(socket);
        return 0;
    }
    return socket;
}

bool sendRequest(Platform::SocketHandle socket,
                 const UrlParts& parts,
                 const HttpDeadline& deadline) {
    std::string request = "GET " + parts.path + " HTTP/1.0\n" + "Host: " + parts.host + "\n" +
                          "Connection: close\n" + "\n";
    std::printf("VLHttpGet sending %i bytes...\n", static_cast<int>(request.size()));
    size_t sent = 0;
    Outcome outcome = beforeDeadline(socket, deadline, [&] {
        return Platform::sendBytes(socket, request.data(), request.size(), sent, deadline.stop());
    });
    printTimeout(outcome, deadline);
    if (sent < request.size()) {
        std::printf("SDLNet_TCP_Send failed: %i\n", static_cast<int>(sent));
        return false;
    }
    return true;
}

} // namespace

HttpDeadline::HttpDeadline(int32_t timeoutSeconds)
    : timeLimitMs_(int64_t(timeoutSeconds > 0 ? timeoutSeconds : kDefaultHttpTimeoutSeconds) *
                   1000),
      totalMs_(timeLimitMs_ * kHttpDeadlineFactor),
      end_(Clock::now() + std::chrono::milliseconds(totalMs_)) {}

HttpDeadline HttpDeadline::within(int64_t timeLimitMs, int64_t totalMs) {
    HttpDeadline deadline;
    deadline.timeLimitMs_ = timeLimitMs > 0 ? timeLimitMs : deadline.timeLimitMs_;
    deadline.totalMs_ = totalMs;
    deadline.end_ = Clock::now() + std::chrono::milliseconds(totalMs);
    return deadline;
}

HttpDeadline HttpDeadline::stoppedBy(const Platform::StopFlag* stop) const {
    HttpDeadline deadline = *this;
    deadline.stop_ = stop;
    return deadline;
}

int64_t HttpDeadline::leftMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
}

int32_t httpOpen(const VLUtil::String& url, int32_t& contentLength, int32_t timeoutSeconds) {
    return httpOpen(url, contentLength, HttpDeadline(timeoutSeconds));
}

int32_t httpOpen(const VLUtil::String& url, int32_t& contentLength, const HttpDeadline& deadline) {
    UrlParts parts;
    if (!splitUrl(std::string(url.c_str(), static_cast<size_t>(url.length())), parts))
        return 0;
    std::printf("VLHttpGet resolving %s:%i/%s...\n",
                parts.host.c_str(),
                parts.port,
                parts.path.c_str() + 1);

    Platform::SocketHandle socket = connectTo(parts, deadline);
    if (socket == 0)
        return 0;

    std::string header;
    HeaderRead how = HeaderRead::Failed;
    bool ok = sendRequest(socket, parts, deadline);
    if (ok) {
        how = readHeader(socket, deadline, header);
        ok = how != HeaderRead::Failed;
    }
    if (ok) {
        std::string text = headerText(header, how);
        ok = readStatus(text) && readContentLength(text, contentLength);
    }
    if (!ok) {
        Platform::closeSocket(socket);
        return 0;
    }
    return socket;
}

int32_t httpReadBody(VLUtil::Vector<char>& body, int32_t contentLength, int32_t socket) {
    if (contentLength <= 0)
        return httpReadBody(body, contentLength, socket, HttpDeadline());
    const int64_t limit = Platform::socketTimeLimitMs(socket);
    return httpReadBody(body,
                        contentLength,
                        socket,
                        limit > 0 ? HttpDeadline::within(limit, limit * kHttpDeadlineFactor)
                                  : HttpDeadline());
}

int32_t httpReadBody(VLUtil::Vector<char>& body,
                     int32_t contentLength,
                     int32_t socket,
                     const HttpDeadline& deadline) {
    if (contentLength <= 0) {
        body = VLUtil::Vector<char>(1);
        body[0] = 0;
        return contentLength;
    }
    body = VLUtil::Vector<char>(0);
    int32_t got = 0;
    while (got < contentLength) {
        if (got >= body.capacity() - 1)
            growBody(body, got, contentLength);
        const size_t room = static_cast<size_t>(body.capacity() - 1 - got);
        size_t received = 0;
        Outcome outcome = beforeDeadline(socket, deadline, [&] {
            return Platform::receiveBytes(
                socket, body.data() + got, room, received, deadline.stop());
        });
        if (outcome == Outcome::Failed) {
            std::printf("Recv error %i\n", errno);
            break;
        }
        printTimeout(outcome, deadline);
        if (outcome != Outcome::Done || received == 0)
            break;
        got += static_cast<int32_t>(received);
    }
    body[got] = 0;
    body.setSize(got);
    std::printf("HttpGot %i\n", got);
    if (got != contentLength)
        std::printf("HttpGet size mismatch!\n");
    return got;
}

void httpClose(int32_t socket) { Platform::closeSocket(socket); }

} // namespace Brenn
