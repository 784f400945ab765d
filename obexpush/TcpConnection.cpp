#include "TcpConnection.h"

#include "Decimal.h"
#include "Report.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace ObexPush {

bool parseTcpTarget(const std::string& text, std::string& host, int& port) {
    std::string name = text;
    std::string portText;
    if (!name.empty() && name[0] == '[') {
        std::size_t close = name.find(']');
        if (close == std::string::npos)
            return false;
        std::string rest = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.substr(1);
            if (portText.empty())
                return false;
        }
    } else {
        std::size_t colon = name.find(':');
        if (colon != std::string::npos) {
            if (name.find(':', colon + 1) != std::string::npos)
                return false; // a bare IPv6 address needs its brackets
            portText = name.substr(colon + 1);
            name = name.substr(0, colon);
            if (portText.empty())
                return false;
        }
    }
    if (name.empty())
        return false;
    int number = kObexTcpPort;
    if (!portText.empty()) {
        if (!parseDecimal(portText.c_str(), 1, 65535, number))
            return false;
    }
    host = std::move(name);
    port = number;
    return true;
}

TcpConnection::TcpConnection(std::string host, int port, int timeoutSeconds)
    : SocketConnection(timeoutSeconds), mHost(std::move(host)), mPort(port) {}

int TcpConnection::connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(mPort);
    if (getaddrinfo(mHost.c_str(), service.c_str(), &hints, &found) != 0)
        return kConnectionSocketFailed;
    bool madeSocket = false;
    int socketError = 0;
    int result = kConnectionSocketFailed;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs());
    for (addrinfo* each = found; each != nullptr && result != kConnectionTimedOut;
         each = each->ai_next) {
        int fd = ::socket(each->ai_family, each->ai_socktype, each->ai_protocol);
        if (fd < 0) {
            socketError = errno;
            continue;
        }
        madeSocket = true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        result = connectWithin(fd, each->ai_addr, each->ai_addrlen, static_cast<int>(left));
        if (result > 0) {
            // Every packet waits for its answer, so a packet held back for coalescing only
            // costs time.
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            mSocket = fd;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    if (mSocket >= 0)
        return 1;
    if (!madeSocket && socketError != 0)
        say("socket failed, code %i\n", socketError);
    return result == kConnectionTimedOut ? kConnectionTimedOut : kConnectionSocketFailed;
}

} // namespace ObexPush
