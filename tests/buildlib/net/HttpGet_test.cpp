/*
 * Exercises the HTTP client against servers on the local machine, most of them scripted to send
 * fixed bytes, stall, trickle or reset. A request runs in three steps: httpOpen() sends it, checks
 * the reply's header and returns a socket with the announced length; httpReadBody() takes both and
 * fills a buffer; httpClose() ends it. A socket of 0 means that the opening failed and nothing is
 * left to close. The lines printed on the way are compared too, so a change of wording or order
 * fails these tests. Steps that change limits, signals or the network of a process run in a child.
 */
#include "net/HttpGet.h"

#include "platform/Process.h"
#include "platform/Socket.h"

#include "ChildProcess.h"
#include "LocalServers.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using NetTest::ScriptedServer;
using TestSupport::captureStdout;

// Builds the string from pointer and size, since a body may hold zero bytes.
std::string text(const VLUtil::Vector<char>& body) {
    return std::string(body.data(), static_cast<size_t>(body.size()));
}

// The two lines printed before the reply is looked at; tests add what they expect after them.
std::string opening(const std::string& hostAndPort, const std::string& path, int requestBytes) {
    return "VLHttpGet resolving " + hostAndPort + path + "...\nVLHttpGet sending " +
           std::to_string(requestBytes) + " bytes...\n";
}

// The request the client sends for `path` to 127.0.0.1, in bytes.
int requestSize(const std::string& path) {
    // The Host line carries no port, and lines end in a bare line feed. For "/x" the three parts
    // are 16, 16 and 19 bytes long, so the client must report 51.
    return static_cast<int>(std::string("GET " + path +
                                        " HTTP/1.0\nHost: 127.0.0.1\n"
                                        "Connection: close\n\n")
                                .size());
}

// The length starts at -7, a value that no test expects, so a length that httpOpen() left unset
// cannot pass for a real one such as 0 or -1.
struct Opened {
    int32_t socket = 0;
    int32_t contentLength = -7;
    std::string output;
};

// Runs httpOpen() with its output captured. If the socket is not 0, the caller owns it and must
// pass it to httpClose().
Opened open(const std::string& url, int32_t timeoutSeconds = 5) {
    Opened opened;
    opened.output = captureStdout([&] {
        opened.socket = Brenn::httpOpen(url.c_str(), opened.contentLength, timeoutSeconds);
    });
    return opened;
}

TEST(HttpOpen, MalformedUrlsFailBeforeAnyTraffic) {
    ScriptedServer server("HTTP/1.0 200 OK\r\n\r\n");
    ASSERT_NE(server.port(), 0);
    const std::string port = std::to_string(server.port());
    // The first and last of these name the port of the live server, so a client that tried them
    // regardless would be seen by it.
    const std::string urls[] = {
        "127.0.0.1:" + port,       // no "/"
        "127.0.0.1:0/latest/",     // port 0
        "127.0.0.1:http/latest/",  // a port that is no number reads as 0
        "127.0.0.1:70000/latest/", // outside the port range
        "127.0.0.1:-" + port + "/latest/",
    };
    for (const std::string& url : urls) {
        Opened opened = open(url);
        EXPECT_EQ(opened.socket, 0) << url;
        // Empty output means that the URL was turned down before the "resolving" line, thus before
        // any name lookup.
        EXPECT_EQ(opened.output, "") << url;
    }
    EXPECT_FALSE(server.connected());
}

TEST(HttpOpen, SendsTheRequestLineAndHostByteForByte) {
    // The port named in the URL is used; 8080 when it is free here, else any.
    auto server = std::make_unique<ScriptedServer>(
        "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n7", ScriptedServer::After::Close, 8080);
    // Port 0 from the server means that it could not get the one asked for, so a second server
    // takes whichever port is free.
    if (server->port() == 0)
        server = std::make_unique<ScriptedServer>("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n7");
    ASSERT_NE(server->port(), 0);
    const std::string hostAndPort = "localhost:" + std::to_string(server->port());

    Opened opened = open(hostAndPort + "/latest/");
    ASSERT_NE(opened.socket, 0) << opened.output;
    VLUtil::Vector<char> body;
    std::string bodyOutput = captureStdout(
        [&] { EXPECT_EQ(Brenn::httpReadBody(body, opened.contentLength, opened.socket), 1); });
    Brenn::httpClose(opened.socket);

    // The request names the host without its port, while the "resolving" line shows both.
    const std::string request = "GET /latest/ HTTP/1.0\nHost: localhost\nConnection: close\n\n";
    EXPECT_EQ(server->request(), request);
    EXPECT_EQ(opened.output,
              "VLHttpGet resolving " + hostAndPort +
                  "/latest/...\n"
                  "VLHttpGet sending " +
                  std::to_string(request.size()) +
                  " bytes...\n"
                  "HTTP 200\nContent-length: 1\n");
    EXPECT_EQ(opened.contentLength, 1);
    EXPECT_EQ(text(body), "7");
    EXPECT_EQ(bodyOutput, "HttpGot 1\n");
}

