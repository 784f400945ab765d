#include "SocketConnection.h"

#include "Report.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ObexPush {

namespace {

bool isTimeout(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool setTimeLimit(int fd, int timeoutMs) {
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// Waits for a non-blocking connect to finish, going on after signals with what is left.
int awaitConnect(int fd, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kConnectionTimedOut;
        pollfd wanted{fd, POLLOUT, 0};
        int ready = ::poll(&wanted, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return kConnectionSocketFailed;
        if (ready == 0)
            return kConnectionTimedOut;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return kConnectionSocketFailed;
        if (error != 0) {
            errno = error;
            return kConnectionSocketFailed;
        }
        return 1;
    }
}

} // namespace

SocketConnection::~SocketConnection() { close(); }

int SocketConnection::connectWithin(int fd,
                                    const sockaddr* address,
                                    socklen_t length,
                                    int timeoutMs) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return kConnectionSocketFailed;
    int result = 1;
    if (::connect(fd, address, length) != 0)
        result = errno == EINPROGRESS || errno == EINTR ? awaitConnect(fd, timeoutMs)
                                                        : kConnectionSocketFailed;
    const int saved = errno;
    const bool blocking = ::fcntl(fd, F_SETFL, flags) == 0;
    if (result > 0 && (!blocking || !setTimeLimit(fd, this->timeoutMs())))
        return kConnectionSocketFailed;
    errno = saved;
    if (result == kConnectionTimedOut)
        say("connect timed out after %i s\n", mTimeoutSeconds);
    return result;
}

int SocketConnection::read(void* buffer, int size) {
    for (;;) {
        ssize_t count = ::recv(mSocket, buffer, static_cast<size_t>(size), 0);
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0)
            return kConnectionClosed;
        if (isTimeout(errno)) {
            say("No answer from the device within %i s\n", mTimeoutSeconds);
            return kConnectionTimedOut;
        }
        if (errno != EINTR)
            return kConnectionSocketFailed;
    }
}

int SocketConnection::write(const void* data, int length) {
    // A stream socket may take fewer bytes than offered (a signal, a full buffer); the packet
    // still has to go out whole or the peer reads the next packet as the rest of this one.
    const char* next = static_cast<const char*>(data);
    int left = length;
    while (left > 0) {
        ssize_t count = ::send(mSocket, next, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (count > 0) {
            next += count;
            left -= static_cast<int>(count);
        } else if (count == 0) {
            return kConnectionClosed;
        } else if (isTimeout(errno)) {
            say("The device took no data within %i s\n", mTimeoutSeconds);
            return kConnectionTimedOut;
        } else if (errno != EINTR) {
            return kConnectionSocketFailed;
        }
    }
    return length;
}

void SocketConnection::close() {
    if (mSocket < 0)
        return;
    ::shutdown(mSocket, SHUT_RDWR);
    if (::close(mSocket) != 0)
        say("closesocket failed, code %i\n", errno);
    mSocket = -1;
}

} // namespace ObexPush
