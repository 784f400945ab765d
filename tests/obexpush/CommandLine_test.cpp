/*
 * Checks obexpush from two sides. Most tests run the program as a child process and compare its
 * exit status and output; the later ones call the ObexPush parsing, address and naming functions
 * directly. The process tests move along the path of a run: arguments first, then opening, sizing
 * and loading the file, then the connection. Each stage has its own result code, so a code also
 * shows how far the run came. The two large argument tables go through expectResults, which
 * compares the complete output.
 */
#include "BtSppConnection.h"
#include "CommandLine.h"
#include "ObexTransfer.h"
#include "RunObexpush.h"
#include "TcpConnection.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sys/socket.h>

namespace {

using TestSupport::exitStatusOf;
using TestSupport::runObexpush;

// Compared as a whole with what the program prints, so a change to the program's usage text, even
// in a line break, has to be made here too.
const std::string kUsage =
    "Usage: obexpush <file> <address> <port> [maxPacketSize]\n\nSends <file> to Bluetooth "
    "<address>:<port> using OBEX PUT\nwith a maximum packet size decided by the target device,\n"
    "optionally limited by [maxPacketSize].\n\nExample: obexpush Velora.jar 010203040506 9\n"
    "With --tcp <host>[:<tcpport>] before <file>, sends over OBEX/TCP (tcpport 650) instead; "
    "with --timeout <seconds> (1 to 3600, default 30), gives up on a device that does not "
    "answer within that time.\n";

// One command line and what it must lead to. An empty output means that the run prints nothing, as
// for a bad address.
struct ArgumentCase {
    std::vector<std::string> arguments;
    // The program's own negative code. POSIX keeps only the low eight bits of an exit status, so
    // this is compared through exitStatusOf and not directly.
    int result;
    std::string output;
};

// Runs obexpush in an empty folder, so that a file named in a case does not exist.
template <std::size_t N> void expectResults(const ArgumentCase (&cases)[N]) {
    TestSupport::TempDir dir;
    for (const ArgumentCase& each : cases) {
        std::string shown;
        // The brackets keep empty arguments and blanks visible in a failure message: a port of "
        // 9" shows as [ 9] and an empty one as [].
        for (const std::string& argument : each.arguments)
            shown += "[" + argument + "]";
        TestSupport::ChildResult run = runObexpush(each.arguments, dir.path());
        // EXPECT rather than ASSERT, so that one failing row does not hide the results of the rows
        // after it.
        EXPECT_EQ(run.exitCode, exitStatusOf(each.result)) << shown;
        EXPECT_EQ(run.output, each.output) << shown;
    }
}

TEST(CommandLine, BadArgumentsEndAtOnceWithTheirCodeAndText) {
    // Limits are tried just outside their ends: timeouts 0 and 3601, ports 0 and 31, sizes 0 and
    // 65536, addresses of 11 and 13 digits. Options after the file count as positional arguments,
    // so "9 --timeout 5" makes five of them and gives the usage text. The code tells the kind of
    // mistake: -1 usage, -2 port, -3 packet size, -11 address.
    const ArgumentCase cases[] = {
        {{}, -1, kUsage},
        {{"f.jar", "010203040506"}, -1, kUsage},
        {{"f.jar", "010203040506", "9", "100", "extra"}, -1, kUsage},
        {{"--tcp"}, -1, kUsage},
        {{"--tcp", "127.0.0.1:0", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--tcp", "127.0.0.1", "f.jar", "010203040506"}, -1, kUsage},
        {{"--timeout"}, -1, kUsage},
        {{"--timeout", "5", "f.jar", "010203040506"}, -1, kUsage},
        {{"--timeout", "0", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--timeout", "3601", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--timeout", "-5", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--timeout", "5s", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--timeout", "", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--tcp", "127.0.0.1", "--timeout", "x", "f.jar", "010203040506", "9"}, -1, kUsage},
        // Options come before the positional arguments, in either order.
        {{"--timeout", "5", "--tcp", "127.0.0.1", "f.jar", "010203040506", "0"},
         -2,
         "Bad port number: 0\n"},
        {{"f.jar", "010203040506", "9", "--timeout", "5"}, -1, kUsage},
        {{"f.jar", "010203040506", "0"}, -2, "Bad port number: 0\n"},
        {{"f.jar", "010203040506", "31"}, -2, "Bad port number: 31\n"},
        {{"f.jar", "010203040506", "-5"}, -2, "Bad port number: -5\n"},
        {{"f.jar", "010203040506", "9", "0"}, -3, "Bad maxPacketSize: 0\n"},
        {{"f.jar", "010203040506", "9", "65536"}, -3, "Bad maxPacketSize: 65536\n"},
        {{"f.jar", "01020304050", "9"}, -11, ""},
        {{"f.jar", "0102030405060", "9"}, -11, ""},
        {{"f.jar", "01020304050g", "9"}, -11, ""},
        {{"f.jar", "0x0203040506", "9"}, -11, ""},
        {{"f.jar", " 10203040506", "9"}, -11, ""},
        // The address is checked before the port.
        {{"f.jar", "nonsense", "99"}, -11, ""},
    };
    expectResults(cases);
}

TEST(CommandLine, NumbersAreReadWholeAndRangeChecked) {
    // The missing file's failure (-4) shows that a number was taken; before it, nothing is
    // connected to.
    const std::string missing = "Couldn't open file \"f.jar\"!\nResult: -4\n";
    // The other large values wrap in the same way: 4294967551 is 2^32 + 255, 4294967297 is 2^32 +
    // 1 and 4294967946 is 2^32 + 650, while the twenty nines do not fit 64 bits either. Leading
    // zeros are allowed and stay decimal: an octal reading of "09" would stop after the 0. Signs,
    // blanks, hexadecimal and trailing characters are refused, and port and size messages repeat
    // the argument exactly as given.
    const ArgumentCase cases[] = {
        {{"f.jar", "010203040506", "09"}, -4, missing},
        {{"f.jar", "010203040506", "9", "065535"}, -4, missing},
        {{"--timeout", "0010", "f.jar", "010203040506", "9"}, -4, missing},
        {{"--tcp", "127.0.0.1:0650", "f.jar", "010203040506", "9"}, -4, missing},
        // Wrapped into range by a 32-bit reading: 4294967305 is 2^32 + 9.
        {{"f.jar", "010203040506", "4294967305"}, -2, "Bad port number: 4294967305\n"},
        {{"f.jar", "010203040506", "99999999999999999999"},
         -2,
         "Bad port number: 99999999999999999999\n"},
        {{"f.jar", "010203040506", "9x"}, -2, "Bad port number: 9x\n"},
        {{"f.jar", "010203040506", " 9"}, -2, "Bad port number:  9\n"},
        {{"f.jar", "010203040506", "9 "}, -2, "Bad port number: 9 \n"},
        {{"f.jar", "010203040506", "+9"}, -2, "Bad port number: +9\n"},
        {{"f.jar", "010203040506", "0x9"}, -2, "Bad port number: 0x9\n"},
        {{"f.jar", "010203040506", "9.0"}, -2, "Bad port number: 9.0\n"},
        {{"f.jar", "010203040506", ""}, -2, "Bad port number: \n"},
        {{"f.jar", "010203040506", "9", "4294967551"}, -3, "Bad maxPacketSize: 4294967551\n"},
        {{"f.jar", "010203040506", "9", "255x"}, -3, "Bad maxPacketSize: 255x\n"},
        {{"f.jar", "010203040506", "9", "-255"}, -3, "Bad maxPacketSize: -255\n"},
        {{"f.jar", "010203040506", "9", "1e3"}, -3, "Bad maxPacketSize: 1e3\n"},
        {{"f.jar", "010203040506", "9", "\t255"}, -3, "Bad maxPacketSize: \t255\n"},
        {{"f.jar", "010203040506", "9", ""}, -3, "Bad maxPacketSize: \n"},
        // A bad port is reported before a bad size.
        {{"f.jar", "010203040506", "9x", "255x"}, -2, "Bad port number: 9x\n"},
        {{"--timeout", "4294967297", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--timeout", "+5", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--timeout", " 5", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--tcp", "127.0.0.1:4294967946", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--tcp", "127.0.0.1:+650", "f.jar", "010203040506", "9"}, -1, kUsage},
        {{"--tcp", "127.0.0.1: 650", "f.jar", "010203040506", "9"}, -1, kUsage},
    };
    expectResults(cases);
}

TEST(CommandLine, FileThatCannotBeReadEndsWithItsCodeAndResultLine) {
    TestSupport::TempDir dir;
    const std::string missing = dir.file("missing.jar");
    TestSupport::ChildResult run = runObexpush({missing, "010203040506", "9"});
    EXPECT_EQ(run.exitCode, exitStatusOf(-4));
    EXPECT_EQ(run.output, "Couldn't open file \"" + missing + "\"!\nResult: -4\n");

    // Linux lets a folder be opened for reading and fails only when it is read, so a successful
    // open is not enough; a folder must end like a missing file.
    run = runObexpush({dir.path(), "010203040506", "9"});
    EXPECT_EQ(run.exitCode, exitStatusOf(-4));
    EXPECT_EQ(run.output, "Couldn't open file \"" + dir.path() + "\"!\nResult: -4\n");
}

TEST(CommandLine, FileThatCannotSeekEndsWithScanFailure) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // pipe() sets no close-on-exec flag, so the child can inherit the read end and reach it by
    // number. Both ends therefore stay open until the run has returned.
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    TestSupport::ChildResult run = runObexpush({path, "010203040506", "9"});
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(run.exitCode, exitStatusOf(-5));
    // Unlike the open failure, which shows the full path, the scan failure shows only its last
    // piece: for /dev/fd/7 that is "7".
    EXPECT_EQ(run.output, "Couldn't scan file \"" + std::to_string(ends[0]) + "\"!\nResult: -5\n");
}

TEST(CommandLine, NamedPipeOrDeviceHasNoSizeAndNothingWaits) {
    // A named pipe without a writer would hold an ordinary open for ever; the run's time limit
    // turns that into a failure here.
    TestSupport::TempDir dir;
    const std::string fifo = dir.file("stream.jar");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Each path with the name its message must show. /dev/zero never reaches an end, so reading it
    // to find its size would not finish.
    const std::pair<std::string, std::string> cases[] = {{fifo, "stream.jar"},
                                                         {"/dev/zero", "zero"}};
    for (const auto& [path, name] : cases) {
        TestSupport::ChildResult run = runObexpush({path, "010203040506", "9"});
        // Tells a run that ended by itself from one that was killed.
        EXPECT_EQ(run.signal, 0) << path;
        EXPECT_EQ(run.exitCode, exitStatusOf(-5)) << path;
        EXPECT_EQ(run.output, "Couldn't scan file \"" + name + "\"!\nResult: -5\n") << path;
    }
}

TEST(CommandLine, RfcommWithoutAdapterFailsAtConnect) {
    TestSupport::TempDir dir;
    // A readable file and valid arguments take the run past results -1 to -5 and -11, so that the
    // connection is what fails.
    const std::string file = dir.write("app.jar", "0123456789");
    TestSupport::ChildResult run = runObexpush({file, "010203040506", "9"});
    EXPECT_EQ(run.exitCode, exitStatusOf(-28));
    EXPECT_NE(run.output.find("Failure sending, code 28\nResult: -28\n"), std::string::npos)
        << run.output;
    // With no Bluetooth in the kernel the socket itself fails; with Bluetooth but no radio the
    // connect does. Either way nothing of OBEX is attempted.
    EXPECT_EQ(run.output.find("OBEXConnect"), std::string::npos);
    // Opens the same kind of socket here to learn which of the two cases this machine is. Its
    // errno is the code expected in the program's message, so no call that could change errno may
    // come between.
    int probe = socket(AF_BLUETOOTH, SOCK_STREAM, BTPROTO_RFCOMM);
    if (probe < 0) {
        // rfind from position 0 can match only at the start, so this asks whether the output
        // begins with the text.
        EXPECT_EQ(run.output.rfind("socket failed, code " + std::to_string(errno) + "\n", 0), 0u)
            << run.output;
    } else {
        close(probe);
    }
}

TEST(CommandLine, OutputThatCannotBeWrittenIsPanicOne) {
    // The port error's line goes nowhere: the panic text then goes to standard error.
    TestSupport::ChildResult run =
        TestSupport::runObexpushWithStdout({"f.jar", "010203040506", "0"}, "/dev/full");
    // Port 0 would otherwise end with -2; the failed write takes precedence, and the exit status
    // is the panic's number.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "Velora Panic 1\n\n\"Internal error\"\n");
}

TEST(CommandLine, FileTooLargeForMemoryIsPanicTwo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space limit";
#else
    TestSupport::TempDir dir;
    const std::string file = dir.file("huge.jar");
    // Sparse: a gigabyte of file that takes no disk.
    {
        FILE* out = fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(ftruncate(fileno(out), 1L << 30), 0);
        fclose(out);
    }
    // The limit is 256 MiB against a file of 1 GiB, so memory for the whole content cannot be had.
    TestSupport::ChildResult run =
        TestSupport::runObexpushWithStdout({file, "010203040506", "9"}, "/dev/stdout", 256L << 20);
    EXPECT_EQ(run.exitCode, 2);
    // Only the text before the line number is compared, so moving code in the program does not
    // break the test.
    EXPECT_EQ(run.output.rfind("Assert failure a in array @ line ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("\nVelora Panic 2\n\n\"Out of memory\"\n"), std::string::npos)
        << run.output;
#endif
}

TEST(CommandLine, AddressBytesReachTheSocketLeastSignificantFirst) {
    unsigned char address[6];
    // Mixed case shows that hex digits of either case are taken. parseAddress keeps the bytes in
    // written order; the turning round happens in rfcommAddress.
    ASSERT_TRUE(ObexPush::parseAddress("0a0B0c0D0e0F", address));
    const unsigned char expected[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(0, memcmp(address, expected, 6));

    ASSERT_TRUE(ObexPush::parseAddress("010203040506", address));
    sockaddr_rc remote = ObexPush::rfcommAddress(address, 9);
    // BlueZ stores an address with its last written byte first, so 01 02 03 04 05 06 becomes 06 05
    // 04 03 02 01.
    const unsigned char stored[6] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(remote.rc_family, AF_BLUETOOTH);
    EXPECT_EQ(0, memcmp(remote.rc_bdaddr.b, stored, 6));
    EXPECT_EQ(remote.rc_channel, 9);
}

TEST(CommandLine, NameIsTheLastPieceOfEitherSeparator) {
    // Whichever separator comes last decides, also in mixed paths. On POSIX std::filesystem takes
    // a backslash as an ordinary character, so its filename() would leave the first path whole.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\app.jar", "app.jar"},
        {"/home/me/out/1/Demo.jar", "Demo.jar"},
        {"a/b\\c.jar", "c.jar"},
        {"a\\b/c.jar", "c.jar"},
        {"plain.jar", "plain.jar"},
        {"dir/", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ObexPush::fileNameOf(path), name) << path;
}

TEST(CommandLine, NameBecomesUtf16CodeUnits) {
    using Units = std::vector<uint16_t>;
    EXPECT_EQ(ObexPush::obexName("a.jar"), (Units{'a', '.', 'j', 'a', 'r'}));
    EXPECT_EQ(ObexPush::obexName("caf\xC3\xA9"), (Units{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(ObexPush::obexName("\xE2\x82\xAC"), (Units{0x20AC}));
    // A character beyond 16 bits becomes a surrogate pair: U+1F4F1 less 0x10000 is 0xF4F1, whose
    // upper bits 0x3D give 0xD83D and whose low ten bits 0x0F1 give 0xDCF1.
    EXPECT_EQ(ObexPush::obexName("\xF0\x9F\x93\xB1"), (Units{0xD83D, 0xDCF1}));
    // Bytes that are no UTF-8 stand for themselves rather than being lost.
    EXPECT_EQ(ObexPush::obexName("x\xE9y"), (Units{'x', 0xE9, 'y'}));
    // An overlong form of "/" is not valid UTF-8; it must stay two units and not turn into a
    // separator.
    EXPECT_EQ(ObexPush::obexName("\xC0\xAF"), (Units{0xC0, 0xAF}));
    // The first two bytes of the three-byte euro sign above: a sequence cut short is kept byte by
    // byte too.
    EXPECT_EQ(ObexPush::obexName("\xE2\x82"), (Units{0xE2, 0x82}));
}

TEST(CommandLine, TcpTargetTakesHostAndOptionalPort) {
    // Without a colon the port is 650, but a colon with nothing after it is refused. An IPv6
    // address needs brackets, which are removed from the host, because its own colons could not be
    // told from the one before the port.
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 650},
        {"127.0.0.1:6500", true, "127.0.0.1", 6500},
        {"localhost:1", true, "localhost", 1},
        {"[::1]", true, "::1", 650},
        {"[::1]:65535", true, "::1", 65535},
        {"", false, "", 0},
        {":650", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:6x", false, "", 0},
        {"::1", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const Case& each : cases) {
        // Values no row expects, so that a refused target can be seen to leave both outputs
        // untouched.
        std::string host = "unchanged";
        int port = -7;
        EXPECT_EQ(ObexPush::parseTcpTarget(each.text, host, port), each.ok) << each.text;
        if (each.ok) {
            EXPECT_EQ(host, each.host) << each.text;
            EXPECT_EQ(port, each.port) << each.text;
        } else {
            EXPECT_EQ(host, "unchanged") << each.text;
            EXPECT_EQ(port, -7) << each.text;
        }
    }
}

} // namespace
