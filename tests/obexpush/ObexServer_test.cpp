// obexpush against a real OBEX server: Debian's obex_tcp in a network namespace of the test's own.
// The server announces 1024-byte packets and stores what it receives under the object's name;
// only the stored bytes prove the transfer.
#include "RunObexpush.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using TestSupport::randomBytes;
using TestSupport::readFile;

struct ServerRun {
    TestSupport::ChildResult run;
    std::string serverLog;
};

ServerRun pushToObexTcp(const TestSupport::TempDir& dir,
                        const std::string& name,
                        const std::string& content) {
    const std::string source = dir.write("source/" + name, content);
    std::filesystem::create_directories(dir.file("store"));
    ServerRun result;
    result.run = TestSupport::runObexpushAgainstObexTcp(
        {source, "010203040506", "9"}, dir.file("store"), dir.file("server.log"));
    result.serverLog = readFile(dir.file("server.log"));
    return result;
}

// The first packet carries 3 + (2 * 7 + 5) + 3 bytes of headers for "one.jar".
constexpr std::size_t kOnePacketOfFile = 1024 - 3 - 19 - 3;

TEST(ObexServer, StoredBytesEqualTheSentFile) {
    struct Case {
        const char* name;
        std::size_t size;
    } cases[] = {
        {"ten.jar", 10},
        {"one.jar", kOnePacketOfFile},
        {"two.jar", kOnePacketOfFile + 1},
        {"several.jar", 10 * 1024 + 17},
        {"large.jar", 5 * 1024 * 1024},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TestSupport::TempDir dir;
        const std::string content = randomBytes(each.size, static_cast<unsigned>(each.size));
        ServerRun pushed = pushToObexTcp(dir, each.name, content);
        ASSERT_EQ(pushed.run.exitCode, 0) << pushed.run.output << pushed.serverLog;
        EXPECT_NE(pushed.run.output.find("maxpack 1024\n"), std::string::npos);
        const std::string stored = readFile(dir.file("store/" + std::string(each.name)));
        EXPECT_EQ(stored.size(), content.size());
        EXPECT_TRUE(stored == content) << "stored bytes differ";
        // Every packet within the server's 1024 bytes, and no more packets than the file needs.
        std::size_t packets = 0;
        const std::string& output = pushed.run.output;
        for (std::size_t at = output.find("Sent "); at != std::string::npos;
             at = output.find("Sent ", at + 1)) {
            ++packets;
            EXPECT_LE(std::stoi(output.substr(at + 5)), 1024);
        }
        const std::size_t later = 1024 - 6;
        std::size_t expected = 1;
        if (each.size > kOnePacketOfFile)
            expected += (each.size - kOnePacketOfFile + later - 1) / later;
        EXPECT_EQ(packets, expected);
    }
}

TEST(ObexServer, EmptyFileIsAcceptedThoughNotStored) {
    TestSupport::TempDir dir;
    ServerRun pushed = pushToObexTcp(dir, "empty.jar", "");
    EXPECT_EQ(pushed.run.exitCode, 0) << pushed.run.output << pushed.serverLog;
    EXPECT_NE(pushed.run.output.find("Sent 29 bytes (0 bytes of file)\n"), std::string::npos)
        << pushed.run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("store/empty.jar")));
}

} // namespace
