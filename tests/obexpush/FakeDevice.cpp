/*
 * Plays the device end of one OBEX exchange over loopback TCP and takes recorded PUT packets
 * apart. The constructor binds the listener and starts a thread in serve(), which answers the
 * CONNECT request, then records and answers PUT packets until the script, an error or the sender
 * ends the exchange. The thread writes the public records without a lock, so a test may read them
 * only after finish() has joined it. decodePut() needs no device, just a list of packets.
 */
#include "FakeDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace TestSupport {

namespace {

constexpr int kWaitMilliseconds = 10000;

// High byte first, as OBEX sends its length fields: 1024 becomes 04 00. Bits above the low sixteen
// are dropped.
std::string be16(int value) {
    return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// The casts keep a byte such as 0xFF from being sign-extended where char is signed. The caller
// must make sure that at + 1 lies inside bytes.
int lengthAt(const std::string& bytes, std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

// Reads exactly `count` bytes; false on end of stream, error or time-out.
bool receive(int fd, std::size_t count, std::string& into) {
    while (count > 0) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, kWaitMilliseconds) <= 0)
            return false;
        char buffer[65536];
        ssize_t got = recv(fd, buffer, count < sizeof buffer ? count : sizeof buffer, 0);
        if (got <= 0)
            return false;
        // Appending lets serve() read a packet's first three bytes and then its rest into the same
        // string.
        into.append(buffer, static_cast<std::size_t>(got));
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into a failed call instead of a SIGPIPE that could end the test process.
        ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Sends an answer at the pace the script asks for it (`paced`: this answer is one it names).
bool sendPaced(int fd, const std::string& bytes, const FakeDeviceScript::Pace& pace, bool paced) {
    if (!paced || pace.pauseMs <= 0)
        return sendAll(fd, bytes);
    // Clamped because substr() throws when its start lies past the end. With from = 3, a 7-byte
    // answer goes out as three bytes at once and then four single ones, each after a pause.
    const std::size_t from = pace.from < bytes.size() ? pace.from : bytes.size();
    if (!sendAll(fd, bytes.substr(0, from)))
        return false;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pace.pauseMs));
        if (!sendAll(fd, bytes.substr(i, 1)))
            return false;
    }
    return true;
}

// Keeps the connection open and reads nothing more that matters, until the peer closes it or the
// wait runs out.
void holdUntilClosed(int fd) {
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        char buffer[4096];
        if (poll(&wait, 1, kWaitMilliseconds) <= 0 || recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

// Waits, reading nothing, until the peer closes its end or the wait runs out.
void awaitClose(int fd) {
    // POLLRDHUP reports the peer's close even while unread data is queued; waiting for POLLIN
    // would end as soon as any data was there.
    pollfd wait{fd, POLLRDHUP, 0};
    poll(&wait, 1, kWaitMilliseconds);
}

} // namespace

FakeDevice::FakeDevice(FakeDeviceScript script) : mScript(std::move(script)) {
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero, so the kernel picks a free one and getsockname() reads it back. On
    // failure no thread starts, and finish() returns at once.
    if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(mListener, 1) != 0 ||
        getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = "cannot listen on 127.0.0.1";
        return;
    }
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { serve(); });
}

FakeDevice::~FakeDevice() {
    // serve() uses the listener, so the thread must end before the descriptor is closed.
    // Destroying a std::thread that is still joinable would also terminate the process.
    finish();
    if (mListener >= 0)
        close(mListener);
}

std::string FakeDevice::target() const { return "127.0.0.1:" + std::to_string(mPort); }

void FakeDevice::finish() {
    if (mThread.joinable())
        mThread.join();
}

