#include "SocketConnection.h"

#include "Report.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ObexPush {

SocketConnection::~SocketConnection() { close(); }

int SocketConnection::read(void* buffer, int size) {
    for (;;) {
        ssize_t count = ::recv(mSocket, buffer, static_cast<size_t>(size), 0);
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0)
            return kConnectionClosed;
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
