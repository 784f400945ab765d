// obexpush against a scripted device: the exact bytes on the wire and the failure codes.
#include "FakeDevice.h"
#include "RunObexpush.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

using TestSupport::decodePut;
using TestSupport::exitStatusOf;
using TestSupport::FakeDevice;
using TestSupport::FakeDeviceScript;
using TestSupport::randomBytes;

// Values are ints so that opcodes such as 0x82, which lie above 127, can be written plainly at the
// call; each is then narrowed to one char. Appending char by char also keeps zero bytes, at which
// a string literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values)
        out += static_cast<char>(value);
    return out;
}

// The size test has to come first: with a text shorter than the tail the subtraction would wrap to
// a huge position and compare would throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Puts a zero byte before each character, which for ASCII is big-endian UTF-16, the order OBEX
// uses. No terminator is added, so an expected Name header appends its own two zero bytes: "e.jar"
// gives 10 bytes here and 12 in the header.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii)
        out += std::string(1, '\0') + c;
    return out;
}

// Both sides of one transfer: what the process printed and how it ended, and what the device
// recorded. A test can so tell a packet that was sent from one that was only reported.
struct Pushed {
    TestSupport::ChildResult run;
    std::string connectRequest;
    std::vector<std::string> packets;
    std::string deviceError;
};

// Sends `file` (a path in `directory`, or relative to it) to a device following `script`, with
// `extra` after the positional arguments and `options` before them. obexpush is killed after
// `seconds`.
Pushed push(FakeDeviceScript script,
            const std::string& directory,
            const std::string& file,
            std::vector<std::string> extra = {},
            std::vector<std::string> options = {},
            int seconds = 60) {
    // The device has to exist before the arguments are built, because target() supplies the
    // address that follows --tcp.
    FakeDevice device(std::move(script));
    std::vector<std::string> arguments = std::move(options);
    // Gives, for example, --timeout 1 --tcp <target> app.jar 010203040506 9 300: options first,
    // then the fixed part, then the optional maximum packet size. The std::string wrappers give
    // the braced list a single element type.
    for (const std::string& each : {std::string("--tcp"),
                                    device.target(),
                                    file,
                                    std::string("010203040506"),
                                    std::string("9")})
        arguments.push_back(each);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Returns only when obexpush has ended or was killed. The three device fields start empty and
    // are filled in below, after finish(), so that they are read once the device's part is over.
    Pushed pushed{TestSupport::runObexpush(arguments, directory, seconds), {}, {}, {}};
    device.finish();
    pushed.connectRequest = device.connectRequest;
    pushed.packets = device.packets;
    pushed.deviceError = device.error;
    return pushed;
}

TEST(Transfer, TenByteFileGoesOutAsOneExactPacket) {
    TestSupport::TempDir dir;
    // Backslashes are ordinary characters in a Linux file name, so the Windows-style path of a
    // project file names a real file here, and only its last piece is sent as the name.
    dir.write("C:\\dir\\app.jar", "0123456789");
    Pushed pushed = push({}, dir.path(), "C:\\dir\\app.jar");

    EXPECT_EQ(pushed.run.exitCode, 0) << pushed.run.output;
    EXPECT_EQ(pushed.deviceError, "");
    // Opcode 0x80, length 7, version 0x10, no flags, and 0x2000 = 8192 as the largest packet this
    // side accepts. The tests of oversized answers rest on that last number.
    EXPECT_EQ(pushed.connectRequest, bytes({0x80, 0x00, 0x07, 0x10, 0x00, 0x20, 0x00}));
    ASSERT_EQ(pushed.packets.size(), 1u);
    // The lengths nest. Name is 3 + 7 characters x 2 + 2 for the terminator = 19, End of Body is 3
    // + 10 = 13, and the packet is 3 + 19 + 13 = 35. 0x82 is PUT with the final bit set.
    const std::string expected = bytes({0x82, 0x00, 35, 0x01, 0x00, 19}) + utf16("app.jar") +
                                 bytes({0, 0, 0x49, 0x00, 13}) + "0123456789";
    EXPECT_EQ(pushed.packets[0], expected);
    // The output is compared whole, so a changed word or an added line fails here. The 35 counts
    // the packet with its headers, the 10 only the bytes taken from the file.
    EXPECT_EQ(pushed.run.output,
              "OBEXConnect...\n"
              "plength 7\n"
              "obver 0x10\n"
              "cflags 0x0\n"
              "maxpack 65535\n"
              "OBEXSendPacket 0xffff 0x0\n"
              "Sent 35 bytes (10 bytes of file)\n"
              "tArray4[0] 0xa0\n"
              "File sent successfully.\n");
}

