// A byte stream to the receiving device. The transfer owns its connection and closes it before
// destroying it; a connection is used from one thread only.
#pragma once

#include <cstddef>

namespace ObexPush {

// Negative codes shared by the connections.
constexpr int kConnectionSocketFailed = -2; // a socket call failed
constexpr int kConnectionTimedOut = -3;     // the peer did not answer within the time limit
constexpr int kConnectionClosed = -6;       // the peer closed the connection

// How long a connect, and each send and each answer after it, may wait for the device.
constexpr int kDefaultTimeoutSeconds = 30;

class Connection {
public:
    virtual ~Connection() = default;

    // Opens the connection: > 0 on success, a negative code otherwise.
    virtual int connect() = 0;
    // Receives up to `size` bytes: the number received (> 0) or a negative code.
    virtual int read(void* buffer, int size) = 0;
    // Sends all `length` bytes: `length` (> 0) or a negative code.
    virtual int write(const void* data, int length) = 0;
    // Shuts the connection down and releases it; safe to call more than once.
    virtual void close() = 0;
};

} // namespace ObexPush