struct HeaderCase {
    const char* name;
    const char* reply;
    bool opens;
    int32_t contentLength; // when it opens
    const char* output;    // after the resolving and sending lines
};

TEST(HttpOpen, ChecksStatusAndLengthHeader) {
    // Statuses from 200 to 299 open, with 199 and 299 tried at the edges. A missing length is no
    // error and gives -1, but a length that is present and unreadable fails the request; so does
    // 99999999999, which does not fit in 32 bits. The header is found in two spellings only, hence
    // the all-lower-case one counts as missing. A connection closed before the blank line fails
    // without a further message.
    const HeaderCase cases[] = {
        {"404",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found",
         false,
         0,
         "HTTP 404\nBad reply; HTTP status 404\n"},
        {"302 not followed",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\n\r\n",
         false,
         0,
         "HTTP 302\nBad reply; HTTP status 302\n"},
        {"199", "HTTP/1.0 199 Early\r\n\r\n", false, 0, "HTTP 199\nBad reply; HTTP status 199\n"},
        {"299",
         "HTTP/1.0 299 Fine\r\nContent-Length: 2\r\n\r\nok",
         true,
         2,
         "HTTP 299\nContent-length: 2\n"},
        {"no HTTP/",
         "ICY 200 OK\r\nContent-Length: 2\r\n\r\n",
         false,
         0,
         "Bad reply; can't find HTTP/\n"},
        {"no space after HTTP/",
         "HTTP/1.0\r\n\r\n",
         false,
         0,
         "Bad reply; can't find HTTP status\n"},
        {"status not a number",
         "HTTP/1.0 OK\r\n\r\n",
         false,
         0,
         "Bad reply; can't find HTTP status\n"},
        {"Content-Length",
         "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n",
         true,
         5,
         "HTTP 200\nContent-length: 5\n"},
        {"Content-length",
         "HTTP/1.0 200 OK\r\nServer: x\r\nContent-length: 5\r\n\r\n",
         true,
         5,
         "HTTP 200\nContent-length: 5\n"},
        {"content-length is not looked for",
         "HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\n",
         true,
         -1,
         "HTTP 200\nno Content-length!\n"},
        {"length not a number",
         "HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\n",
         false,
         0,
         "HTTP 200\nBad reply; can't find content-length number\n"},
        {"length too large",
         "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
         false,
         0,
         "HTTP 200\nBad reply; can't find content-length number\n"},
        {"bare line feeds keep the last digit",
         "HTTP/1.0 200 OK\nContent-Length: 12\n\n",
         true,
         12,
         "HTTP 200\nContent-length: 12\n"},
        {"no blank after the colon",
         "HTTP/1.0 200 OK\r\nContent-Length:12\r\n\r\n",
         true,
         12,
         "HTTP 200\nContent-length: 12\n"},
        {"length with a leading zero is decimal",
         "HTTP/1.0 200 OK\r\nContent-Length: 010\r\n\r\n",
         true,
         10,
         "HTTP 200\nContent-length: 10\n"},
        {"closed before the blank line", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", false, 0, ""},
    };
    for (const HeaderCase& c : cases) {
        ScriptedServer server(c.reply);
        ASSERT_NE(server.port(), 0);
        Opened opened = open(server.hostAndPort() + "/x");
        EXPECT_EQ(opened.socket != 0, c.opens) << c.name;
        // After a failed opening the length has no agreed value, so it is compared only for
        // replies that open.
        if (c.opens) {
            EXPECT_EQ(opened.contentLength, c.contentLength) << c.name;
        }
        EXPECT_EQ(opened.output, opening(server.hostAndPort(), "/x", requestSize("/x")) + c.output)
            << c.name;
        if (opened.socket != 0)
            Brenn::httpClose(opened.socket);
    }
}

TEST(HttpOpen, HeaderIsCutAt2048BytesAndTheRestIsBody) {
    std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nX-Padding: ";
    // Pads the header to exactly 2048 bytes without a blank line. The client stops there and
    // treats the next byte as body; the announced length of 3 then takes XYZ and leaves the rest.
    header.append(2048 - header.size(), 'a');
    ScriptedServer server(header + "XYZ and more padding without a blank line");
    ASSERT_NE(server.port(), 0);

    Opened opened = open(server.hostAndPort() + "/x");
    ASSERT_NE(opened.socket, 0) << opened.output;
    EXPECT_EQ(opened.contentLength, 3);
    VLUtil::Vector<char> body;
    captureStdout([&] { Brenn::httpReadBody(body, opened.contentLength, opened.socket); });
    Brenn::httpClose(opened.socket);
    EXPECT_EQ(text(body), "XYZ");
}

TEST(HttpReadBody, ShortBodyIsKeptAndReportedAsMismatch) {
    ScriptedServer server("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello");
    Opened opened = open(server.hostAndPort() + "/x");
    ASSERT_NE(opened.socket, 0) << opened.output;
    VLUtil::Vector<char> body;
    int32_t got = 0;
    std::string output = captureStdout(
        [&] { got = Brenn::httpReadBody(body, opened.contentLength, opened.socket); });
    Brenn::httpClose(opened.socket);
    // The return value counts what arrived, not what was announced, so a caller sees the loss by
    // comparing it with the length.
    EXPECT_EQ(got, 5);
    EXPECT_EQ(text(body), "hello");
    // The buffer holds a zero byte just after the body that size() does not count, so the data can
    // also be used as a C string.
    EXPECT_EQ(body.data()[body.size()], '\0');
    EXPECT_EQ(output, "HttpGot 5\nHttpGet size mismatch!\n");
}

TEST(HttpReadBody, BodiesOfEverySizeArriveWhole) {
    // Around the sizes where the buffer grows, and one of several steps.
    const int32_t sizes[] = {
        1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, (3 << 20) + 5, (20 << 20) + 17};
    // The fixed seed gives the same bytes in each run. They include zeros and line feeds, which
    // must pass through as plain data.
    std::mt19937 noise(3);
    for (int32_t size : sizes) {
        std::string content(static_cast<size_t>(size), '\0');
        for (char& c : content)
            c = static_cast<char>(noise());
        ScriptedServer server("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) +
                              "\r\n\r\n" + content);
        Opened opened = open(server.hostAndPort() + "/x");
        ASSERT_NE(opened.socket, 0) << opened.output;
        VLUtil::Vector<char> body;
        int32_t got = 0;
        std::string output = captureStdout(
            [&] { got = Brenn::httpReadBody(body, opened.contentLength, opened.socket); });
        Brenn::httpClose(opened.socket);
        EXPECT_EQ(got, size);
        // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of
        // noise.
        EXPECT_TRUE(text(body) == content) << size;
        EXPECT_EQ(body.data()[body.size()], '\0') << size;
        EXPECT_EQ(output, "HttpGot " + std::to_string(size) + "\n");
    }
}

// The process's address space now, in bytes.
[[maybe_unused]] long addressSpaceInUse() {
    // The first number in statm is the total size of the process in pages. Marked as possibly
    // unused because its one caller is compiled out under the address sanitizer.
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

TEST(HttpReadBody, AnnouncedLengthIsNotReservedBeforeItArrives) {
    // The length is just below the 32-bit maximum of 2,147,483,647, so it is accepted as valid,
    // while only five bytes ever follow it.
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 2147483000\r\n\r\nhello";
    {
        ScriptedServer server(reply);
        Opened opened = open(server.hostAndPort() + "/x");
        ASSERT_NE(opened.socket, 0) << opened.output;
        EXPECT_EQ(opened.contentLength, 2147483000);
        VLUtil::Vector<char> body;
        int32_t got = 0;
        std::string output = captureStdout(
            [&] { got = Brenn::httpReadBody(body, opened.contentLength, opened.socket); });
        Brenn::httpClose(opened.socket);
        EXPECT_EQ(got, 5);
        EXPECT_EQ(text(body), "hello");
        // One growth step of 1 MiB plus the closing zero byte is the most that five bytes may
        // cost.
        EXPECT_LE(body.capacity(), (1 << 20) + 1) << "the buffer follows what arrived";
        EXPECT_EQ(output, "HttpGot 5\nHttpGet size mismatch!\n");
    }
#if defined(__SANITIZE_ADDRESS__)
    // Only the part below is skipped; the checks above have already run.
    GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space limit";
#else
    // Under a memory limit well below the announced length the process lives on.
    ScriptedServer server(reply);
    const std::string url = server.hostAndPort() + "/x";
    TestSupport::ChildResult child = TestSupport::runInChild([&] {
        // Leaves 256 MiB on top of what the process uses now: plenty for the small buffer, but far
        // too little for the announced 2 GB. The limit binds the whole process, hence the child.
        const rlim_t cap = static_cast<rlim_t>(addressSpaceInUse()) + (256u << 20);
        rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        int32_t contentLength = 0;
        int32_t socket = Brenn::httpOpen(url.c_str(), contentLength);
        VLUtil::Vector<char> body;
        int32_t got = Brenn::httpReadBody(body, contentLength, socket);
        Brenn::httpClose(socket);
        std::printf("got %d\n", got);
    });
    // An allocation of the announced size would fail under the limit and end the child before it
    // could print its last line.
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("HttpGot 5\nHttpGet size mismatch!\ngot 5\n"), std::string::npos)
        << child.output;
#endif
}

TEST(HttpReadBody, NoOrZeroLengthReadsNothing) {
    VLUtil::Vector<char> body;
    // Something is in the buffer beforehand to show that the call empties it even when there is
    // nothing to read.
    body.add('x');
    for (int32_t length : {0, -1}) {
        std::string output =
            captureStdout([&] { EXPECT_EQ(Brenn::httpReadBody(body, length, 0), length); });
        EXPECT_EQ(body.size(), 0);
        EXPECT_EQ(output, "");
    }
}

TEST(HttpTimeLimit, SilentServerFailsTheHeaderAndAStalledBodyEnds) {
    {
        // Accepts the connection and then holds it open without a byte, so only the time limit of
        // 1 s can end the wait.
        ScriptedServer silent("", ScriptedServer::After::Hold);
        Opened opened = open(silent.hostAndPort() + "/x", 1);
        EXPECT_EQ(opened.socket, 0);
        EXPECT_EQ(opened.output,
                  opening(silent.hostAndPort(), "/x", requestSize("/x")) +
                      "VLHttpGet timed out waiting for the server\n");
    }
    {
        ScriptedServer stalled("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello",
                               ScriptedServer::After::Hold);
        Opened opened = open(stalled.hostAndPort() + "/x", 1);
        ASSERT_NE(opened.socket, 0) << opened.output;
        VLUtil::Vector<char> body;
        int32_t got = 0;
        std::string output = captureStdout(
            [&] { got = Brenn::httpReadBody(body, opened.contentLength, opened.socket); });
        Brenn::httpClose(opened.socket);
        EXPECT_EQ(got, 5);
        // The message about the time limit comes first, then the count. The five bytes that did
        // arrive are kept.
        EXPECT_EQ(output,
                  "VLHttpGet timed out waiting for the server\nHttpGot 5\n"
                  "HttpGet size mismatch!\n");
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    // Uses the steady clock, which a change of the system time does not disturb.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HttpTimeLimit, TricklingServerEndsAtTheWholeRequestDeadline) {
    // A byte every 100 ms answers every call within its 1 s limit; only the deadline of the
    // request as a whole (1.5 s here) ends it. The servers would go on for 100 s.
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const std::string reply = header + std::string(1000, 'b');
    const std::string gaveUp = "VLHttpGet gave up: the whole request took more than 1.5 s\n";
    {
        // The last pair sets the pace: bytes sent at once, then milliseconds between the rest.
        // From byte 0 at 100 ms, the 41-byte header alone needs about 4 s, so 1.5 s ends inside
        // it.
        ScriptedServer inHeader(reply, ScriptedServer::After::Close, 0, {0, 100});
        auto start = std::chrono::steady_clock::now();
        int32_t contentLength = 0;
        int32_t socket = 0;
        std::string output = captureStdout([&] {
            socket = Brenn::httpOpen((inHeader.hostAndPort() + "/x").c_str(),
                                     contentLength,
                                     Brenn::HttpDeadline::within(1000, 1500));
        });
        EXPECT_EQ(socket, 0);
        EXPECT_EQ(output, opening(inHeader.hostAndPort(), "/x", requestSize("/x")) + gaveUp);
        EXPECT_LT(secondsSince(start), 5.0);
    }
    {
        // Sends the whole header at once and trickles only the body, so the opening succeeds and
        // the deadline strikes during the read.
        ScriptedServer inBody(reply, ScriptedServer::After::Close, 0, {header.size(), 100});
        auto start = std::chrono::steady_clock::now();
        // One deadline object serves both calls, so the time spent on opening counts against the
        // body as well.
        const Brenn::HttpDeadline deadline = Brenn::HttpDeadline::within(1000, 1500);
        int32_t contentLength = 0;
        int32_t socket = 0;
        captureStdout([&] {
            socket =
                Brenn::httpOpen((inBody.hostAndPort() + "/x").c_str(), contentLength, deadline);
        });
        ASSERT_NE(socket, 0);
        VLUtil::Vector<char> body;
        int32_t got = 0;
        std::string output = captureStdout(
            [&] { got = Brenn::httpReadBody(body, contentLength, socket, deadline); });
        Brenn::httpClose(socket);
        EXPECT_GT(got, 0);
        // At 100 ms a byte, 1.5 s lets about 15 bytes through; 100 leaves room for a slow machine
        // and is still far from the full 1000.
        EXPECT_LT(got, 100);
        EXPECT_EQ(text(body), std::string(static_cast<size_t>(got), 'b'));
        EXPECT_EQ(output, gaveUp + "HttpGot " + std::to_string(got) + "\nHttpGet size mismatch!\n");
        EXPECT_LT(secondsSince(start), 5.0);
    }
}

TEST(HttpTimeLimit, TheDeadlineIsTenTimeLimits) {
    // The constructor takes seconds: 3 gives 3000 ms for a single wait and ten times that, 30,000
    // ms, in all. The time left counts from here. A limit of 0 selects the default of 30 s.
    Brenn::HttpDeadline deadline(3);
    EXPECT_EQ(deadline.timeLimitMs(), 3000);
    EXPECT_EQ(deadline.totalMs(), 30000);
    EXPECT_GT(deadline.leftMs(), 29000);
    EXPECT_EQ(Brenn::HttpDeadline(0).totalMs(), 300000) << "the default time limit, 30 s";

    // The forms without a deadline of the caller's give themselves one from the time limit: a
    // trickled body given 1 s per call ends after 10 s, where the server would take 200 s.
    ScriptedServer trickling("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" +
                                 std::string(1000, 'b'),
                             ScriptedServer::After::Close,
                             0,
                             {38, 200});
    auto start = std::chrono::steady_clock::now();
    // The 1 s given here also governs the body: the read below is called without a limit and still
    // gives up after ten times 1 s. Of the 41 header bytes the server sends 38 at once and the
    // other three 200 ms apart, well within the limit.
    Opened opened = open(trickling.hostAndPort() + "/x", 1);
    ASSERT_NE(opened.socket, 0) << opened.output;
    VLUtil::Vector<char> body;
    int32_t got = 0;
    std::string output = captureStdout(
        [&] { got = Brenn::httpReadBody(body, opened.contentLength, opened.socket); });
    Brenn::httpClose(opened.socket);
    const double took = secondsSince(start);
    EXPECT_LT(got, 1000);
    // rfind() with position 0 tests whether the output starts with the message; the count after it
    // varies from run to run.
    EXPECT_EQ(output.rfind("VLHttpGet gave up: the whole request took more than 10 s\n", 0), 0u)
        << output;
    EXPECT_GT(took, 9.0);
    EXPECT_LT(took, 20.0);
}

// A stop requested from another thread ends a request that waits on a silent server at once,
// long before its one-minute time limit; one requested before the request sends nothing.
TEST(HttpStop, EndsTheWaitForTheHeaderOrTheBodyAtOnce) {
    const std::string stopped = "VLHttpGet stopped: the request was called off\n";
    // 60 s for a wait and ten minutes in all, so neither limit can explain an end within the 5 s
    // allowed below.
    const Brenn::HttpDeadline minute = Brenn::HttpDeadline::within(60000, 600000);
    {
        ScriptedServer silent("", ScriptedServer::After::Hold);
        // Declared before the thread and the deadline that refer to it, so it outlives both.
        Platform::StopFlag stop;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop.request();
        });
        auto start = std::chrono::steady_clock::now();
        int32_t contentLength = 0;
        // Starts at -1 so that the 0 checked below must come from httpOpen() itself.
        int32_t socket = -1;
        std::string output = captureStdout([&] {
            socket = Brenn::httpOpen(
                (silent.hostAndPort() + "/x").c_str(), contentLength, minute.stoppedBy(&stop));
        });
        // Joined before the checks, because destroying a thread that is still joinable ends the
        // whole program.
        stopper.join();
        EXPECT_EQ(socket, 0);
        EXPECT_EQ(output, opening(silent.hostAndPort(), "/x", requestSize("/x")) + stopped);
        EXPECT_LT(secondsSince(start), 5.0);
        EXPECT_TRUE(silent.connected());
    }
    {
        ScriptedServer stalled("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello",
                               ScriptedServer::After::Hold);
        Platform::StopFlag stop;
        const Brenn::HttpDeadline deadline = minute.stoppedBy(&stop);
        int32_t contentLength = 0;
        int32_t socket = 0;
        captureStdout([&] {
            socket = Brenn::httpOpen((stalled.hostAndPort() + "/x").c_str(), contentLength, deadline);
        });
        ASSERT_NE(socket, 0);
        // Started only after the opening has succeeded, so the stop falls into the wait for the
        // body. It also comes after the ASSERT above, whose early return would otherwise destroy a
        // running thread.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop.request();
        });
        auto start = std::chrono::steady_clock::now();
        VLUtil::Vector<char> body;
        int32_t got = 0;
        std::string output = captureStdout(
            [&] { got = Brenn::httpReadBody(body, contentLength, socket, deadline); });
        stopper.join();
        Brenn::httpClose(socket);
        // A stop keeps what has arrived, just as a time limit does, and the shortfall is reported
        // as a mismatch.
        EXPECT_EQ(got, 5);
        EXPECT_EQ(output, stopped + "HttpGot 5\nHttpGet size mismatch!\n");
        EXPECT_LT(secondsSince(start), 5.0);
    }
    {
        ScriptedServer server("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        Platform::StopFlag stop;
        stop.request();
        int32_t contentLength = 0;
        int32_t socket = -1;
        std::string output = captureStdout([&] {
            socket = Brenn::httpOpen(
                (server.hostAndPort() + "/x").c_str(), contentLength, minute.stoppedBy(&stop));
        });
        EXPECT_EQ(socket, 0);
        // The "resolving" line is still printed, but the one about sending is not: the flag is
        // looked at before the connection is made.
        EXPECT_EQ(output, "VLHttpGet resolving " + server.hostAndPort() + "/x...\n" + stopped);
        EXPECT_FALSE(server.connected());
    }
}

