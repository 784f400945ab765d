/*
 * Turns the command line into one OBEX transfer and its outcome into the program's return value.
 * obexpushMain() sets up buffered output around runProgram(), which takes the options off first,
 * checks the remaining arguments by position and picks the connection. sendFile() then reads the
 * whole file into memory before the transfer starts, so file errors show up before the device is
 * involved. Each failure has its own result code, and 0 means the file was sent.
 */
#include "CommandLine.h"

#include "BtSppConnection.h"
#include "Decimal.h"
#include "ObexTransfer.h"
#include "Report.h"
#include "TcpConnection.h"

#include "platform/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ObexPush {

namespace {

// Gives 0 to 15 for a digit in either case, so 'b' and 'B' are both 11; -1 marks everything else,
// which parseAddress() tests for.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void printUsage(const char* program) {
    say("Usage: %s <file> <address> <port> [maxPacketSize]\n\nSends <file> to Bluetooth "
        "<address>:<port> using OBEX PUT\nwith a maximum packet size decided by the target "
        "device,\noptionally limited by [maxPacketSize].\n\nExample: %s Velora.jar 010203040506 "
        "9\n",
        program,
        program);
    say("With --tcp <host>[:<tcpport>] before <file>, sends over OBEX/TCP (tcpport 650) "
        "instead; with --timeout <seconds> (1 to 3600, default 30), gives up on a device that "
        "does not answer within that time.\n");
}

// The values here hold for each option that is not given.
struct Options {
    bool overTcp = false;
    std::string tcpHost;
    int tcpPort = kObexTcpPort;
    int timeoutSeconds = kDefaultTimeoutSeconds;
};

// Takes the options, in any order, off the front of `arguments`; false when one lacks its value
// or the value is malformed.
bool takeOptions(std::vector<char*>& arguments, Options& options) {
    for (;;) {
        const bool tcp = !arguments.empty() && std::strcmp(arguments[0], "--tcp") == 0;
        const bool timeout = !arguments.empty() && std::strcmp(arguments[0], "--timeout") == 0;
        // The first argument that is neither option ends the scan, so an option placed after the
        // file name is counted as an ordinary argument.
        if (!tcp && !timeout)
            return true;
        if (arguments.size() < 2)
            return false;
        if (tcp && !parseTcpTarget(arguments[1], options.tcpHost, options.tcpPort))
            return false;
        if (timeout && !parseDecimal(arguments[1], 1, 3600, options.timeoutSeconds))
            return false;
        options.overTcp = options.overTcp || tcp;
        // Drops the option and its value together, which puts the next candidate at index 0:
        // "--timeout 5 a.jar" leaves "a.jar" in front.
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
}

// Closes the file on every way out of sendFile.
struct FileCloser {
    // May be null, either because opening failed or because sendFile() has already closed the
    // file.
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr)
            std::fclose(file);
    }
};

// Frees the file's bytes on each return from sendFile(). The buffer has to suit free(); null, as
// for an empty file, is fine.
struct BufferFreer {
    void* buffer;
    ~BufferFreer() { std::free(buffer); }
};

} // namespace