TEST(Transfer, EmptyFileIsOneFinalPacketWithNameAndEmptyEndOfBody) {
    TestSupport::TempDir dir;
    dir.write("e.jar", "");
    Pushed pushed = push({}, dir.path(), "e.jar");
    EXPECT_EQ(pushed.run.exitCode, 0) << pushed.run.output;
    ASSERT_EQ(pushed.packets.size(), 1u);
    // The packet is 3 + 15 + 3 = 21 bytes. End of Body has length 3, its own header and no data;
    // it still has to be there, since it tells the device that the object is complete.
    EXPECT_EQ(pushed.packets[0],
              bytes({0x82, 0x00, 21, 0x01, 0x00, 15}) + utf16("e.jar") +
                  bytes({0, 0, 0x49, 0x00, 3}));
}

TEST(Transfer, PacketsNeverExceedTheSmallerMaximum) {
    struct Case {
        int deviceMaximum;
        std::vector<std::string> extra; // the command line's maxPacketSize
        // The smaller of the two limits: 300 wins over the device's 1024, and the device's 255
        // wins over 65535 from the command line. With no argument the device's limit holds alone.
        int expectedMaximum;
    } cases[] = {
        {0x0400, {}, 1024},
        {0x0400, {"300"}, 300},
        {0xFFFF, {"7000"}, 7000},
        {255, {"65535"}, 255},
    };
    TestSupport::TempDir dir;
    // Long enough for several packets even at the largest limit. At 7000 the first packet holds
    // 7000 - 3 - 27 (Name) - 3 = 6967 file bytes, the next 6994 and the last 6039.
    const std::string content = randomBytes(20000, 7);
    dir.write("several.jar", content);
    for (const Case& each : cases) {
        FakeDeviceScript script;
        script.maxPacket = each.deviceMaximum;
        Pushed pushed = push(script, dir.path(), "several.jar", each.extra);
        SCOPED_TRACE("device " + std::to_string(each.deviceMaximum));
        EXPECT_EQ(pushed.run.exitCode, 0) << pushed.run.output;
        ASSERT_FALSE(pushed.packets.empty());
        TestSupport::PutContent put = decodePut(pushed.packets);
        EXPECT_EQ(put.error, "");
        EXPECT_EQ(put.name, utf16("several.jar"));
        // Compared inside EXPECT_TRUE so that a failure doesn't print 20000 random bytes twice.
        EXPECT_TRUE(put.body == content) << "body differs from the file";
        for (std::size_t i = 0; i < pushed.packets.size(); ++i) {
            const std::string& packet = pushed.packets[i];
            const bool last = i + 1 == pushed.packets.size();
            EXPECT_LE(packet.size(), static_cast<std::size_t>(each.expectedMaximum));
            // Full packets until the last: the device is not asked for more round trips than
            // the file needs.
            if (!last) {
                // A packet short of the maximum before the last one would still deliver the file,
                // so the body check above cannot notice it.
                EXPECT_EQ(packet.size(), static_cast<std::size_t>(each.expectedMaximum)) << i;
            }
            // 0x02 is PUT with more to follow, 0x82 the final PUT. The cast is needed because a
            // plain char may be signed, and 0x82 would then compare as a negative number.
            EXPECT_EQ(static_cast<unsigned char>(packet[0]), last ? 0x82 : 0x02) << i;
            // Byte 3 follows the opcode and the two length bytes, so it is the identifier of the
            // packet's first header; 0x01 is Name.
            EXPECT_EQ(packet[3] == 0x01, i == 0) << "Name header only in the first packet";
        }
        // The printed maximum is the one the device announced, not the one in force: the second
        // case prints 1024 while its packets stop at 300.
        EXPECT_NE(pushed.run.output.find("maxpack " + std::to_string(each.deviceMaximum) + "\n"),
                  std::string::npos);
    }
}