TEST(HttpTimeLimit, ConnectToAFullListenerTimesOut) {
    // A listener whose accept queue is full drops further connection attempts, as a host that
    // never answers would.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 0 the queue has room for hardly any connection, and since nothing here
    // ever accepts one, it stays full once filled.
    ASSERT_EQ(listen(listener, 0), 0);
    // The port was left at 0 for the bind, so the one that the system chose has to be asked for.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the connects that no longer fit in the queue would otherwise hang
        // here and not in the client under test.
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    Opened opened = open(hostAndPort + "/x", 1);
    EXPECT_EQ(opened.socket, 0);
    EXPECT_EQ(opened.output,
              "VLHttpGet resolving " + hostAndPort + "/x...\nconnect timed out after 1 s\n");
    for (int filler : fillers)
        close(filler);
    close(listener);
}

TEST(HttpOpen, RefusedConnectionAndUnknownHostFail) {
    // Nobody listens on this port, so the system refuses at once. The message differs from the one
    // for a connection that times out.
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(NetTest::closedPort());
    Opened refused = open(hostAndPort + "/x");
    EXPECT_EQ(refused.socket, 0);
    EXPECT_EQ(refused.output, "VLHttpGet resolving " + hostAndPort + "/x...\nconnect failed\n");

    // The name lookup runs in a network namespace of its own, so no query leaves the machine.
    TestSupport::ChildResult unknown = TestSupport::runInChild([] {
        // A new network namespace usually needs privileges. Without them the child says so and the
        // parent skips the rest of the test.
        if (unshare(CLONE_NEWNET) != 0) {
            std::printf("no namespace\n");
            return;
        }
        int32_t contentLength = 0;
        // The URL names no port, and the expected text shows that 80 is filled in. httpOpen() runs
        // while the arguments are evaluated, so its own lines come before "result 0".
        std::printf("result %d\n", Brenn::httpOpen("no-such-host.invalid/x", contentLength));
    });
    if (unknown.output == "no namespace\n")
        GTEST_SKIP() << "cannot make a network namespace here";
    EXPECT_EQ(unknown.output,
              "VLHttpGet resolving no-such-host.invalid:80/x...\n"
              "getaddrinfo() failed.\nResolveHost error -1\nresult 0\n");
}

