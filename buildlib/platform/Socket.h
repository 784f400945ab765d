// TCP sockets over IPv4: what the HTTP client needs of the system's network services. Every
// socket is made with a time limit that holds for its connect, each send and each receive, so a
// peer that never answers cannot hold the caller for ever, and no send can raise SIGPIPE when
// the peer has gone.
//
// A socket belongs to the caller who opened it, who must close it once. Handles are never 0, 1
// or 2, so a handle can be told from "no socket" (0) and from the standard streams. Distinct
// sockets may be used from distinct threads; one socket from one thread at a time.
//
// A connect, send or receive given a StopFlag also ends, with Stopped, as soon as the stop is
// requested from any thread: a window that is closing need not wait out a silent server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

class StopFlag;

using SocketHandle = int;

// An IPv4 address and port in network byte order, as the resolver found them.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// The first IPv4 TCP address for `host` and the decimal `port`. False when the resolver has
// none (including every resolver error); `error` then holds the resolver's code.
bool resolveIpv4(const std::string& host, int port, Ipv4Endpoint& first, int& error);

enum class SocketResult { Done, Failed, TimedOut, Stopped };

// A new TCP socket whose connect, sends and receives give up after `timeoutMs` (> 0).
// Returns -1 on failure, errno set.
SocketHandle openTcpSocket(int timeoutMs);

// Changes the time limit of the socket's connect, sends and receives to `timeoutMs` (> 0): a
// caller with a deadline of its own shortens it as the deadline nears. False on failure, errno
// set.
bool setSocketTimeLimit(SocketHandle socket, int timeoutMs);

// The socket's time limit in milliseconds, or -1 when it cannot be read.
int socketTimeLimitMs(SocketHandle socket);

// Connects within the socket's time limit. Failed leaves errno set.
SocketResult
connectSocket(SocketHandle socket, const Ipv4Endpoint& peer, const StopFlag* stop = nullptr);

// One send of `length` bytes; `sent` is how many went out (0 on failure). Failed leaves errno
// set; a peer that has closed gives Failed with EPIPE or ECONNRESET, never a signal.
SocketResult sendBytes(SocketHandle socket,
                       const void* bytes,
                       size_t length,
                       size_t& sent,
                       const StopFlag* stop = nullptr);

// One receive of at most `capacity` bytes; `received` is 0 when the peer closed the connection
// or on failure. Interrupted calls are retried. Failed leaves errno set.
SocketResult receiveBytes(SocketHandle socket,
                          void* buffer,
                          size_t capacity,
                          size_t& received,
                          const StopFlag* stop = nullptr);

void closeSocket(SocketHandle socket);

} // namespace Platform
