// A scripted OBEX device on 127.0.0.1 for byte-exact checks of what obexpush sends and for the
// failures a real server will not produce. It listens on a free port, serves one connection on a
// thread of its own and records every byte it received. Every wait is bounded, so a sender that
// misbehaves fails the test instead of hanging it. Use from one test thread.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

struct FakeDeviceScript {
    // Sent once the 7-byte CONNECT request is in. Default: success, version 0x10, no flags,
    // the maximum packet length `maxPacket`.
    std::string connectResponse;
    int maxPacket = 0xFFFF;
    // Close the connection instead of answering the CONNECT request.
    bool closeInsteadOfConnectResponse = false;
    // Close the connection right after the CONNECT response.
    bool closeAfterConnectResponse = false;
    // Close the connection once this many PUT packets are in, without answering the last.
    int closeAfterPackets = -1;
    // Response code for PUT packet i (when given); otherwise 0x90 Continue, or 0xA0 Success for
    // the final packet.
    std::vector<unsigned char> putResponseCodes;
    // Header bytes appended to every PUT response (its length counts them).
    std::string putResponseHeaders;
    // The length field of every PUT response instead of its true length (when >= 0).
    int putResponseLength = -1;
    // Close the connection right after the answer to the first PUT packet.
    bool closeAfterFirstPutAnswer = false;
    // Close the connection as soon as it is accepted, reading nothing.
    bool closeAtOnce = false;
    // Answers sent a byte at a time, each in a segment of its own after a pause of `pauseMs`;
    // the first `from` bytes of an answer go at once.
    struct Pace {
        int pauseMs = 0; // 0: every answer goes at once
        bool connectAnswer = false;
        bool putAnswers = false;
        std::size_t from = 0;
    };
    Pace pace;
    // Where the device falls silent, keeping the connection open until the sender closes it
    // (or the device's own wait ends): before its CONNECT answer, after the answer's first three
    // bytes, before the answer to PUT packet `stallAtPacket` (1 = the first), or after that
    // answer's first three bytes, which announce three more.
    enum class Stall { Never, BeforeConnectAnswer, InConnectAnswer, BeforePutAnswer, InPutAnswer };
    Stall stall = Stall::Never;
    int stallAtPacket = 1;
    // After the CONNECT answer, answer a long run of packets at once and read nothing more,
    // with a small receive buffer: the sender's sends back up until they cannot go on.
    bool stopsReading = false;
};

class FakeDevice {
public:
    explicit FakeDevice(FakeDeviceScript script);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    int port() const { return mPort; }
    // "127.0.0.1:<port>", for obexpush's --tcp.
    std::string target() const;
    // Waits until the device has finished with its connection. The records below are complete
    // only after it.
    void finish();

    std::string connectRequest;       // the bytes of the CONNECT request
    std::vector<std::string> packets; // every PUT packet, whole
    std::string error;                // what went wrong on the device's side, if anything

private:
    void serve();

    FakeDeviceScript mScript;
    int mListener = -1;
    int mPort = 0;
    std::thread mThread;
};

// The object name and the body bytes carried by a run of PUT packets, taken apart header by
// header. `error` says what was malformed.
struct PutContent {
    std::string name; // UTF-16 big-endian as sent, without the terminating null
    std::string body;
    std::string error;
};
PutContent decodePut(const std::vector<std::string>& packets);

} // namespace TestSupport
