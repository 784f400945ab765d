/*
 * Makes IPv4 TCP sockets whose waits are bounded, on top of the system's blocking calls. The time
 * limit is stored in the socket itself by setSocketTimeLimit and read back by waitLimitMs, so no
 * table of limits is kept here. Connects that do not finish at once, and sends and receives given
 * a stop flag, first wait in awaitReady, which watches the socket, the deadline and the flag
 * together. Sends and receives without a flag rely on the kernel's own timeout. Results come back
 * as a SocketResult, with errno kept for Failed.
 */
#include "platform/Socket.h"

#include "platform/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace Platform {

namespace {

// Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A limit of
// zero would mean no limit at all to the kernel, hence the callers' rule that it is above 0.
bool setTimeLimit(int fd, int option, int timeoutMs) {
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit) == 0;
}

// The monotonic clock is not moved when the system's time is set, so a deadline built on it holds.
int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A blocking socket whose send or receive limit runs out fails with EAGAIN, not ETIMEDOUT.
bool isTimeout(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// How often a wait looks at a stop flag that has no descriptor to wake it.
constexpr int64_t kStopLookMs = 100;

// Waits until `fd` is ready for `events` (or has failed, which the next call reports), going
// on after signals with what is left of `timeoutMs`, and ending at once when the stop is
// requested.
SocketResult awaitReady(int fd, short events, int timeoutMs, const StopFlag* stop) {
    const int64_t deadline = nowMs() + timeoutMs;
    const int wake = stop != nullptr ? stop->wakeDescriptor() : -1;
    for (;;) {
        // Looked at before the deadline, so a stop requested before the call ends it without any
        // wait.
        if (stop != nullptr && stop->isRequested())
            return SocketResult::Stopped;
        int64_t left = deadline - nowMs();
        if (left <= 0)
            return SocketResult::TimedOut;
        // Without a wake descriptor the wait is cut into slices so the flag is seen in time: 250
        // ms left is waited out as about 100, 100 and 50.
        if (stop != nullptr && wake < 0)
            left = std::min(left, kStopLookMs);
        pollfd wanted[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        int ready = poll(wanted, wake >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return SocketResult::Failed;
        // Checked again before the socket, so a stop wins when both happen during the same wait.
        if (stop != nullptr && stop->isRequested())
            return SocketResult::Stopped;
        // Any event counts, not just the wanted ones: poll also reports errors and hang-ups
        // unasked. With none, the loop goes round and the deadline decides.
        if (wanted[0].revents != 0)
            return SocketResult::Done;
    }
}

// Waits for a non-blocking connect to finish.
SocketResult awaitConnect(int fd, int timeoutMs, const StopFlag* stop) {
    SocketResult ready = awaitReady(fd, POLLOUT, timeoutMs, stop);
    if (ready != SocketResult::Done)
        return ready;
    // Writable means only that the connect has finished, not that it worked. The outcome is in
    // SO_ERROR, and is put in errno as a direct connect would have done.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return SocketResult::Failed;
    if (error != 0) {
        errno = error;
        return SocketResult::Failed;
    }
    return SocketResult::Done;
}

// The socket's own time limit for a wait in front of a call; none set means no limit.
int waitLimitMs(int fd) {
    int limit = socketTimeLimitMs(fd);
    // Both 0 (no limit set) and -1 (limit unreadable) become INT_MAX milliseconds, a little under
    // 25 days.
    return limit > 0 ? limit : INT_MAX;
}

} // namespace

bool resolveIpv4(const std::string& host, int port, Ipv4Endpoint& first, int& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (error != 0)
        return false;
    bool have = false;
    // Only the first result is looked at. Its address and port are already in network byte order
    // and are kept that way, ready for connectSocket to use unconverted.
    if (found != nullptr && found->ai_family == AF_INET &&
        found->ai_addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in address{};
        std::memcpy(&address, found->ai_addr, sizeof address);
        first.address = address.sin_addr.s_addr;
        first.port = address.sin_port;
        have = true;
    }
    freeaddrinfo(found);
    // The resolver's own code is 0 here, so one is set to keep the rule that false comes with an
    // error.
    if (!have)
        error = EAI_FAMILY;
    return have;
}

bool setSocketTimeLimit(SocketHandle socket, int timeoutMs) {
    return setTimeLimit(socket, SO_RCVTIMEO, timeoutMs) &&
           setTimeLimit(socket, SO_SNDTIMEO, timeoutMs);
}

// Reads the send limit alone, since setSocketTimeLimit gives both directions the same value.
int socketTimeLimitMs(SocketHandle socket) {
    timeval limit{};
    socklen_t length = sizeof limit;
    if (getsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, &length) != 0)
        return -1;
    return static_cast<int>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
}

SocketHandle openTcpSocket(int timeoutMs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    if (fd <= STDERR_FILENO) {
        // With a standard stream closed the kernel hands out its number; moving past them keeps
        // the handle from reading as "no socket" and from being written to as a stream.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        // close() may change errno, so the value the caller is to see is set aside first.
        int saved = errno;
        close(fd);
        if (moved < 0) {
            errno = saved;
            return -1;
        }
        fd = moved;
    }
    if (!setSocketTimeLimit(fd, timeoutMs)) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

SocketResult connectSocket(SocketHandle socket, const Ipv4Endpoint& peer, const StopFlag* stop) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = peer.address;
    address.sin_port = peer.port;

    // The socket is non-blocking only for the connect, so that the wait can watch the stop flag as
    // well. The old flags are put back whatever the outcome, because sendBytes and receiveBytes
    // count on blocking calls with a time limit.
    int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return SocketResult::Failed;
    SocketResult result = SocketResult::Done;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // After either error the kernel carries on connecting by itself, so the code waits for the
        // outcome and does not call connect again.
        if (errno == EINPROGRESS || errno == EINTR)
            result = awaitConnect(socket, waitLimitMs(socket), stop);
        else
            result = SocketResult::Failed;
    }
    // Keeps the connect's errno from being overwritten by the fcntl below. If only that fcntl
    // fails, its own errno is the one left for the caller.
    int saved = errno;
    if (fcntl(socket, F_SETFL, flags) != 0 && result == SocketResult::Done)
        return SocketResult::Failed;
    errno = saved;
    return result;
}

