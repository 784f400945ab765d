/*
 * Puts a time limit on connecting, sending and receiving over a stream socket. Connects and reads
 * poll against a deadline, while sends stay blocking and rely on the socket's own send timeout.
 * connectWithin() has to succeed first, since it sets that timeout and starts the clock for the
 * first answer. Each completed write() restarts the clock, and the reads that follow share what is
 * left of it.
 */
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

using Clock = std::chrono::steady_clock;

bool isTimeout(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool setSendTimeLimit(int fd, int timeoutMs) {
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    // The remainder is in microseconds: 1500 ms becomes 1 s and 500000 us.
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// Waits until `fd` has `events` or `deadline` passes, going on after signals with what is
// left: 1 when ready, kConnectionTimedOut, or kConnectionSocketFailed.
int awaitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each round, so repeated signals cannot stretch the wait.
        const int left = millisecondsLeft(deadline);
        if (left <= 0)
            return kConnectionTimedOut;
        pollfd wanted{fd, events, 0};
        int ready = ::poll(&wanted, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return kConnectionSocketFailed;
        // poll also reports errors and hang-ups as ready; the caller's next socket call finds out
        // which it was.
        return ready == 0 ? kConnectionTimedOut : 1;
    }
}

// Waits for a non-blocking connect to finish.
int awaitConnect(int fd, int timeoutMs) {
    int ready = awaitReady(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs));
    if (ready <= 0)
        return ready;
    // Writable only means that the connect has ended; SO_ERROR tells whether it succeeded.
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

} // namespace

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast drops fractions, so less than one millisecond left already counts as passed.
    return left > 0 ? static_cast<int>(left) : 0;
}

SocketConnection::~SocketConnection() { close(); }

// On failure fd stays open and remains the caller's to close.
int SocketConnection::connectWithin(int fd,
                                    const sockaddr* address,
                                    socklen_t length,
                                    int timeoutMs) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return kConnectionSocketFailed;
    int result = 1;
    // An interrupted connect carries on in the background, so it is awaited like one in progress
    // rather than started again.
    if (::connect(fd, address, length) != 0)
        result = errno == EINPROGRESS || errno == EINTR ? awaitConnect(fd, timeoutMs)
                                                        : kConnectionSocketFailed;
    // The calls below may change errno, which callers read after a failure.
    const int saved = errno;
    const bool blocking = ::fcntl(fd, F_SETFL, flags) == 0;
    // Uses the full limit from the method, not the parameter of the same name, which may be only
    // what remains of the connect time.
    if (result > 0 && (!blocking || !setSendTimeLimit(fd, this->timeoutMs())))
        return kConnectionSocketFailed;
    startAnswerTime();
    errno = saved;
    if (result == kConnectionTimedOut)
        say("connect timed out after %i s\n", mTimeoutSeconds);
    return result;
}

void SocketConnection::startAnswerTime() {
    mAnswerDeadline = Clock::now() + std::chrono::milliseconds(timeoutMs());
}

int SocketConnection::read(void* buffer, int size) {
    for (;;) {
        const int ready = awaitReady(mSocket, POLLIN, mAnswerDeadline);
        if (ready == kConnectionTimedOut)
            say("No answer from the device within %i s\n", mTimeoutSeconds);
        if (ready <= 0)
            return ready;
        // If poll reported data that is then not there, this returns at once and the loop waits
        // again within the deadline, where a blocking receive could overrun it.
        ssize_t count = ::recv(mSocket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0)
            return kConnectionClosed;
        if (errno != EINTR && !isTimeout(errno))
            return kConnectionSocketFailed;
    }
}

int SocketConnection::write(const void* data, int length) {
    // A stream socket may take fewer bytes than offered (a signal, a full buffer); the packet
    // still has to go out whole or the peer reads the next packet as the rest of this one.
    const char* next = static_cast<const char*>(data);
    int left = length;
    while (left > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as an error instead of a SIGPIPE that would end
        // the process.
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
    startAnswerTime();
    return length;
}

void SocketConnection::close() {
    if (mSocket < 0)
        return;
    ::shutdown(mSocket, SHUT_RDWR);
    if (::close(mSocket) != 0)
        say("closesocket failed, code %i\n", errno);
    // Makes a later call, such as the destructor's, return at once instead of closing a descriptor
    // number that may have been reused.
    mSocket = -1;
}

} // namespace ObexPush
