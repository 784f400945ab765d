/*
 * Opens the RFCOMM socket for an address and channel fixed at construction, and leaves the timed
 * connecting to connectWithin().
 */
#include "BtSppConnection.h"

#include "Report.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace ObexPush {

sockaddr_rc rfcommAddress(const unsigned char address[6], int channel) {
    sockaddr_rc remote;
    std::memset(&remote, 0, sizeof remote);
    remote.rc_family = AF_BLUETOOTH;
    // Reverses the order: 01 02 03 04 05 06 is stored with 06 in b[0] and 01 in b[5].
    for (int i = 0; i < 6; ++i)
        remote.rc_bdaddr.b[i] = address[5 - i];
    remote.rc_channel = static_cast<uint8_t>(channel);
    return remote;
}

BtSppConnection::BtSppConnection(const unsigned char address[6], int channel, int timeoutSeconds)
    : SocketConnection(timeoutSeconds), mRemote(rfcommAddress(address, channel)) {}

int BtSppConnection::connect() {
    mSocket = ::socket(AF_BLUETOOTH, SOCK_STREAM, BTPROTO_RFCOMM);
    // No connection is tried without a socket.
    if (mSocket < 0) {
        say("socket failed, code %i\n", errno);
        return kConnectionSocketFailed;
    }
    return connectWithin(
        mSocket, reinterpret_cast<const sockaddr*>(&mRemote), sizeof mRemote, timeoutMs());
}

} // namespace ObexPush