TEST(Transfer, AnswersThatDoNotStopTheTransfer) {
    FakeDeviceScript withHeaders;
    withHeaders.maxPacket = 1024;
    // A Description header the sender has no use for; reading it as the next answer would
    // misread every later packet's answer.
    withHeaders.putResponseHeaders = bytes({0x05, 0x00, 0x09}) + utf16("ok");
    FakeDeviceScript earlyError;
    earlyError.maxPacket = 1024;
    // An error code for a packet that isn't the last one is printed but doesn't end the transfer.
    // The same 0xC3 for the last packet is a failure, which FailuresEndTheTransferWithTheirCodes
    // checks.
    earlyError.putResponseCodes = {0xC3};
    // Answers arriving in pieces are put together before they are read.
    FakeDeviceScript dribbling = withHeaders;
    // One millisecond between bytes, for the CONNECT answer and the PUT answers alike, with no
    // bytes sent at once, so that even a 3-byte head arrives in pieces.
    dribbling.pace = {1, true, true, 0};
    // Ten bytes instead of the usual seven: after the maximum of 0x0400 comes an empty 3-byte
    // header. Left unread, those three bytes would be taken for the answer to the first packet.
    dribbling.connectResponse = bytes({0xA0, 0x00, 0x0A, 0x10, 0x00, 0x04, 0x00, 0x46, 0x00, 0x03});
    const std::pair<FakeDeviceScript, const char*> cases[] = {
        {dribbling, "tArray4[0] 0x90\ntArray4[0] 0x90\ntArray4[0] 0xa0\n"},
        {withHeaders, "tArray4[0] 0x90\ntArray4[0] 0x90\ntArray4[0] 0xa0\n"},
        {earlyError, "tArray4[0] 0xc3\ntArray4[0] 0x90\ntArray4[0] 0xa0\n"},
    };
    TestSupport::TempDir dir;
    // At 1024 bytes per packet, 2500 bytes make three packets: 1024 - 3 - 19 - 3 = 999 file bytes,
    // then 1018, then the remaining 483. That is why three answers are expected.
    const std::string content = randomBytes(2500, 5);
    dir.write("app.jar", content);
    for (const auto& [script, answers] : cases) {
        Pushed pushed = push(script, dir.path(), "app.jar");
        EXPECT_EQ(pushed.run.exitCode, 0) << pushed.run.output;
        EXPECT_EQ(pushed.packets.size(), 3u);
        EXPECT_TRUE(decodePut(pushed.packets).body == content);
        std::string seen;
        // Gathers the answer lines in the order they were printed, each with its newline, and
        // leaves out the lines between them.
        for (std::size_t at = pushed.run.output.find("tArray4"); at != std::string::npos;
             at = pushed.run.output.find("tArray4", at + 1))
            seen += pushed.run.output.substr(at, pushed.run.output.find('\n', at) - at + 1);
        EXPECT_EQ(seen, answers);
    }
}

struct FailureCase {
    const char* name;
    FakeDeviceScript script;
    std::vector<std::string> extra;
    std::string failureLines; // the "Failure sending" lines in order, then the result line
    // PUT packets that reached the device, including one it never answered. The CONNECT request
    // isn't counted, so a failure during CONNECT gives 0.
    std::size_t packetsReceived;
};

