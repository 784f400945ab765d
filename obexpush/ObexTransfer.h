// One OBEX CONNECT followed by one PUT of a file held in memory, over a connection the caller
// opens and owns. The transfer prints every step to standard output (Report.h) and reports its
// outcome as an integer: 0 when the file was sent, otherwise a negative code (below). No OBEX
// DISCONNECT is sent: the caller closes the connection. Single-threaded.
#pragma once

#include "Connection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ObexPush {

constexpr int kDefaultMaxPacketSize = 65535;
// The largest packet this program accepts from the device, announced in its CONNECT request.
constexpr int kOwnMaxPacketSize = 0x2000;

// The codes printed as "Failure sending, code <n>" by the step that fails.
enum FailureStep {
    kStepConnect = 28,
    kStepObexConnect = 30,
    kStepPacketLoop = 31,
    kStepWriteConnect = 49,
    kStepReadConnectHead = 53,
    kStepReadConnectRest = 63,
    kStepFirstPut = 94,
    kStepLaterPut = 96,
    kStepWritePut = 238,
    kStepReadPut = 247,
};

// Results of a transfer that fails: minus the failing outer step's code, or the packet size
// refusal.
constexpr int kResultConnectFailed = -kStepConnect;
constexpr int kResultObexConnectFailed = -kStepObexConnect;
constexpr int kResultPutFailed = -kStepPacketLoop;
constexpr int kResultPacketTooSmall = -12;

// The object name as OBEX wants it: UTF-16 code units (sent big-endian). The name is read as
// UTF-8; a byte that does not start a valid UTF-8 sequence stands for itself (Latin-1).
std::vector<uint16_t> obexName(const std::string& name);

class ObexTransfer {
public:
    // `data` (`size` bytes, may be null when `size` is 0) stays owned by the caller and must
    // outlive the transfer; `maxPacketSize` is 1 to 65535.
    ObexTransfer(Connection& connection,
                 const std::string& name,
                 const unsigned char* data,
                 long long size,
                 int maxPacketSize);
    ~ObexTransfer();
    ObexTransfer(const ObexTransfer&) = delete;
    ObexTransfer& operator=(const ObexTransfer&) = delete;

    // Connects the connection, runs CONNECT and the PUT. 0 when the device took the whole file
    // and answered the last packet with Success; otherwise a result code above.
    int run();

    // The steps of run(), for tests that drive them one by one. Each returns 0 or the code of
    // its failing step (after printing the failure line).
    int OBEXConnect();
    int OBEXSendPacket();

    int maxPacketSize() const { return mMaxPacketSize; }
    long long bytesSent() const { return mSent; }

private:
    int failure(int step);
    // Both flush the console before each wait for the device, so that what has been printed
    // shows while the device is silent, and survives the program being stopped then.
    int readFully(unsigned char* buffer, int length);
    int writeAll(const unsigned char* data, int length);
    int nameHeaderLength() const;
    bool firstPacketFits() const;

    Connection& mConnection;
    std::vector<uint16_t> mName;
    const unsigned char* mData;
    long long mSize;
    long long mSent = 0;
    int mMaxPacketSize;
    int mPacketsSent = 0;
    int mLastResponse = 0;
    unsigned char* mPacket = nullptr; // mMaxPacketSize bytes once the first packet is built
};

} // namespace ObexPush
