// The stream-socket half that the RFCOMM and TCP connections share: read, write and close on a
// socket that the derived class creates and connects with connectWithin, so that the connect,
// every send and every answer after it wait at most the time limit. An answer's limit runs from
// the end of the last write (or of the connect) to its last byte, however many reads it takes:
// a device that sends a byte now and then cannot hold the sender for ever. Owns the socket; one
// thread only.
#pragma once

#include "Connection.h"

#include <sys/socket.h>

#include <chrono>

namespace ObexPush {

// What is left until `deadline`, in whole milliseconds; 0 once it has passed.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline);

class SocketConnection : public Connection {
public:
    // `timeoutSeconds`: 1 or more.
    explicit SocketConnection(int timeoutSeconds) : mTimeoutSeconds(timeoutSeconds) {}
    ~SocketConnection() override;

    // A receive that is still waiting when the time limit after the last write (or the
    // connect) has run out prints "No answer from the device within <n> s", and a send that
    // waits longer than the time limit "The device took no data within <n> s"; both give
    // kConnectionTimedOut.
    int read(void* buffer, int size) override;
    int write(const void* data, int length) override;
    // Shuts the socket down in both directions (an error there is ignored) and closes it; a
    // failing close prints "closesocket failed, code <errno>".
    void close() override;

protected:
    // Connects `fd` within `timeoutMs`, then gives every send the time limit and starts the
    // time of the first answer. 1, kConnectionSocketFailed (errno set), or kConnectionTimedOut
    // after "connect timed out after <n> s".
    int connectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs);
    int timeoutSeconds() const { return mTimeoutSeconds; }
    int timeoutMs() const { return mTimeoutSeconds * 1000; }

    // -1 until connect() has created it.
    int mSocket = -1;

private:
    // The answer to what was just sent (or to the connect) must be in by the time limit.
    void startAnswerTime();

    int mTimeoutSeconds;
    std::chrono::steady_clock::time_point mAnswerDeadline;
};

} // namespace ObexPush