bool parseAddress(const char* text, unsigned char address[6]) {
    // Exactly twelve digits without separators. Checking the length first keeps the indexes below,
    // up to 11, inside the text.
    if (std::strlen(text) != 12)
        return false;
    for (int i = 0; i < 6; ++i) {
        int high = hexDigit(text[2 * i]);
        int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "1F" gives 1 * 16 + 15 = 31. When a later pair is malformed, the bytes before it have
        // already been written, so `address` is meaningful only after true.
        address[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

std::string fileNameOf(const std::string& path) {
    // Both kinds of slash separate folders, so "out/a\b.jar" gives "b.jar"; a path ending in a
    // slash gives an empty name.
    std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int sendFile(const char* path, Connection& connection, int maxPacketSize) {
    // Only a regular file is sent, and nothing waits for a named pipe's writer. A folder counts
    // as unopenable; a pipe or a device has no size to send, as a failed seek would find.
    Platform::ReadProblem why;
    int fd = Platform::openRegularFile(path, &why);
    FileCloser file{fd >= 0 ? fdopen(fd, "rb") : nullptr};
    // Once fdopen() succeeds the descriptor belongs to the stream and fclose() closes it; only
    // when it fails must it be closed here.
    if (fd >= 0 && file.file == nullptr)
        close(fd);
    const std::string name = fileNameOf(path);
    if (file.file == nullptr && why.kind == Platform::ReadProblem::NotRegularFile &&
        why.type != S_IFDIR) {
        say("Couldn't scan file \"%s\"!\n", name.c_str());
        return kResultCannotSeekEnd;
    }
    if (file.file == nullptr) {
        say("Couldn't open file \"%s\"!\n", path);
        return kResultCannotOpen;
    }
    if (std::fseek(file.file, 0, SEEK_END) != 0) {
        say("Couldn't scan file \"%s\"!\n", name.c_str());
        return kResultCannotSeekEnd;
    }
    // The position at the end is the size, which sets both the buffer's length and the length
    // given to the transfer.
    long size = std::ftell(file.file);
    if (size < 0) {
        say("Couldn't scan file \"%s\"!\n", name.c_str());
        return kResultCannotSeekEnd;
    }
    if (std::fseek(file.file, 0, SEEK_SET) != 0) {
        say("Couldn't scan file \"%s\"!\n", name.c_str());
        return kResultCannotSeekStart;
    }
    BufferFreer data{size > 0 ? allocateBytes(static_cast<std::size_t>(size)) : nullptr};
    if (size > 0) {
        std::size_t res = std::fread(data.buffer, 1, static_cast<std::size_t>(size), file.file);
        // Fewer bytes than measured means a read error or a file that shrank meanwhile; a partial
        // file is never sent.
        if (res < static_cast<std::size_t>(size)) {
            say("%s %i\n", "res", static_cast<int>(res));
            say("Couldn't read file \"%s\"!\n", name.c_str());
            return kResultCannotRead;
        }
    }
    std::fclose(file.file);
    // Keeps FileCloser from closing the stream a second time.
    file.file = nullptr;

    // The transfer is given a pointer to the bytes in `data`, which is released only when this
    // function returns, after run().
    ObexTransfer transfer(
        connection, name, static_cast<const unsigned char*>(data.buffer), size, maxPacketSize);
    int result = transfer.run();
    // Closed whatever the result was.
    connection.close();
    return result;
}

namespace {

int runProgram(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "obexpush";
    if (const char* separator = std::strrchr(program, '\\'))
        program = separator + 1;
    if (const char* separator = std::strrchr(program, '/'))
        program = separator + 1;

    // Tolerates an argc of 0, where there is no program name to step over.
    std::vector<char*> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    Options options;
    // The options go first, so the count covers only file, address, port and the optional packet
    // size.
    if (!takeOptions(arguments, options) || (arguments.size() != 3 && arguments.size() != 4)) {
        printUsage(program);
        return kResultUsage;
    }
    // Address and port are required and checked over TCP too, though only the Bluetooth connection
    // uses them.
    unsigned char address[6];
    if (!parseAddress(arguments[1], address))
        return kResultBadAddress;
    // The numbers are shown as given: a malformed one has no value to show.
    int port = 0;
    if (!parseDecimal(arguments[2], 1, 30, port)) {
        say("Bad port number: %s\n", arguments[2]);
        return kResultBadPort;
    }
    int maxPacketSize = kDefaultMaxPacketSize;
    // Without a fourth argument the default stays in place.
    if (arguments.size() == 4 && !parseDecimal(arguments[3], 1, 65535, maxPacketSize)) {
        say("Bad maxPacketSize: %s\n", arguments[3]);
        return kResultBadMaxPacketSize;
    }

    // A device that drops the connection must show up as a failed write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<Connection> connection;
    if (options.overTcp)
        connection = std::make_unique<TcpConnection>(
            options.tcpHost, options.tcpPort, options.timeoutSeconds);
    else
        connection = std::make_unique<BtSppConnection>(address, port, options.timeoutSeconds);
    int result = sendFile(arguments[0], *connection, maxPacketSize);
    if (result != 0)
        say("Result: %i\n", result);
    else
        say("File sent successfully.\n");
    return result;
}

} // namespace

int obexpushMain(int argc, char** argv) {
    // Flushed whenever the program is about to wait for the device, and at the end.
    static char outputBuffer[16384];
    // The buffer is static because stdout goes on using it after this function has returned, until
    // the program exits.
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    int result = runProgram(argc, argv);
    flushOutput();
    return result;
}

} // namespace ObexPush
