#include "net/HttpGet.h"

#include "platform/Memory.h"
#include "platform/Socket.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Brenn {

namespace {

constexpr int32_t kMaxHeaderBytes = 2048;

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

void printTimeout() { std::printf("VLHttpGet timed out waiting for the server\n"); }

enum class HeaderRead { Complete, Cut, Failed };

// One byte per receive, so that nothing of the body is taken with the header. The header ends
// when a line end follows a line end; carriage returns do not count either way.
HeaderRead readHeader(Platform::SocketHandle socket, std::string& header) {
    int lineEnds = 0;
    while (header.size() < static_cast<size_t>(kMaxHeaderBytes)) {
        char byte = 0;
        size_t received = 0;
        Platform::SocketResult result = Platform::receiveBytes(socket, &byte, 1, received);
        if (result == Platform::SocketResult::TimedOut)
            printTimeout();
        if (result != Platform::SocketResult::Done || received == 0)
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

Platform::SocketHandle connectTo(const UrlParts& parts, int32_t timeoutSeconds) {
    Platform::Ipv4Endpoint peer;
    int resolverError = 0;
    if (!Platform::resolveIpv4(parts.host, parts.port, peer, resolverError)) {
        std::printf("getaddrinfo() failed.\n");
        std::printf("ResolveHost error %i\n", -1);
        return 0;
    }
    Platform::SocketHandle socket = Platform::openTcpSocket(timeoutSeconds * 1000);
    if (socket < 0) {
        std::printf("socket failed\n");
        return 0;
    }
    Platform::SocketResult connected = Platform::connectSocket(socket, peer);
    if (connected != Platform::SocketResult::Done) {
        if (connected == Platform::SocketResult::TimedOut)
            std::printf("connect timed out after %i s\n", timeoutSeconds);
        else
            std::printf("connect failed\n");
        Platform::closeSocket(socket);
        return 0;
    }
    return socket;
}

bool sendRequest(Platform::SocketHandle socket, const UrlParts& parts) {
    std::string request = "GET " + parts.path + " HTTP/1.0\n" + "Host: " + parts.host + "\n" +
                          "Connection: close\n" + "\n";
    std::printf("VLHttpGet sending %i bytes...\n", static_cast<int>(request.size()));
    size_t sent = 0;
    Platform::SocketResult result =
        Platform::sendBytes(socket, request.data(), request.size(), sent);
    if (result == Platform::SocketResult::TimedOut)
        printTimeout();
    if (sent < request.size()) {
        std::printf("SDLNet_TCP_Send failed: %i\n", static_cast<int>(sent));
        return false;
    }
    return true;
}

} // namespace

int32_t httpOpen(const VLUtil::String& url, int32_t& contentLength, int32_t timeoutSeconds) {
    UrlParts parts;
    if (!splitUrl(std::string(url.c_str(), static_cast<size_t>(url.length())), parts))
        return 0;
    if (timeoutSeconds <= 0)
        timeoutSeconds = kDefaultHttpTimeoutSeconds;
    std::printf("VLHttpGet resolving %s:%i/%s...\n",
                parts.host.c_str(),
                parts.port,
                parts.path.c_str() + 1);

    Platform::SocketHandle socket = connectTo(parts, timeoutSeconds);
    if (socket == 0)
        return 0;

    std::string header;
    HeaderRead how = HeaderRead::Failed;
    bool ok = sendRequest(socket, parts);
    if (ok) {
        how = readHeader(socket, header);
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
    if (contentLength <= 0) {
        body = VLUtil::Vector<char>(1);
        body[0] = 0;
        return contentLength;
    }
    body = VLUtil::Vector<char>(contentLength + 1);
    Platform::preferLargePages(body.data(), static_cast<size_t>(contentLength));
    int32_t got = 0;
    while (got < contentLength) {
        size_t received = 0;
        Platform::SocketResult result = Platform::receiveBytes(
            socket, body.data() + got, static_cast<size_t>(contentLength - got), received);
        if (result == Platform::SocketResult::TimedOut) {
            printTimeout();
            break;
        }
        if (result == Platform::SocketResult::Failed) {
            std::printf("Recv error %i\n", errno);
            break;
        }
        if (received == 0)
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