SocketResult sendBytes(
    SocketHandle socket, const void* bytes, size_t length, size_t& sent, const StopFlag* stop) {
    sent = 0;
    if (stop != nullptr) {
        SocketResult ready = awaitReady(socket, POLLOUT, waitLimitMs(socket), stop);
        if (ready != SocketResult::Done)
            return ready;
    }
    for (;;) {
        ssize_t count = send(socket, bytes, length, MSG_NOSIGNAL);
        if (count >= 0) {
            // May be less than `length`; the caller has to send the rest itself.
            sent = static_cast<size_t>(count);
            return SocketResult::Done;
        }
        if (errno == EINTR)
            continue;
        return isTimeout(errno) ? SocketResult::TimedOut : SocketResult::Failed;
    }
}

SocketResult receiveBytes(SocketHandle socket,
                          void* buffer,
                          size_t capacity,
                          size_t& received,
                          const StopFlag* stop) {
    received = 0;
    if (stop != nullptr) {
        SocketResult ready = awaitReady(socket, POLLIN, waitLimitMs(socket), stop);
        if (ready != SocketResult::Done)
            return ready;
    }
    for (;;) {
        ssize_t count = recv(socket, buffer, capacity, 0);
        if (count >= 0) {
            // Done with 0 bytes is how the peer's close shows; a failure or timeout also leaves 0
            // but has another result.
            received = static_cast<size_t>(count);
            return SocketResult::Done;
        }
        if (errno == EINTR)
            continue;
        return isTimeout(errno) ? SocketResult::TimedOut : SocketResult::Failed;
    }
}

void closeSocket(SocketHandle socket) {
    // Skips 0 and the -1 of a failed openTcpSocket, and never closes a standard stream.
    if (socket > STDERR_FILENO)
        close(socket);
}

} // namespace Platform