// The codes go in the order they are printed, from the failing read or write outwards:
// failures({53, 30}, -30) is a line for 53, a line for 30, then "Result: -30".
std::string failures(std::initializer_list<int> codes, int result) {
    std::string out;
    for (int code : codes)
        out += "Failure sending, code " + std::to_string(code) + "\n";
    return out + "Result: " + std::to_string(result) + "\n";
}

TEST(Transfer, FailuresEndTheTransferWithTheirCodes) {
    auto withConnectResponse = [](std::string response) {
        FakeDeviceScript script;
        script.connectResponse = std::move(response);
        // Closing turns a missing remainder into an end of data, so a sender waiting for the rest
        // of a short answer fails at once instead of running into its time limit.
        script.closeAfterConnectResponse = true;
        return script;
    };
    auto closingAfter = [](int packets, int maxPacket) {
        FakeDeviceScript script;
        // The device closes after taking this many packets, without the last one's answer. The
        // sender has then sent the packet and fails while reading, which is why the received count
        // equals this number.
        script.closeAfterPackets = packets;
        script.maxPacket = maxPacket;
        return script;
    };
    FakeDeviceScript silent;
    silent.closeInsteadOfConnectResponse = true;
    FakeDeviceScript refusesLast;
    refusesLast.maxPacket = 1024;
    // One code for each of the three packets that 2500 bytes need, so the refusal lands on the
    // last. The answer itself was read without trouble, so only code 31 is expected and neither
    // 247 nor 94.
    refusesLast.putResponseCodes = {0x90, 0x90, 0xC3};
    FakeDeviceScript closingAtOnce;
    closingAtOnce.closeAtOnce = true;
    // The answer announces 6 bytes and the device closes after 3.
    FakeDeviceScript cutShortPutAnswer;
    cutShortPutAnswer.maxPacket = 1024;
    cutShortPutAnswer.putResponseLength = 6;
    cutShortPutAnswer.closeAfterFirstPutAnswer = true;
    // The codes show how far the exchange came. In CONNECT, 53 stands for a missing 3-byte head
    // and 63 for a missing remainder; an answer refused for its content gives 30 alone. In PUT, a
    // failed read gives 247, then 94 for the first packet or 96 for a later one, then 31.
    const FailureCase cases[] = {
        {"CONNECT forbidden",
         withConnectResponse(bytes({0xC3, 0x00, 0x03})),
         {},
         failures({30}, -30),
         0},
        {"no CONNECT answer", silent, {}, failures({53, 30}, -30), 0},
        {"CONNECT answer cut short",
         withConnectResponse(bytes({0xA0, 0x00, 0x07, 0x10})),
         {},
         failures({63, 30}, -30),
         0},
        {"CONNECT answer below 7 bytes",
         withConnectResponse(bytes({0xA0, 0x00, 0x05, 0x10, 0x00})),
         {},
         failures({30}, -30),
         0},
        {"CONNECT answer with length field 0",
         withConnectResponse(bytes({0xA0, 0x00, 0x00})),
         {},
         failures({30}, -30),
         0},
        {"CONNECT answer with length field 2",
         withConnectResponse(bytes({0xA0, 0x00, 0x02})),
         {},
         failures({30}, -30),
         0},
        {"CONNECT answer longer than announced",
         withConnectResponse(bytes({0xA0, 0x23, 0x29, 0x10, 0x00, 0xFF, 0xFF}) +
                             std::string(9000 - 7, 'x')),
         {},
         failures({30}, -30),
         0},
        {"closed during the first packet",
         closingAfter(1, 1024),
         {},
         failures({247, 94, 31}, -31),
         1},
        {"closed during a later packet",
         closingAfter(2, 1024),
         {},
         failures({247, 96, 31}, -31),
         2},
        {"last packet refused", refusesLast, {}, failures({31}, -31), 3},
        {"closed at once, reading nothing", closingAtOnce, {}, failures({53, 30}, -30), 0},
        {"PUT answer cut short", cutShortPutAnswer, {}, failures({247, 94, 31}, -31), 1},
    };
    TestSupport::TempDir dir;
    const std::string content = randomBytes(2500, 11);
    dir.write("app.jar", content);
    for (const FailureCase& each : cases) {
        SCOPED_TRACE(each.name);
        Pushed pushed = push(each.script, dir.path(), "app.jar", each.extra);
        // Takes the number after the last space, so "Result: -30" yields -30; stoi stops at the
        // newline behind it.
        const int result = std::stoi(each.failureLines.substr(each.failureLines.rfind(' ') + 1));
        // Linux keeps only the low 8 bits of an exit status: -30 is seen as 226 and -31 as 225.
        EXPECT_EQ(pushed.run.exitCode, exitStatusOf(result)) << pushed.run.output;
        // Writing to a connection the peer has closed raises SIGPIPE, which kills a process by
        // default. The device that closes at once would show that here.
        EXPECT_EQ(pushed.run.signal, 0);
        const std::string& output = pushed.run.output;
        std::string lines;
        // Keeps only the failure and result lines, since the progress lines before them differ
        // from case to case.
        for (std::size_t at = 0; at < output.size();) {
            std::size_t end = output.find('\n', at);
            std::string line = output.substr(at, end - at + 1);
            // rfind with position 0 tries the start of the line only, so it tests for a prefix and
            // does not search the rest.
            if (line.rfind("Failure", 0) == 0 || line.rfind("Result", 0) == 0)
                lines += line;
            at = end + 1;
        }
        EXPECT_EQ(lines, each.failureLines) << output;
        EXPECT_EQ(pushed.packets.size(), each.packetsReceived);
        EXPECT_EQ(output.find("File sent successfully"), std::string::npos);
    }
}