TEST(HttpOpen, PeerThatResetsDoesNotKillTheProcess) {
    TestSupport::ChildResult child = TestSupport::runInChild([] {
        // Restores the default action, which ends the process. If a send raised SIGPIPE, the
        // parent would see it as the signal that ended the child; with the signal ignored, the
        // test would prove nothing.
        signal(SIGPIPE, SIG_DFL);
        ScriptedServer server("", ScriptedServer::After::Reset);
        Platform::SocketHandle socket = Platform::openTcpSocket(2000);
        Platform::Ipv4Endpoint peer;
        int error = 0;
        Platform::resolveIpv4("127.0.0.1", server.port(), peer, error);
        // The reset may come before the connect is seen to finish; either way every send
        // afterwards must fail without a signal.
        Platform::connectSocket(socket, peer);
        server.connected();
        // Waits up to 2 s for the reset to arrive. poll() reports errors and hang-ups whether or
        // not they are asked for, so the sends below start once it is there.
        pollfd reset{socket, POLLIN, 0};
        poll(&reset, 1, 2000);
        int failures = 0;
        // Sends three times because a first failure may merely collect the pending reset; the
        // later ones write to a connection already known to be dead, which is where SIGPIPE would
        // come.
        for (int i = 0; i < 3; ++i) {
            size_t sent = 0;
            if (Platform::sendBytes(socket, "GET", 3, sent) == Platform::SocketResult::Failed)
                ++failures;
        }
        Platform::closeSocket(socket);
        std::printf("failures %d\n", failures);
    });
    EXPECT_EQ(child.signal, 0);
    EXPECT_EQ(child.output, "failures 3\n");
}

