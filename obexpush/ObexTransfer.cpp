/*
 * Sends one file to a device as a strict exchange of OBEX packets: a request goes out whole, and
 * its answer is read before the next request is built. run() opens the connection, OBEXConnect()
 * settles the packet size, and OBEXSendPacket() repeats until mSent reaches mSize. The packet size
 * has to be settled before the first PUT, because the packet buffer is allocated from it once and
 * then reused. A failing step usually prints an inner code and then an outer one, and the outer
 * one decides the result.
 */
#include "ObexTransfer.h"

#include "Report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ObexPush {

namespace {

constexpr unsigned char kOpConnect = 0x80;
constexpr unsigned char kOpPut = 0x02;
// Added to the opcode of the last PUT packet, which goes out as 0x82 instead of 0x02.
constexpr unsigned char kFinalBit = 0x80;
constexpr unsigned char kHeaderName = 0x01;
constexpr unsigned char kHeaderBody = 0x48;
constexpr unsigned char kHeaderEndOfBody = 0x49;
constexpr unsigned char kResponseSuccess = 0xA0;
constexpr unsigned char kObexVersion = 0x10;
// Response code, two length bytes, version, flags and a two-byte maximum packet size: 3 + 4 = 7.
constexpr int kConnectResponseMinimum = 7;

// Writes the high byte first, so 8192 becomes 0x20 0x00. Bits above the sixteenth are dropped, so
// lengths must stay within 65535.
void putLength(unsigned char* at, int length) {
    at[0] = static_cast<unsigned char>(length >> 8);
    at[1] = static_cast<unsigned char>(length);
}

int getLength(const unsigned char* at) { return (at[0] << 8) | at[1]; }

// The length of the valid UTF-8 sequence starting at `s` (with `left` bytes available) and its
// code point, or 0 when the bytes there are not one.
int decodeUtf8(const unsigned char* s, std::size_t left, uint32_t& codePoint) {
    int length;
    // The smallest code point that needs this many bytes. 0xC0 0x80 decodes to 0, below 0x80, and
    // is refused as overlong.
    uint32_t minimum;
    if (s[0] < 0x80) {
        codePoint = s[0];
        return 1;
    } else if ((s[0] & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = s[0] & 0x1Fu;
    } else if ((s[0] & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = s[0] & 0x0Fu;
    } else if ((s[0] & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = s[0] & 0x07u;
    } else {
        return 0;
    }
    // Keeps the loop below from reading past the end of a name that stops in mid-sequence.
    if (left < static_cast<std::size_t>(length))
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 gives 3, then 0xC0 | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (s[i] & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
        return 0;
    return length;
}

} // namespace

std::vector<uint16_t> obexName(const std::string& name) {
    std::vector<uint16_t> units;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name.data());
    std::size_t left = name.size();
    while (left > 0) {
        uint32_t codePoint;
        int length = decodeUtf8(s, left, codePoint);
        if (length == 0) {
            // A failed decode may have left a partial value in codePoint, so it is set afresh.
            // Taking exactly one byte also guarantees that the loop advances.
            codePoint = s[0];
            length = 1;
        }
        if (codePoint >= 0x10000) {
            // Above 0xFFFF a surrogate pair is needed: 0x1F600 becomes 0xF600, then the units
            // 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(codePoint));
        }
        s += length;
        left -= static_cast<std::size_t>(length);
    }
    return units;
}

ObexTransfer::ObexTransfer(Connection& connection,
                           const std::string& name,
                           const unsigned char* data,
                           long long size,
                           int maxPacketSize)
    : mConnection(connection), mName(obexName(name)), mData(data), mSize(size),
      mMaxPacketSize(maxPacketSize) {}

// Pairs with the malloc inside allocateBytes(); the pointer is still null if no packet was built,
// which free accepts.
ObexTransfer::~ObexTransfer() { std::free(mPacket); }

int ObexTransfer::failure(int step) {
    say("Failure %s, ", "sending");
    say("code %i\n", step);
    return step;
}

int ObexTransfer::readFully(unsigned char* buffer, int length) {
    int got = 0;
    while (got < length) {
        flushOutput();
        int count = mConnection.read(buffer + got, length - got);
        // A count of 0 is turned into an error too, or the loop would never end.
        if (count <= 0)
            return count < 0 ? count : kConnectionClosed;
        got += count;
    }
    return 0;
}

int ObexTransfer::writeAll(const unsigned char* data, int length) {
    flushOutput();
    return mConnection.write(data, length);
}

int ObexTransfer::nameHeaderLength() const {
    // Two bytes per unit, plus a three-byte header head and a two-byte terminator: "a.txt" takes 5
    // * 2 + 5 = 15. An empty name gets no header at all.
    return mName.empty() ? 0 : static_cast<int>(mName.size()) * 2 + 5;
}

bool ObexTransfer::firstPacketFits() const {
    // The first packet carries the whole Name header; a file with bytes left needs room for at
    // least one of them, or no packet would ever make progress.
    long long needed = 3 + nameHeaderLength() + 3 + (mSize > 0 ? 1 : 0);
    // For "a.txt" and a file with content, needed is 3 + 15 + 3 + 1 = 22.
    return needed <= mMaxPacketSize;
}

int ObexTransfer::OBEXConnect() {
    say("OBEXConnect...\n");
    unsigned char request[7] = {kOpConnect, 0, 0, kObexVersion, 0x00, 0, 0};
    // The length field counts the whole packet, including the opcode and the field itself.
    putLength(request + 1, sizeof request);
    putLength(request + 5, kOwnMaxPacketSize);
    if (writeAll(request, sizeof request) <= 0) {
        failure(kStepWriteConnect);
        return failure(kStepObexConnect);
    }
    // The device may not send more than the packet size announced above.
    unsigned char response[kOwnMaxPacketSize];
    if (readFully(response, 3) != 0) {
        failure(kStepReadConnectHead);
        return failure(kStepObexConnect);
    }
    if (response[0] != kResponseSuccess)
        return failure(kStepObexConnect);
    int length = getLength(response + 1);
    say("%s %i\n", "plength", length);
    // The lower bound ensures that the fields read below were received; the upper one keeps the
    // next read inside response.
    if (length < kConnectResponseMinimum || length > kOwnMaxPacketSize)
        return failure(kStepObexConnect);
    if (readFully(response + 3, length - 3) != 0) {
        failure(kStepReadConnectRest);
        return failure(kStepObexConnect);
    }
    int deviceMaximum = getLength(response + 5);
    say("%s 0x%x\n", "obver", response[3]);
    say("%s 0x%x\n", "cflags", response[4]);
    say("%s %i\n", "maxpack", deviceMaximum);
    // The size can only shrink here: 65535 asked for and 8192 offered gives 8192. run() therefore
    // checks firstPacketFits() after this step, not before.
    mMaxPacketSize = std::min(mMaxPacketSize, deviceMaximum);
    return 0;
}

// Sends the next slice of the file and reads the answer to it. firstPacketFits() must have held
// beforehand, or room could be zero or negative.
int ObexTransfer::OBEXSendPacket() {
    say("OBEXSendPacket 0x%x 0x%llx\n", mMaxPacketSize, mSent);
    const bool first = mPacketsSent == 0;
    int size = 3 + (first ? nameHeaderLength() : 0);
    // With a limit of 255 and the name "a.txt", the first packet has room for 255 - 18 - 3 = 234
    // bytes and later ones for 249. A 300-byte file then goes out as 234 and 66.
    long long room = mMaxPacketSize - size - 3;
    int n = static_cast<int>(std::min(room, mSize - mSent));
    // True at once for an empty file, which is sent as a single packet with an empty end-of-body
    // header.
    const bool final = mSent + n == mSize;
    int length = size + n + 3;

    if (mPacket == nullptr)
        mPacket =
            static_cast<unsigned char*>(allocateBytes(static_cast<std::size_t>(mMaxPacketSize)));
    unsigned char* at = mPacket;
    at[0] = final ? (kOpPut | kFinalBit) : kOpPut;
    putLength(at + 1, length);
    at += 3;
    if (first && !mName.empty()) {
        at[0] = kHeaderName;
        putLength(at + 1, nameHeaderLength());
        at += 3;
        for (uint16_t unit : mName) {
            at[0] = static_cast<unsigned char>(unit >> 8);
            at[1] = static_cast<unsigned char>(unit);
            at += 2;
        }
        // The two zero bytes end the UTF-16 name and are already counted in nameHeaderLength().
        at[0] = at[1] = 0;
        at += 2;
    }
    at[0] = final ? kHeaderEndOfBody : kHeaderBody;
    putLength(at + 1, n + 3);
    // mData may be null for an empty file, and memcpy must not be given a null pointer.
    if (n > 0)
        std::memcpy(at + 3, mData + mSent, static_cast<std::size_t>(n));

    const int step = first ? kStepFirstPut : kStepLaterPut;
    if (writeAll(mPacket, length) <= 0) {
        failure(kStepWritePut);
        return failure(step);
    }
    say("Sent %i bytes (%i bytes of file)\n", length, n);
    // Counted once written, so bytesSent() includes this slice even if reading the answer fails.
    mSent += n;
    ++mPacketsSent;

    unsigned char response[256];
    if (readFully(response, 3) != 0) {
        failure(kStepReadPut);
        return failure(step);
    }
    say("%s 0x%x\n", "tArray4[0]", response[0]);
    const int answerLength = getLength(response + 1);
    // An answer longer than announced in the CONNECT request, or shorter than its own head,
    // breaks the protocol: its code cannot be trusted.
    if (answerLength < 3 || answerLength > kOwnMaxPacketSize) {
        say("The device's answer has a length of %i, outside 3 to %i\n",
            answerLength,
            kOwnMaxPacketSize);
        failure(kStepReadPut);
        return failure(step);
    }
    // Stored before the loop below, which reuses response and overwrites the code.
    mLastResponse = response[0];
    // Headers the device adds to its answer are not used, but they must be taken off the stream
    // or the next answer would be read from their bytes.
    for (int left = answerLength - 3; left > 0;) {
        // An answer of 600 bytes leaves 597 after its head, taken as 256, 256 and 85.
        int chunk = std::min(left, static_cast<int>(sizeof response));
        if (readFully(response, chunk) != 0) {
            failure(kStepReadPut);
            return failure(step);
        }
        left -= chunk;
    }
    return 0;
}

int ObexTransfer::run() {
    flushOutput();
    if (mConnection.connect() <= 0) {
        failure(kStepConnect);
        return kResultConnectFailed;
    }
    if (OBEXConnect() != 0)
        return kResultObexConnectFailed;
    if (!firstPacketFits()) {
        say("Packet size %i is too small for the name and the first bytes of the file\n",
            mMaxPacketSize);
        return kResultPacketTooSmall;
    }
    // The body runs before the test so that an empty file still gets its one packet.
    do {
        if (OBEXSendPacket() != 0) {
            failure(kStepPacketLoop);
            return kResultPutFailed;
        }
    } while (mSent < mSize);
    // The device answers each packet; only the answer to the last one says whether it kept
    // the file.
    if (mLastResponse != kResponseSuccess) {
        failure(kStepPacketLoop);
        return kResultPutFailed;
    }
    return 0;
}

} // namespace ObexPush
