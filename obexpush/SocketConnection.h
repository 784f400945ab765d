// The stream-socket half that the RFCOMM and TCP connections share: read, write and close on a
// socket that the derived class creates and connects. Owns the socket; one thread only.
#pragma once

#include "Connection.h"

namespace ObexPush {

class SocketConnection : public Connection {
public:
    ~SocketConnection() override;

    int read(void* buffer, int size) override;
    int write(const void* data, int length) override;
    // Shuts the socket down in both directions (an error there is ignored) and closes it; a
    // failing close prints "closesocket failed, code <errno>".
    void close() override;

protected:
    // -1 until connect() has created it.
    int mSocket = -1;
};

} // namespace ObexPush