// An OBEX header of `length` bytes (at least 3) that the sender has no use for.
std::string unusedHeader(int length) {
    // The length field counts the header's own identifier and two length bytes, so only length - 3
    // filler bytes follow. The top bits of 0x4F mark a byte sequence with a two-byte length.
    return bytes({0x4F, (length >> 8) & 0xFF, length & 0xFF}) + std::string(length - 3, 'x');
}

TEST(Transfer, PutAnswerLengthOutsideThreeTo8192IsRefused) {
    // The CONNECT request announces 8192 bytes as the most this side takes; the length counts
    // the answer's own three bytes.
    struct Case {
        const char* name;
        int lengthField; // -1: the answer's true length
        std::string headers;
        // Only the end of the output is compared. A refused answer has to name its length right
        // before the failure codes, so a plain timeout with the same codes would not pass.
        std::string tail;
    };
    const std::string refused = failures({247, 94, 31}, -31);
    // The headers are 3 bytes shorter than the length in the case's name because the answer's
    // opcode and length field count too. 8192 itself is accepted, which fixes the limit as
    // inclusive.
    const Case cases[] = {
        {"9000 bytes",
         -1,
         unusedHeader(9000 - 3),
         "The device's answer has a length of 9000, outside 3 to 8192\n" + refused},
        {"65535 bytes",
         -1,
         unusedHeader(65535 - 3),
         "The device's answer has a length of 65535, outside 3 to 8192\n" + refused},
        {"length field 0",
         0,
         "",
         "The device's answer has a length of 0, outside 3 to 8192\n" + refused},
        {"length field 2",
         2,
         "",
         "The device's answer has a length of 2, outside 3 to 8192\n" + refused},
        {"8192 bytes", -1, unusedHeader(8192 - 3), "File sent successfully.\n"},
    };
    TestSupport::TempDir dir;
    // Ten bytes fit in one packet, so the answer under test is the only PUT answer and one packet
    // is expected whether it is accepted or refused.
    dir.write("app.jar", "0123456789");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        FakeDeviceScript script;
        script.putResponseLength = each.lengthField;
        script.putResponseHeaders = each.headers;
        // A sender that took a bad length at its word and waited for more bytes would give up
        // after 2 s, well before the kill at 20 s, and fail on its output.
        Pushed pushed = push(script, dir.path(), "app.jar", {}, {"--timeout", "2"}, 20);
        EXPECT_TRUE(endsWith(pushed.run.output, each.tail)) << pushed.run.output;
        EXPECT_EQ(pushed.packets.size(), 1u);
    }
}