void FakeDevice::serve() {
    pollfd wait{mListener, POLLIN, 0};
    if (poll(&wait, 1, kWaitMilliseconds) <= 0) {
        error = "no connection";
        return;
    }
    if (mScript.stopsReading) {
        int small = 4096;
        setsockopt(mListener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    int fd = accept(mListener, nullptr, nullptr);
    if (fd < 0) {
        error = "accept failed";
        return;
    }
    if (mScript.closeAtOnce) {
        close(fd);
        return;
    }
    using Stall = FakeDeviceScript::Stall;
    std::string response = mScript.connectResponse;
    // The explicit size 5 keeps the zero bytes of the literal, the first of which would otherwise
    // end the string. With the two bytes from be16() the answer is 7 bytes long, as its length
    // field says.
    if (response.empty())
        response = std::string("\xA0\x00\x07\x10\x00", 5) + be16(mScript.maxPacket);
    if (!receive(fd, 7, connectRequest)) {
        error = "short CONNECT request";
    } else if (mScript.stall == Stall::BeforeConnectAnswer ||
               mScript.stall == Stall::InConnectAnswer) {
        if (mScript.stall == Stall::InConnectAnswer)
            sendAll(fd, response.substr(0, 3));
        holdUntilClosed(fd);
    } else if (!mScript.closeInsteadOfConnectResponse) {
        if (!sendPaced(fd, response, mScript.pace, mScript.pace.connectAnswer))
            error = "CONNECT response not sent";
        if (error.empty() && mScript.stopsReading) {
            std::string answers;
            for (int i = 0; i < 10000; ++i)
                answers += std::string("\x90\x00\x03", 3);
            sendAll(fd, answers);
            awaitClose(fd);
            close(fd);
            return;
        }
        for (bool more = error.empty() && !mScript.closeAfterConnectResponse; more;) {
            std::string packet;
            if (!receive(fd, 3, packet))
                break; // the sender closed: normal after its last packet
            // The length field counts the three bytes already read: 1024 leaves 1021 to fetch. A
            // value below 3 is rejected first, because the subtraction would wrap to a huge count.
            if (lengthAt(packet, 1) < 3 ||
                !receive(fd, static_cast<std::size_t>(lengthAt(packet, 1)) - 3, packet)) {
                error = "short PUT packet";
                break;
            }
            // Recorded before the checks for closing and stalling, so a packet left unanswered
            // still appears in the records.
            packets.push_back(packet);
            if (static_cast<int>(packets.size()) == mScript.closeAfterPackets)
                break;
            if (static_cast<int>(packets.size()) == mScript.stallAtPacket &&
                (mScript.stall == Stall::BeforePutAnswer || mScript.stall == Stall::InPutAnswer)) {
                if (mScript.stall == Stall::InPutAnswer)
                    sendAll(fd, std::string("\xA0\x00\x06", 3));
                holdUntilClosed(fd);
                break;
            }
            std::size_t index = packets.size() - 1;
            bool final = static_cast<unsigned char>(packet[0]) == 0x82;
            unsigned char code = index < mScript.putResponseCodes.size()
                                     ? mScript.putResponseCodes[index]
                                     : (final ? 0xA0 : 0x90);
            // The override changes only the announced length; the header bytes are still sent in
            // full. Without it, five header bytes give a length of 8.
            const int length = mScript.putResponseLength >= 0
                                   ? mScript.putResponseLength
                                   : 3 + static_cast<int>(mScript.putResponseHeaders.size());
            std::string answer =
                std::string(1, static_cast<char>(code)) + be16(length) + mScript.putResponseHeaders;
            more = sendPaced(fd, answer, mScript.pace, mScript.pace.putAnswers) &&
                   !mScript.closeAfterFirstPutAnswer;
        }
    }
    close(fd);
}

PutContent decodePut(const std::vector<std::string>& packets) {
    PutContent content;
    for (const std::string& packet : packets) {
        if (packet.size() < 3 || static_cast<std::size_t>(lengthAt(packet, 1)) != packet.size()) {
            content.error = "packet length field does not match";
            return content;
        }
        for (std::size_t at = 3; at < packet.size();) {
            unsigned char id = static_cast<unsigned char>(packet[at]);
            // The bounds test comes first so that lengthAt() stays inside the packet. A header
            // length below 3 must fail too: zero would never advance the loop, and length - 3
            // would wrap.
            if (at + 3 > packet.size() || at + lengthAt(packet, at + 1) > packet.size() ||
                lengthAt(packet, at + 1) < 3) {
                content.error = "header runs past its packet";
                return content;
            }
            std::size_t length = static_cast<std::size_t>(lengthAt(packet, at + 1));
            std::string value = packet.substr(at + 3, length - 3);
            if (id == 0x01) {
                if (value.size() < 2 || value.compare(value.size() - 2, 2, std::string(2, '\0'))) {
                    content.error = "name without its terminating null";
                    return content;
                }
                content.name += value.substr(0, value.size() - 2);
            } else if (id == 0x48 || id == 0x49) {
                // Body pieces (0x48) and the end-of-body piece (0x49) are joined in the order they
                // arrive, across packets.
                content.body += value;
            } else {
                content.error = "unexpected header";
                return content;
            }
            at += length;
        }
    }
    return content;
}

} // namespace TestSupport