TEST(HttpGet, RealServerServesBinaryAndEmptyBodies) {
    TestSupport::TempDir root;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once. The blank line inside must not be taken for the end of the header.
    std::string binary("\0\x01\xff\r\n\r\nbytes after a blank line", 30);
    root.write("site/file.bin", binary);
    root.write("site/empty.txt", "");
    // The log lies beside the served folder, not in it, so it is not among the files that the
    // server offers.
    NetTest::PythonHttpServer server(root.file("site"), root.file("server.log"));
    ASSERT_NE(server.port(), 0) << "python3 http.server did not start";

    Opened opened = open(server.hostAndPort() + "/file.bin");
    ASSERT_NE(opened.socket, 0) << opened.output;
    VLUtil::Vector<char> body;
    captureStdout(
        [&] { EXPECT_EQ(Brenn::httpReadBody(body, opened.contentLength, opened.socket), 30); });
    Brenn::httpClose(opened.socket);
    EXPECT_EQ(text(body), binary);

    Opened empty = open(server.hostAndPort() + "/empty.txt");
    // An empty file opens normally with length 0, which is not the same as a failure, so its
    // socket still has to be closed.
    ASSERT_NE(empty.socket, 0) << empty.output;
    EXPECT_EQ(empty.contentLength, 0);
    Brenn::httpClose(empty.socket);

    Opened missing = open(server.hostAndPort() + "/missing.txt");
    EXPECT_EQ(missing.socket, 0);
    EXPECT_NE(missing.output.find("HTTP 404\nBad reply; HTTP status 404\n"), std::string::npos)
        << missing.output;
}

} // namespace
