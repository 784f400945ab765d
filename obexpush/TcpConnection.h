// OBEX over TCP: a stream socket to a host and port, the transport for OBEX servers that are not
// behind a Bluetooth radio (and the tests' servers on 127.0.0.1). Owns its socket.
#pragma once

#include "SocketConnection.h"

#include <string>

namespace ObexPush {

// The OBEX port of the TCP binding.
constexpr int kObexTcpPort = 650;

class TcpConnection : public SocketConnection {
public:
    // `host`: a name or a numeric IPv4 or IPv6 address; `port`: 1 to 65535.
    TcpConnection(std::string host, int port, int timeoutSeconds = kDefaultTimeoutSeconds);

    // Looks the host up and tries each of its addresses in turn, all within the one time limit.
    // 1; kConnectionTimedOut (after "name lookup of "<host>" timed out after <n> s" when the
    // lookup took it all); or kConnectionSocketFailed, after "cannot look up "<host>": <why>"
    // when the lookup failed and "socket failed, code <errno>" when no socket could be made.
    int connect() override;

private:
    std::string mHost;
    int mPort;
};

// Reads "host", "host:port", "[v6 address]" or "[v6 address]:port". False, with nothing filled
// in, when the text is empty or the port is not a number from 1 to 65535.
bool parseTcpTarget(const std::string& text, std::string& host, int& port);

} // namespace ObexPush