// Packets count from 1. The maximum of 1024 splits the 2500-byte file into three packets, so that
// there is a second one to stall at.
FakeDeviceScript stallingAt(FakeDeviceScript::Stall where, int packet = 1) {
    FakeDeviceScript script;
    script.maxPacket = 1024;
    script.stall = where;
    script.stallAtPacket = packet;
    return script;
}

// A pace gives the milliseconds between bytes, whether the CONNECT answer and the PUT answers are
// paced, and how many bytes go out at once before the pacing starts.
FakeDeviceScript pacedAt(FakeDeviceScript::Pace pace) {
    FakeDeviceScript script;
    script.maxPacket = 1024;
    script.pace = pace;
    return script;
}

TEST(Transfer, AnswerNotWholeWithinTheTimeLimitIsAFailedRead) {
    using Stall = FakeDeviceScript::Stall;
    // A device that sends a byte at a time, each sooner than the time limit, must still have
    // sent the whole answer within it.
    FakeDeviceScript slowPutHeaders = pacedAt({400, false, true, 3});
    // Seven bytes at 0.4 s take over 2 s, though no single gap reaches the limit of 1 s. A limit
    // that started afresh with each byte would let this answer through.
    slowPutHeaders.putResponseHeaders = bytes({0x05, 0x00, 0x09}) + utf16("ok");
    // With a limit of 1 s, a 3-byte head at 0.7 s a byte isn't complete in time and fails as 53.
    // With the head sent at once, the other four bytes are late instead and the code is 63. The
    // PUT cases make no such difference: head or headers, a late answer is 247.
    const FailureCase cases[] = {
        {"CONNECT answer a byte every 0.7 s",
         pacedAt({700, true, false, 0}),
         {},
         failures({53, 30}, -30),
         0},
        {"CONNECT answer's head at once, its rest a byte every 0.7 s",
         pacedAt({700, true, false, 3}),
         {},
         failures({63, 30}, -30),
         0},
        {"PUT answer a byte every 0.7 s",
         pacedAt({700, false, true, 0}),
         {},
         failures({247, 94, 31}, -31),
         1},
        {"PUT answer's head at once, its headers a byte every 0.4 s",
         slowPutHeaders,
         {},
         failures({247, 94, 31}, -31),
         1},
        {"no CONNECT answer",
         stallingAt(Stall::BeforeConnectAnswer),
         {},
         failures({53, 30}, -30),
         0},
        {"CONNECT answer stops after its head",
         stallingAt(Stall::InConnectAnswer),
         {},
         failures({63, 30}, -30),
         0},
        {"no answer to the first packet",
         stallingAt(Stall::BeforePutAnswer),
         {},
         failures({247, 94, 31}, -31),
         1},
        {"no answer to a later packet",
         stallingAt(Stall::BeforePutAnswer, 2),
         {},
         failures({247, 96, 31}, -31),
         2},
        {"a PUT answer stops after its head",
         stallingAt(Stall::InPutAnswer),
         {},
         failures({247, 94, 31}, -31),
         1},
    };
    TestSupport::TempDir dir;
    dir.write("app.jar", randomBytes(2500, 13));
    for (const FailureCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The device would hold the connection for 10 s.
        Pushed pushed = push(each.script, dir.path(), "app.jar", {}, {"--timeout", "1"}, 20);
        const int result = std::stoi(each.failureLines.substr(each.failureLines.rfind(' ') + 1));
        EXPECT_EQ(pushed.run.exitCode, exitStatusOf(result)) << pushed.run.output;
        // The codes are the same as for a closed connection; this line in front of them is what
        // tells a timeout apart.
        const std::string tail = "No answer from the device within 1 s\n" + each.failureLines;
        EXPECT_TRUE(endsWith(pushed.run.output, tail)) << pushed.run.output;
        EXPECT_EQ(pushed.packets.size(), each.packetsReceived);
    }
}

