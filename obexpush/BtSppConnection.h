// An RFCOMM stream socket to a Bluetooth device's serial-port channel. Owns its socket.
#pragma once

#include "SocketConnection.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>

namespace ObexPush {

class BtSppConnection : public SocketConnection {
public:
    // `address`: the six address bytes, most significant first; `channel`: 1 to 30.
    BtSppConnection(const unsigned char address[6],
                    int channel,
                    int timeoutSeconds = kDefaultTimeoutSeconds);

    // Creates the socket (printing "socket failed, code <errno>" when that fails) and connects
    // within the time limit. 1, kConnectionTimedOut or kConnectionSocketFailed.
    int connect() override;

    const sockaddr_rc& remoteAddress() const { return mRemote; }

private:
    sockaddr_rc mRemote;
};

// The RFCOMM socket address of a device: BlueZ keeps the address bytes least significant first.
sockaddr_rc rfcommAddress(const unsigned char address[6], int channel);

} // namespace ObexPush