TEST(Transfer, DeviceThatStopsTakingDataEndsAtTheTimeLimitAsAFailedWrite) {
    FakeDeviceScript script;
    script.stopsReading = true;
    TestSupport::TempDir dir;
    // More than the socket buffers between the two can hold.
    dir.write("app.jar", randomBytes(16u << 20, 17));
    Pushed pushed = push(script, dir.path(), "app.jar", {}, {"--timeout", "1"}, 20);
    EXPECT_EQ(pushed.run.exitCode, exitStatusOf(-31)) << pushed.run.output;
    // A failed write gives 238 where a failed read gives 247, and 96 because the first packet had
    // already gone through. The message shows only the last 500 characters, as the output has
    // lines for each packet sent. The packet count isn't checked, since it depends on the socket
    // buffers.
    EXPECT_TRUE(endsWith(pushed.run.output,
                         "The device took no data within 1 s\n" + failures({238, 96, 31}, -31)))
        << pushed.run.output.substr(pushed.run.output.size() > 500 ? pushed.run.output.size() - 500
                                                                   : 0);
}

TEST(Transfer, OutputShowsWhileTheDeviceIsSilent) {
    // obexpush is stopped while it waits (30 s by default): what it printed before the wait
    // must already be out.
    using Stall = FakeDeviceScript::Stall;
    // Each tail is the last thing known before the wait begins. When an answer stops after its
    // head, the values from the head ("plength 7", "0xa0") have to be visible already.
    const std::pair<FakeDeviceScript, const char*> cases[] = {
        {stallingAt(Stall::InConnectAnswer), "OBEXConnect...\nplength 7\n"},
        {stallingAt(Stall::BeforePutAnswer), "Sent 35 bytes (10 bytes of file)\n"},
        {stallingAt(Stall::InPutAnswer), "Sent 35 bytes (10 bytes of file)\ntArray4[0] 0xa0\n"},
    };
    TestSupport::TempDir dir;
    dir.write("app.jar", "0123456789");
    for (const auto& [script, tail] : cases) {
        SCOPED_TRACE(tail);
        Pushed pushed = push(script, dir.path(), "app.jar", {}, {}, 2);
        // Ending by SIGALRM proves that obexpush was still waiting. The signal ends it without
        // flushing standard output, so text held in a buffer would be missing below.
        EXPECT_EQ(pushed.run.signal, SIGALRM);
        EXPECT_TRUE(endsWith(pushed.run.output, tail)) << pushed.run.output;
    }
}

TEST(Transfer, ConnectThatIsNeverAnsweredEndsAtTheTimeLimit) {
    // A listener whose accept queue is full drops further connection attempts, as a device that
    // never answers would.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Even with a backlog of 0 Linux queues a connection, so the queue has to be filled before
    // attempts are dropped.
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a filler that finds the queue full would otherwise hold up the
        // test itself in connect. The result of connect is ignored: an attempt still in progress
        // is expected.
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(filler);
    }
    TestSupport::TempDir dir;
    dir.write("app.jar", "x");
    TestSupport::ChildResult run =
        TestSupport::runObexpush({"--tcp",
                                  "127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                                  "--timeout",
                                  "1",
                                  "app.jar",
                                  "010203040506",
                                  "9"},
                                 dir.path(),
                                 20);
    // The fillers are closed only after the run; until then they keep the queue full.
    for (int filler : fillers)
        close(filler);
    close(listener);
    EXPECT_EQ(run.exitCode, exitStatusOf(-28)) << run.output;
    // The output has no "OBEXConnect..." line: the time limit struck while connecting, before
    // anything of OBEX was sent.
    EXPECT_EQ(run.output, "connect timed out after 1 s\n" + failures({28}, -28));
}

TEST(Transfer, PacketTooSmallForTheNameIsRefusedBeforeAnyPut) {
    TestSupport::TempDir dir;
    dir.write("app.jar", "0123456789");
    // 3 + 19 (Name) + 3 (Body) leaves no room for a file byte in 25.
    for (const char* size : {"1", "25"}) {
        Pushed pushed = push({}, dir.path(), "app.jar", {size});
        EXPECT_EQ(pushed.run.exitCode, exitStatusOf(-12)) << pushed.run.output;
        // The refusal comes with a result line but no "Failure sending" line, because nothing
        // failed on the wire; the size is checked before the first PUT.
        EXPECT_NE(pushed.run.output.find("Packet size " + std::string(size) +
                                         " is too small for the name and the first bytes of the "
                                         "file\nResult: -12\n"),
                  std::string::npos)
            << pushed.run.output;
        EXPECT_TRUE(pushed.packets.empty());
    }
    // One byte of room is enough: the rest follows in a packet without the Name header.
    Pushed pushed = push({}, dir.path(), "app.jar", {"26"});
    EXPECT_EQ(pushed.run.exitCode, 0) << pushed.run.output;
    // At 26 the first packet takes 1 file byte. The second has no Name header and room for 26 - 3
    // - 3 = 20, so the other 9 fit in it.
    EXPECT_EQ(pushed.packets.size(), 2u);
    EXPECT_EQ(decodePut(pushed.packets).body, "0123456789");
}

TEST(Transfer, NothingListeningFailsAtConnect) {
    TestSupport::TempDir dir;
    dir.write("app.jar", "x");
    // A bound socket that never listens holds a port on which every connect is refused.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 reserves a free port. The socket stays open until the run is over, so that
    // no other program can take the port and start to listen on it.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TestSupport::ChildResult run =
        TestSupport::runObexpush({"--tcp",
                                  "127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                                  "app.jar",
                                  "010203040506",
                                  "9"},
                                 dir.path());
    close(holder);
    EXPECT_EQ(run.exitCode, exitStatusOf(-28));
    // A refused connection prints only the codes, while one that times out prints a line with the
    // limit first.
    EXPECT_EQ(run.output, failures({28}, -28));
}

TEST(Transfer, NameLookupCountsAgainstTheConnectTimeLimit) {
    TestSupport::TempDir dir;
    dir.write("app.jar", "x");
    const std::vector<std::string> arguments{
        "--tcp", "device.test:650", "--timeout", "1", "app.jar", "010203040506", "9"};
    // The name server takes the query and never answers; the resolver alone would wait a minute.
    TestSupport::ChildResult run =
        TestSupport::runObexpushWithLocalResolver(arguments, dir.path(), true, 10);
    // No signal means that obexpush's own limit of 1 s ended the run, not the kill after 10 s.
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitCode, exitStatusOf(-28)) << run.output;
    EXPECT_EQ(run.output,
              "name lookup of \"device.test\" timed out after 1 s\n" + failures({28}, -28));

    // A lookup that fails says so rather than failing as a bare connect.
    run = TestSupport::runObexpushWithLocalResolver(arguments, dir.path(), false, 10);
    EXPECT_EQ(run.exitCode, exitStatusOf(-28)) << run.output;
    // Only the beginning is compared, since the reason after the colon is the resolver's wording
    // and can differ between systems.
    EXPECT_EQ(run.output.rfind("cannot look up \"device.test\": ", 0), 0u) << run.output;
    EXPECT_TRUE(endsWith(run.output, failures({28}, -28))) << run.output;
}

} // namespace
