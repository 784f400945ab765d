/*
 * Runs the profile update and the release check against servers on the local machine, and tests
 * the version file, the release box and the settings by themselves. The fixture builds a throwaway
 * kit and a site folder; a test fills the site, starts a server, runs a manager with a recording
 * interface and executor, then compares messages, commands, printed text and the kit's files. The
 * kit must be ready before the manager is constructed, since the revisions are read then. Steps
 * that may hang, or that change limits or mounts, run in a child process.
 */
#include "net/ReleaseCheck.h"
#include "net/UpdateManager.h"
#include "platform/Process.h"

#include "ChildProcess.h"
#include "LocalServers.h"
#include "RunningExecutor.h"
#include "TempDir.h"
#include "UpdateFixtures.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using NetTest::PythonHttpServer;
using NetTest::RunningExecutor;
using NetTest::ScriptedServer;
using TestSupport::captureStdout;
using TestSupport::TempDir;

// The texts are kept whole because several tests compare the list of messages for equality, so a
// changed word in the program has to be changed here too.
const char kUpToDate[] = "Nothing to update - you are using the latest profile database";
const char kCheckFailed[] = "Could not check for updates, probably because of a network error. "
                            "Check your connection, firewalls etc.";
const char kUpdateReady[] = "A new profile database is ready for download.";
const char kInstalled[] = "The profile update was successfully installed.";
const char kUpdateFailed[] = "The profile update failed, probably because of a network error. "
                             "Check your connection, firewalls etc.";

// Keeps its own copy of each text in the order shown, so the messages can be compared after the
// manager is gone.
class RecordingInterface final : public Brenn::UpdateInterface {
public:
    void showMessage(const VLUtil::String& text) override { messages.emplace_back(text.c_str()); }
    std::vector<std::string> messages;
};

// The length is counted from the body, so "0" is sent with Content-Length: 1. The profile check
// treats a reply without that header as a server error, which is why even one-digit answers go
// through here.
std::string httpReply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The size test comes first: with a shorter text the unsigned subtraction would wrap round and
// compare() would throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
    size_t start = 0;
    // Using <= lets a PATH that ends in a colon take one last round with an empty piece; substr()
    // accepts a start equal to the size. Without a further colon, `end` is npos and substr() takes
    // the rest of the string.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        std::string candidate = path.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// Looks at the name itself and does not follow a link, so a link to a target that was never made
// still counts as existing. A lookup that fails counts as absent.
bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// An installation folder with the kit's unzip, release 5 and profile database revision 5, and a
// site folder for python's http.server holding the service's replies.
class UpdateTest : public testing::Test {
protected:
    // The version files are written first, which also makes kit/bin, the folder the link to unzip
    // goes into. A failed ASSERT here keeps the test body from running, so no test goes on with
    // half a kit.
    void SetUp() override {
        kit = root.file("kit");
        root.write("kit/bin/version.dat", "5\n");
        root.write("kit/profiles/version.dat", "5\n");
        std::string unzip = findProgram("unzip");
        ASSERT_FALSE(unzip.empty()) << "Info-ZIP unzip is not installed";
        fs::create_symlink(unzip, kit + "/bin/unzip");
        fs::create_directories(root.file("site"));
    }

    // The short timeout bounds a test whose server does not answer. The download page is text that
    // the release box repeats, and a test compares it.
    Brenn::NetSettings settingsFor(const std::string& hostAndPort) {
        Brenn::NetSettings settings = Brenn::NetSettings::defaults();
        settings.serviceHost = hostAndPort.c_str();
        settings.downloadPage = "http://downloads.test/velora/";
        settings.timeoutSeconds = 5;
        return settings;
    }

    // Makes an archive with Info-ZIP zip from `files` (relative name, content; a content
    // starting with "->" makes a symbolic link to the rest), then renames entries with zipnote.
    std::string makeArchive(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::vector<std::pair<std::string, std::string>>& renames = {}) {
        const std::string source = root.file("zipsource");
        fs::remove(root.file("archive.zip")); // zip would add to it
        // With -y zip stores a symbolic link as a link. Without it zip would follow the link and
        // pack what it leads to, and the link cases would hold no link at all.
        std::vector<std::string> zip = {"zip", "-q", "-y", root.file("archive.zip")};
        // Names are handed to zip in the order of `files`, and a test that damages the second
        // entry by its index relies on that order.
        for (const auto& [name, content] : files) {
            if (content.rfind("->", 0) == 0) {
                fs::create_directories(fs::path(source + "/" + name).parent_path());
                fs::create_symlink(content.substr(2), source + "/" + name);
            } else {
                root.write("zipsource/" + name, content);
            }
            zip.push_back(name);
        }
        std::string output;
        // zip runs inside the source folder, so the entries are named "profiles/..." and not by
        // the path of the temporary folder.
        EXPECT_EQ(NetTest::runProgram(zip, output, source), 0) << output;
        if (!renames.empty()) {
            std::string notes;
            // zipnote's input pairs "@ old name" with "@=new name" and ends with the zip comment
            // line. Renaming afterwards is how names such as "../evil.txt" get into the archive
            // without a file ever being made at such a path.
            for (const auto& [from, to] : renames)
                notes += "@ " + from + "\n@=" + to + "\n";
            notes += "@ (zip comment below this line)\n";
            std::string noteFile = root.write("notes.txt", notes);
            EXPECT_EQ(NetTest::runProgram(
                          {"zipnote", "-w", root.file("archive.zip")}, output, "", noteFile),
                      0)
                << output;
        }
        // The source goes away so that the next call starts empty; otherwise create_symlink()
        // would fail on a name that an earlier archive had used.
        fs::remove_all(source);
        return TestSupport::readFile(root.file("archive.zip"));
    }

    // An archive of entries that declare far more than the archive holds (make_zip.py): each
    // spec is NAME=zeros:SIZE (deflated for real) or NAME=claims:SIZE (declared only).
    std::string makeSizedArchive(const std::vector<std::string>& specs) {
        return NetTest::makeSizedArchive(root.file("sized.zip"), specs);
    }

    // The two files answer the two requests of an update: the question whether there is something
    // new, and the download. The python server drops the "?version=" part when it looks for the
    // file. A later call replaces both.
    void serveUpdate(const std::string& answer, const std::string& archive) {
        root.write("site/currentProfile/index.php", answer);
        root.write("site/update/index.php", archive);
    }

    // The kit's unzip as a copy of its own: a write through a link in the kit then changes
    // only the copy, never the machine's unzip.
    void copyUnzipIntoTheKit() {
        // The link's target has to be read before the link is removed, since the kit holds no
        // other record of where unzip lies.
        const std::string unzip = fs::read_symlink(kit + "/bin/unzip");
        fs::remove(kit + "/bin/unzip");
        fs::copy_file(unzip, kit + "/bin/unzip");
    }

    // What one update left behind, copied out so that a test can look at it after the manager, its
    // executor and the server are gone.
    struct Outcome {
        std::vector<std::string> messages; // shown to the user
        std::vector<std::string> printed;  // in the output box
        std::vector<std::string> commands;
        std::string output; // standard output
    };

    // One whole update, not silent, of `archive` served over HTTP.
    Outcome updateWith(const std::string& archive,
                       int64_t limit = Brenn::kDefaultUpdateSizeLimit,
                       const Brenn::FreeSpaceProbe& disk = {}) {
        // The site is filled before the server starts, and the server lives until the outcome is
        // returned, so both requests of the update find it.
        serveUpdate("1", archive);
        PythonHttpServer server(root.file("site"), root.file("server.log"));
        EXPECT_NE(server.port(), 0);
        Brenn::NetSettings settings = settingsFor(server.hostAndPort());
        settings.updateSizeLimit = limit;
        RecordingInterface messages;
        RunningExecutor commands;
        Outcome outcome;
        // The manager is constructed inside the capture, so what it prints while it is being set
        // up lands in `output` as well and not in the test's own log.
        outcome.output = captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settings, &commands);
            // An empty probe is not handed over, so the manager then keeps the one it was
            // constructed with.
            if (disk)
                manager.setFreeSpaceProbe(disk);
            manager.setInterface(&messages);
            manager.profileUpdateIsAvailable(false);
        });
        outcome.messages = messages.messages;
        outcome.printed = commands.printed;
        outcome.commands = commands.commands;
        return outcome;
    }

    // What the user is told when `problem` refuses an update.
    static std::string refusal(const std::string& problem) {
        // The full stop is added here, so a problem is given without one. "it is not a zip
        // archive" becomes a message ending in "because it is not a zip archive."
        return "The profile update was refused and nothing was installed, because " + problem + ".";
    }

    // Declared first and so destroyed last, after the members that follow it. `kit` is a plain
    // path inside it, and a test that renames the folder must set `kit` again. `executor` and `ui`
    // collect over a whole test, so tests with several cases mostly make their own.
    TempDir root;
    std::string kit;
    RunningExecutor executor;
    RecordingInterface ui;
};

TEST(VersionFile, FirstLineReadAsUnsignedDecimal) {
    struct Case {
        const char* content;
        int32_t value;
        const char* printed;
    };
    // A carriage return or line feed ends the line, leading blanks are skipped for the number but
    // printed, and digits count up to the first other character. Text and an empty file give 0. Of
    // the 40 digits in the last case 31 are kept; their value is past 32 bits and becomes
    // 4294967295, which is -1 as an int32_t.
    const Case cases[] = {
        {"12\r", 12, "read version: '12'\n"},
        {"12\r\n7\n", 12, "read version: '12'\n"},
        {"  42 apples\n", 42, "read version: '  42 apples'\n"},
        {"beta\n", 0, "read version: 'beta'\n"},
        {"", 0, "read version: ''\n"},
        {"1234567890123456789012345678901234567890",
         static_cast<int32_t>(4294967295u),
         "read version: '1234567890123456789012345678901'\n"},
    };
    TempDir folder;
    for (const Case& c : cases) {
        std::string path = folder.write("version.dat", c.content);
        int32_t value = 0;
        EXPECT_EQ(captureStdout([&] { value = Brenn::readVersionFile(path.c_str()); }), c.printed)
            << c.content;
        EXPECT_EQ(value, c.value) << c.content;
    }
    // Starts at 0 so that the -1 must come from the call. A missing file prints nothing, which
    // tells it apart from an overlong number that also ends up as -1.
    int32_t missing = 0;
    EXPECT_EQ(captureStdout([&] { missing = Brenn::readVersionFile(folder.file("none").c_str()); }),
              "");
    EXPECT_EQ(missing, -1);
}

TEST(VersionFile, WhatIsNoRegularFileReadsAsMissingWithoutWaiting) {
    TempDir folder;
    fs::create_directory(folder.file("version.dat"));
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0644), 0);
    // Three ways to go wrong: a folder can be opened but not read, a pipe without a writer blocks
    // whoever opens it for reading, and /dev/zero goes on without a line end.
    for (std::string path :
         {folder.file("version.dat"), folder.file("pipe"), std::string("/dev/zero")}) {
        // In a child with a time limit: a read that waits on the pipe fails here.
        TestSupport::ChildResult child = TestSupport::runInChild(
            [&path] { std::exit(Brenn::readVersionFile(path.c_str()) == -1 ? 0 : 1); }, 5);
        // A child ended for taking too long shows up as a signal. Its exit code carries the
        // comparison with -1, because a value set in the child would not reach the parent. The
        // empty output shows that no line was reported as read.
        EXPECT_EQ(child.signal, 0) << path << ": the read waited";
        EXPECT_EQ(child.exitCode, 0) << path;
        EXPECT_EQ(child.output, "") << path;
    }
}

TEST_F(UpdateTest, ProfileQuestionSendsTheInstalledRevision) {
    // The first round has the file with 5. The second removes it, and the question must then carry
    // -1, the value that stands for a missing file.
    for (bool installed : {true, false}) {
        if (!installed)
            fs::remove(kit + "/profiles/version.dat");
        ScriptedServer server(httpReply("0"));
        captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settingsFor(server.hostAndPort()), &executor);
            EXPECT_EQ(manager.checkProfileUpdate(), Brenn::kProfileUpToDate);
        });
        const std::string revision = installed ? "5" : "-1";
        // The request is compared to the last byte, so an added header, a different line end or a
        // port in the Host line fails here.
        EXPECT_EQ(server.request(),
                  "GET /currentProfile/index.php?version=" + revision +
                      " HTTP/1.0\nHost: 127.0.0.1\nConnection: close\n\n");
    }
}

// The window's worker makes a manager of its own: it asks with the revisions it is given, a
// stop from another thread ends its waiting at once, and it tells whether the download ran.
TEST_F(UpdateTest, AManagerForAWorkerAsksWithTheGivenRevisionsAndStops) {
    {
        // The two last arguments, 3 and 4, differ from the 5 in both version files. Seeing 3 in
        // the question and 4 as the package revision therefore shows that the files were not used.
        ScriptedServer server(httpReply("0"));
        captureStdout([&] {
            Brenn::UpdateManager manager(
                kit.c_str(), settingsFor(server.hostAndPort()), &executor, 3, 4);
            EXPECT_EQ(manager.packageRevision(), 4);
            EXPECT_EQ(manager.checkProfileUpdate(), Brenn::kProfileUpToDate);
        });
        // rfind() with position 0 can match at the start alone, so this reads as "begins with".
        EXPECT_EQ(server.request().rfind("GET /currentProfile/index.php?version=3 HTTP/1.0\n", 0),
                  0u);
    }
    for (const char* answer : {"0", "1"}) {
        SCOPED_TRACE(answer);
        ScriptedServer server(httpReply(answer));
        RecordingInterface messages;
        Brenn::NetSettings settings = settingsFor(server.hostAndPort());
        // One second is all that the "1" round has to wait for the download that gets no answer.
        settings.timeoutSeconds = 1;
        Brenn::UpdateManager manager(kit.c_str(), settings, &executor);
        manager.setInterface(&messages);
        captureStdout([&] { manager.profileUpdateIsAvailable(true); });
        // "1" goes on to the download, which the one-connection server never answers.
        EXPECT_EQ(manager.profileUpdateTried(), std::string(answer) == "1");
    }
    {
        // The server takes the connection and sends nothing. With a timeout of 60 seconds, an end
        // within the 5 seconds allowed below can come from the stop but not from the timeout.
        ScriptedServer silent("", ScriptedServer::After::Hold);
        Brenn::NetSettings settings = settingsFor(silent.hostAndPort());
        settings.timeoutSeconds = 60;
        RecordingInterface messages;
        Platform::StopFlag stop;
        Brenn::UpdateManager manager(kit.c_str(), settings, &executor);
        manager.setInterface(&messages);
        manager.setStop(&stop);
        // The 200 ms give the first request time to be under way, so the stop has to break into a
        // wait. The flag is not cleared between the two calls, and the release check has to end by
        // it too.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop.request();
        });
        auto start = std::chrono::steady_clock::now();
        Brenn::ReleaseBox box;
        std::string printed = captureStdout([&] {
            manager.profileUpdateIsAvailable(true);
            box = Brenn::releaseCheck(manager, true);
        });
        // The thread must be joined before its variable goes out of scope, because destroying a
        // joinable std::thread ends the program. It also uses `stop` by reference.
        stopper.join();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  5.0);
        EXPECT_NE(printed.find("VLHttpGet stopped: the request was called off\n"),
                  std::string::npos)
            << printed;
        // A request that was called off is told like a failed check, once, although the check was
        // silent.
        EXPECT_EQ(messages.messages,
                  std::vector<std::string>{"Could not check for updates, probably because of a "
                                           "network error. Check your connection, firewalls etc."});
        EXPECT_EQ(box.title, "Network error");
    }
}

TEST_F(UpdateTest, ProfileAnswersAreExactlyZeroOrOne) {
    struct Case {
        const char* name;
        std::string reply; // empty: nothing listens
        int32_t result;
        const char* tail;
    };
    // The whole body must be "0" or "1", so "1" with a line feed is an error. A missing length, or
    // one byte where 2 were declared, ends the check before the answer is printed. A 404 and a
    // refused connection go on with an empty answer, and the output then shows both the cause and
    // the failed comparison.
    const Case cases[] = {
        {"one",
         httpReply("1"),
         Brenn::kProfileUpdateAvailable,
         "Got this string from server: '1'\n"},
        {"zero", httpReply("0"), Brenn::kProfileUpToDate, "Got this string from server: '0'\n"},
        {"line end after the digit",
         httpReply("1\n"),
         Brenn::BRENN_SERVER_ERROR,
         "Got this string from server: '1\n'\nfailed comparisons!\n"},
        {"empty body",
         httpReply(""),
         Brenn::BRENN_SERVER_ERROR,
         "Got this string from server: ''\nfailed comparisons!\n"},
        {"no length",
         "HTTP/1.0 200 OK\r\n\r\n1",
         Brenn::BRENN_SERVER_ERROR,
         "no Content-length!\n"},
        {"short body",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n1",
         Brenn::BRENN_SERVER_ERROR,
         "HttpGet size mismatch!\n"},
        {"404",
         "HTTP/1.0 404 Not Found\r\n\r\n",
         Brenn::BRENN_SERVER_ERROR,
         "Bad reply; HTTP status 404\nGot this string from server: ''\nfailed comparisons!\n"},
        {"nobody listens",
         "",
         Brenn::BRENN_SERVER_ERROR,
         "connect failed\nGot this string from server: ''\nfailed comparisons!\n"},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.reply);
        // An empty reply in the table picks a port that nothing listens on. The scripted server is
        // made in that round too, but it is not asked.
        std::string host = c.reply.empty() ? "127.0.0.1:" + std::to_string(NetTest::closedPort())
                                           : server.hostAndPort();
        int32_t result = -1;
        std::string output = captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settingsFor(host), &executor);
            result = manager.checkProfileUpdate();
        });
        EXPECT_EQ(result, c.result) << c.name;
        // The end of the output is compared, so lines printed earlier are left open and may change
        // without touching this table.
        EXPECT_TRUE(endsWith(output, c.tail)) << c.name << "\n" << output;
    }
}

TEST_F(UpdateTest, MessagesOfTheProfileCheck) {
    struct Case {
        const char* reply;
        bool silent;
        std::vector<std::string> messages;
    };
    // Silence holds back the news that nothing is new, and nothing else: an unusable answer is
    // told in both modes. "maybe" stands for any body that is neither digit.
    const Case cases[] = {
        {"0", true, {}},
        {"0", false, {kUpToDate}},
        {"maybe", true, {kCheckFailed}},
        {"maybe", false, {kCheckFailed}},
    };
    for (const Case& c : cases) {
        ScriptedServer server(httpReply(c.reply));
        RecordingInterface messages;
        std::string output = captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settingsFor(server.hostAndPort()), &executor);
            manager.setInterface(&messages);
            manager.profileUpdateIsAvailable(c.silent);
        });
        EXPECT_EQ(messages.messages, c.messages) << c.reply << " silent " << c.silent;
        // Besides the message, an unusable answer leaves a line on standard output. The line must
        // be absent when the answer was "0", whether silent or not.
        bool serverError =
            output.find("profileUpdateIsAvailable() returned BRENN_SERVER_ERROR\n") !=
            std::string::npos;
        EXPECT_EQ(serverError, std::string(c.reply) != "0") << c.reply;
    }

    // The server would announce an update, so a manager that asked in spite of having no interface
    // would be caught by the connection it made, and one that went on to install by its commands.
    ScriptedServer unasked(httpReply("1"));
    captureStdout([&] {
        Brenn::UpdateManager manager(kit.c_str(), settingsFor(unasked.hostAndPort()), &executor);
        manager.profileUpdateIsAvailable(false);
    });
    EXPECT_FALSE(unasked.connected()) << "no interface set: nothing may be asked";
    EXPECT_TRUE(executor.commands.empty());
}

TEST_F(UpdateTest, SilentCheckInstallsANewDatabaseIntoAnOddlyNamedFolder) {
    // Blanks, quotes, a dollar sign and a backslash in the folder must reach unzip and rm as
    // they are.
    const std::string odd = root.file("my \"kit\" $HOME\\1");
    // The folder is renamed on disk and `kit` follows it, since the manager's path and the
    // expectations below are built from that variable.
    fs::rename(kit, odd);
    kit = odd;
    serveUpdate("1",
                makeArchive({{"profiles/version.dat", "6\n"},
                             {"profiles/vendors/Acme/A100/device.txt", "screen 176x208\n"}}));
    PythonHttpServer server(root.file("site"), root.file("server.log"));
    ASSERT_NE(server.port(), 0);

    std::string output = captureStdout([&] {
        Brenn::UpdateManager manager(kit.c_str(), settingsFor(server.hostAndPort()), &executor);
        manager.setInterface(&ui);
        // Even a silent check shows two messages when there is an update: that one is ready, and
        // that it was installed.
        manager.profileUpdateIsAvailable(true);
        // The revision was read at construction: the next question still sends 5.
        EXPECT_EQ(manager.getProfileRevision(), 5);
        EXPECT_EQ(manager.checkProfileUpdate(), Brenn::kProfileUpdateAvailable);
    });

    EXPECT_EQ(ui.messages, (std::vector<std::string>{kUpdateReady, kInstalled})) << output;
    EXPECT_EQ(TestSupport::readFile(kit + "/profiles/vendors/Acme/A100/device.txt"),
              "screen 176x208\n")
        << executor.output;
    EXPECT_EQ(TestSupport::readFile(kit + "/profiles/version.dat"), "6\n");
    EXPECT_FALSE(exists(kit + "/update.zip"));
    // Read without the C++ escapes, the command holds a backslash before each quote and before the
    // backslash of the name, and the dollar sign as it is. The opening quote is in this string,
    // the closing one follows "/update.zip" below.
    const std::string quotedKit = "\"" + root.path() + "/my \\\"kit\\\" $HOME\\\\1";
    // One command for the whole update: the saved archive is removed. Unpacking does not go
    // through the executor.
    EXPECT_EQ(executor.commands, std::vector<std::string>{"rm -f " + quotedKit + "/update.zip\""});
    EXPECT_NE(output.find("Doing profile update...\n"), std::string::npos);
    EXPECT_NE(output.find("Saved the zip...\nabout to unzip...\nunpacking into " + kit +
                          "/.profile-update-"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\nafter unzipping...\n"), std::string::npos) << output;
    // Six counts the folders as well: profiles, version.dat, vendors, Acme, A100 and device.txt.
    // The folder profiles was there before the update and is counted all the same.
    EXPECT_EQ(executor.printed,
              std::vector<std::string>{"Installed the profile update: 6 files and folders\n"});
    for (const fs::directory_entry& entry : fs::directory_iterator(kit))
        EXPECT_NE(entry.path().filename().string().rfind(".profile-update-", 0), 0u)
            << "the staging folder is removed: " << entry.path();

    // The server's log is the witness for the revision that was sent. Two lines are expected with
    // version=5, one from the update and one from the question asked after it, although the file
    // on disk says 6 by then.
    std::string log = TestSupport::readFile(root.file("server.log"));
    size_t asked = 0;
    for (size_t at = log.find("GET /currentProfile/index.php?version=5 HTTP/1.0");
         at != std::string::npos;
         at = log.find("GET /currentProfile/index.php?version=5 HTTP/1.0", at + 1))
        ++asked;
    EXPECT_EQ(asked, 2u) << log;
}

TEST_F(UpdateTest, InfoZipStripsDotDotButKeepsLinksLeadingOut) {
    // What the kit's unzip does on its own with such archives, and so what the manager's own
    // check must close.
    std::string archive = makeArchive({{"evilxx.txt", "evil\n"}}, {{"evilxx.txt", "../evil.txt"}});
    std::string output;
    // Exit code 1 is unzip's warning: it dropped the "../" and unpacked the rest of the name, so
    // the file lands inside dest.
    EXPECT_EQ(NetTest::runProgram(
                  {"unzip", "-o", root.file("archive.zip"), "-d", root.file("dest")}, output),
              1);
    EXPECT_NE(output.find("skipped \"../\" path component"), std::string::npos) << output;
    EXPECT_TRUE(exists(root.file("dest/evil.txt")));
    EXPECT_FALSE(exists(root.file("evil.txt")));

    // The target "outside" is never made. The link is still unpacked, with exit code 0 and no
    // warning, and read_symlink() can read where it points.
    makeArchive({{"link", "->" + root.file("outside")}});
    EXPECT_EQ(NetTest::runProgram(
                  {"unzip", "-o", root.file("archive.zip"), "-d", root.file("dest")}, output),
              0);
    EXPECT_EQ(fs::read_symlink(root.file("dest/link")), root.file("outside"));
}

TEST_F(UpdateTest, ArchivesLeadingOutOfTheFolderAreRefusedUnopened) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::pair<std::string, std::string>> renames;
        std::string problem;
        std::string outside; // must not exist afterwards
    };
    // Even the absolute name lies inside the temporary folder, so a check that failed to hold
    // would write there and not elsewhere on the machine.
    const std::string absolute = root.file("absolute.txt");
    const Case cases[] = {
        {"dot dot",
         {{"profiles/good.txt", "ok\n"}, {"evilxx.txt", "evil\n"}},
         {{"evilxx.txt", "../evil.txt"}},
         "the entry '../evil.txt' would be written outside the installation folder",
         root.file("evil.txt")},
        {"dot dot inside",
         {{"profiles/evilxx.txt", "evil\n"}},
         {{"profiles/evilxx.txt", "profiles/../../evil.txt"}},
         "'profiles/../../evil.txt' would",
         root.file("evil.txt")},
        {"backslash dot dot",
         {{"evilxx.txt", "evil\n"}},
         {{"evilxx.txt", "..\\evil.txt"}},
         "'..\\evil.txt' would",
         root.file("evil.txt")},
        {"absolute",
         {{"evilxx.txt", "evil\n"}},
         {{"evilxx.txt", absolute}},
         "'" + absolute + "' would",
         absolute},
        {"symbolic link",
         {{"profiles/link", "->" + root.file("outside")}},
         {},
         "the entry 'profiles/link' is a symbolic link",
         kit + "/profiles/link"},
    };
    for (const Case& c : cases) {
        serveUpdate("1", makeArchive(c.files, c.renames));
        PythonHttpServer server(root.file("site"), root.file("server.log"));
        ASSERT_NE(server.port(), 0);
        // A fresh interface and executor per case keep the counts below free of what earlier cases
        // left.
        RecordingInterface messages;
        RunningExecutor commands;
        std::string output = captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settingsFor(server.hostAndPort()), &commands);
            manager.setInterface(&messages);
            manager.profileUpdateIsAvailable(false);
        });
        // The first message says that an update is ready, the second is the refusal. ASSERT is
        // needed because the next lines read index 1.
        ASSERT_EQ(messages.messages.size(), 2u) << c.name << "\n" << output;
        EXPECT_NE(messages.messages[1].find("refused"), std::string::npos) << c.name;
        EXPECT_NE(messages.messages[1].find(c.problem), std::string::npos)
            << c.name << ": " << messages.messages[1];
        // No command also means that there was no saved archive to remove: names and links are
        // judged on the downloaded bytes before update.zip is written.
        EXPECT_TRUE(commands.commands.empty()) << c.name;
        EXPECT_FALSE(exists(c.outside)) << c.name;
        EXPECT_FALSE(exists(kit + "/update.zip")) << c.name;
        // In the first case good.txt stands before the bad entry. Its absence shows that the whole
        // list of entries is checked before the first one is written.
        EXPECT_FALSE(exists(kit + "/profiles/good.txt"))
            << c.name << ": nothing of the archive is unpacked";
    }
}

TEST_F(UpdateTest, ArchivesTooLargeOrOutsideTheProfilesAreRefusedBeforeUnzip) {
    const std::string small = makeArchive({{"profiles/version.dat", "6\n"}});
    // The room needed is the unpacked entries plus the archive that is saved beside them: 2 bytes
    // for "6\n" and the size of the zip.
    const int64_t smallNeeds = 2 + static_cast<int64_t>(small.size()); // entries + the archive
    // Three times 1073741824 is the 3221225472 that the refusal names. Runs of zeros deflate to a
    // tiny part of that, so the archive itself is quick to serve.
    const std::string bomb = makeSizedArchive({"profiles/a=zeros:1073741824",
                                               "profiles/b=zeros:1073741824",
                                               "profiles/c=zeros:1073741824"});
    ASSERT_LT(bomb.size(), 4u << 20) << "three 1 GiB entries in a few megabytes";
    // Past what the disk of the test's folder really has free, with room for it to change.
    struct statvfs disk {};
    ASSERT_EQ(statvfs(kit.c_str(), &disk), 0);
    const uint64_t freeBytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    std::vector<std::string> pastTheDisk;
    // Each entry claims 4294967294 bytes, one below the value that a zip header uses to point to a
    // 64-bit size. With 10 GiB free the loop runs until 28 GiB are declared, which takes 8
    // entries.
    for (uint64_t declared = 0; declared < 2 * freeBytes + (8ull << 30); declared += 0xfffffffeu)
        pastTheDisk.push_back("profiles/" + std::to_string(pastTheDisk.size()) +
                              "=claims:4294967294");
    const std::string tooLargeForTheDisk = makeSizedArchive(pastTheDisk);
    const std::string program =
        makeArchive({{"profiles/version.dat", "6\n"}, {"bin/unzip", "#!/bin/sh\necho replaced\n"}});

    // The number is captured by value, since the probe is called long after diskWith() has
    // returned.
    auto diskWith = [](int64_t bytes) {
        return [bytes](const std::string&, int64_t& available, int&) {
            available = bytes;
            return true;
        };
    };
    // A probe answers false and sets an errno value when the disk cannot be asked. EIO is what
    // turns into "Input/output error" in the message.
    Brenn::FreeSpaceProbe brokenDisk = [](const std::string&, int64_t&, int& error) {
        error = EIO;
        return false;
    };
    struct Case {
        const char* name;
        std::string archive;
        Brenn::FreeSpaceProbe disk; // empty: the real one
        int64_t limit;
        std::string message; // empty: installed
    };
    const int64_t gib = int64_t(1) << 30;
    // The two cases with the made-up disk sit on either side of the boundary: one byte too few is
    // refused and exactly enough is installed. INT64_MAX lifts the size limit out of the way so
    // that the real disk is what refuses. The bundled bin/unzip entry is refused for where it
    // lies, not for its size.
    const Case cases[] = {
        {"three 1 GiB entries",
         bomb,
         {},
         Brenn::kDefaultUpdateSizeLimit,
         "because its entries declare 3221225472 bytes in all, more than the limit of "
         "1073741824 bytes."},
        {"a lower limit", small, {}, 1, "more than the limit of 1 bytes."},
        {"past the real disk",
         tooLargeForTheDisk,
         {},
         INT64_MAX,
         " bytes free on the disk of " + kit + "."},
        {"one byte short of room",
         small,
         diskWith(smallNeeds - 1),
         gib,
         "because it needs " + std::to_string(smallNeeds) + " bytes, more than the " +
             std::to_string(smallNeeds - 1) + " bytes free on the disk of " + kit + "."},
        {"just enough room", small, diskWith(smallNeeds), gib, ""},
        {"a disk that cannot be asked",
         small,
         brokenDisk,
         gib,
         "because the free space of " + kit + " could not be found (Input/output error)."},
        {"a program the next update would run",
         program,
         {},
         gib,
         "because the entry 'bin/unzip' lies outside the folder profiles/."},
    };
    // Read once before the cases, so that after each refusal the link can be compared with where
    // it pointed at the start.
    const std::string realUnzip = fs::read_symlink(kit + "/bin/unzip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profiles are set back to revision 5 for each case, because the case with just enough
        // room installs revision 6 and would spoil the check of the case after it.
        fs::remove_all(kit + "/profiles");
        root.write("kit/profiles/version.dat", "5\n");
        serveUpdate("1", c.archive);
        PythonHttpServer server(root.file("site"), root.file("server.log"));
        ASSERT_NE(server.port(), 0);
        Brenn::NetSettings settings = settingsFor(server.hostAndPort());
        settings.updateSizeLimit = c.limit;
        RecordingInterface messages;
        RunningExecutor commands;
        std::vector<std::string> asked;
        std::string output = captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settings, &commands);
            if (c.disk) {
                // The wrapper notes the folder it is asked about before it passes the call on. The
                // expectation below then shows that the disk is asked once per update, about the
                // kit's own folder.
                manager.setFreeSpaceProbe(
                    [&](const std::string& folder, int64_t& bytes, int& error) {
                        asked.push_back(folder);
                        return c.disk(folder, bytes, error);
                    });
            }
            manager.setInterface(&messages);
            manager.profileUpdateIsAvailable(false);
        });
        ASSERT_EQ(messages.messages.size(), 2u) << output;
        if (c.disk) {
            EXPECT_EQ(asked, std::vector<std::string>{kit});
        }
        if (c.message.empty()) {
            EXPECT_EQ(messages.messages[1], kInstalled) << output;
            EXPECT_EQ(TestSupport::readFile(kit + "/profiles/version.dat"), "6\n");
            continue;
        }
        // The beginning and the end are compared separately because the middle can hold the real
        // disk's free bytes, which the test does not know exactly.
        EXPECT_EQ(messages.messages[1].rfind("The profile update was refused and nothing was "
                                             "installed, because ",
                                             0),
                  0u)
            << messages.messages[1];
        EXPECT_TRUE(endsWith(messages.messages[1], c.message)) << messages.messages[1];
        ASSERT_FALSE(commands.printed.empty()) << "the refusal reaches the output box";
        // The reason goes to the output box too, as the last line printed there and with an
        // opening of its own.
        EXPECT_EQ(commands.printed.back().rfind("Refused the profile update: ", 0), 0u);
        EXPECT_TRUE(commands.commands.empty()) << "unzip must not run";
        EXPECT_FALSE(exists(kit + "/update.zip"));
        EXPECT_FALSE(exists(kit + "/profiles/a"));
        EXPECT_EQ(TestSupport::readFile(kit + "/profiles/version.dat"), "5\n");
        EXPECT_EQ(fs::read_symlink(kit + "/bin/unzip"), realUnzip);
    }
}

TEST_F(UpdateTest, ALinkSaidByTheUnixExtraFieldCannotLeadALaterUpdateOut) {
    // Attributes that say nothing and an extra field that says "link": Info-ZIP's unzip makes a
    // link of it, so no check of the attributes alone can tell.
    const std::string link =
        makeSizedArchive({"profiles/version.dat=zeros:2", "profiles/x=asilink:../bin"});
    std::string output;
    // makeSizedArchive() left its file at sized.zip, and the unzip found on the PATH unpacks it
    // here, away from the kit, to show that the link really comes about.
    EXPECT_EQ(NetTest::runProgram({"unzip", "-o", root.file("sized.zip"), "-d", root.file("dest")},
                                  output),
              0)
        << output;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root.file("dest/profiles/x")))) << output;

    copyUnzipIntoTheKit();
    const std::string unzip = TestSupport::readFile(kit + "/bin/unzip");
    // Taken after unzip was copied into the kit, or the copy itself would count as a change.
    const auto before = NetTest::snapshot(kit);
    Outcome first = updateWith(link);
    ASSERT_EQ(first.messages.size(), 2u) << first.output;
    EXPECT_EQ(first.messages[1], refusal("the entry 'profiles/x' is a symbolic link"));
    EXPECT_EQ(NetTest::snapshot(kit), before) << "nothing of the refused update is left";

    // The next update's entry below the name lands in the profiles, not in bin/.
    const std::string script = "#!/bin/sh\necho replaced\n";
    // Were profiles/x a link to ../bin, this entry would replace the kit's unzip. As no link was
    // left, a plain folder x is made and the script ends up in it.
    Outcome second = updateWith(makeArchive({{"profiles/x/unzip", script}}));
    ASSERT_EQ(second.messages.size(), 2u) << second.output;
    EXPECT_EQ(second.messages[1], kInstalled);
    EXPECT_EQ(TestSupport::readFile(kit + "/bin/unzip"), unzip);
    EXPECT_EQ(TestSupport::readFile(kit + "/profiles/x/unzip"), script);
}

TEST_F(UpdateTest, TheKitsOwnFilesStayAndItsLinksAreNeverWrittenThrough) {
    copyUnzipIntoTheKit();
    const std::string elsewhere = root.write("elsewhere.dat", "the user's own\n");
    root.write("kit/profiles/mine.txt", "not in any update\n");
    root.write("kit/profiles/plain", "a file\n");
    root.write("kit/profiles/folder/inside.txt", "in a folder\n");
    fs::create_symlink(elsewhere, kit + "/profiles/linked.dat");
    // As an update unchecked by an earlier release could have left it.
    fs::create_symlink("../bin", kit + "/profiles/x");
    const std::string unzip = TestSupport::readFile(kit + "/bin/unzip");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string problem; // empty: installed
    };
    // The first archive begins with a version.dat that would be fine on its own. The equal
    // snapshot afterwards shows that a clash further on keeps it out as well. The link to a file
    // is the one case that installs, and it comes last because it changes the kit for good.
    const Case cases[] = {
        {"below a link to a folder",
         {{"profiles/version.dat", "6\n"}, {"profiles/x/unzip", "#!/bin/sh\n"}},
         "the kit's profiles/x is a symbolic link, which the update would write through"},
        {"below a file",
         {{"profiles/plain/a", "a\n"}},
         "the kit's profiles/plain is a file where the update brings a folder"},
        {"in place of a folder",
         {{"profiles/folder", "a\n"}},
         "the kit's profiles/folder is a folder where the update brings a file"},
        // Replaced as unzip replaced it: the link goes, the file it led to stays.
        {"a link to a file", {{"profiles/linked.dat", "new\n"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = NetTest::snapshot(kit);
        Outcome outcome = updateWith(makeArchive(c.files));
        ASSERT_EQ(outcome.messages.size(), 2u) << outcome.output;
        EXPECT_TRUE(NetTest::stagingFolders(kit).empty());
        EXPECT_FALSE(exists(kit + "/update.zip"));
        EXPECT_EQ(TestSupport::readFile(kit + "/bin/unzip"), unzip);
        // elsewhere.dat lies outside the kit and so outside the snapshots, which is why it is
        // compared here for each case. Writing through linked.dat would change it.
        EXPECT_EQ(TestSupport::readFile(elsewhere), "the user's own\n");
        if (!c.problem.empty()) {
            EXPECT_EQ(outcome.messages[1], refusal(c.problem));
            EXPECT_EQ(NetTest::snapshot(kit), before);
            continue;
        }
        EXPECT_EQ(outcome.messages[1], kInstalled);
        // exists() or a read would follow a link and could not tell a replaced link from one that
        // was written through, so the name itself is asked first.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(kit + "/profiles/linked.dat")));
        EXPECT_EQ(TestSupport::readFile(kit + "/profiles/linked.dat"), "new\n");
        EXPECT_EQ(TestSupport::readFile(kit + "/profiles/mine.txt"), "not in any update\n");
    }
}

TEST_F(UpdateTest, HostileArchivesLeaveTheKitAsItWas) {
    copyUnzipIntoTheKit();
    root.write("kit/profiles/mine.txt", "not in any update\n");
    // version.dat is the second entry, which is index 1 for damaged(). The first entry is sound,
    // so the damaged case has something that could be installed by halves.
    const std::string two =
        makeArchive({{"profiles/a.txt", "first\n"}, {"profiles/version.dat", "6\n"}});
    const std::string mib = std::to_string(1 << 20);
    const std::string absolute = root.file("absolute.txt");
    struct Case {
        const char* name;
        std::string archive;
        int64_t limit;
        std::string problem;
    };
    // A limit of 0 stands for the default one. In "zeros:SIZE:DECLARED" the first number is what
    // the data inflates to. The entry of 1073741824 bytes declares 1048576, which passes the
    // declared total against 8388608 and is caught while inflating. The one that declares 1024
    // stays within the limit and is caught by its real size of 1048576. File and folder of one
    // name are tried in both orders.
    const Case cases[] = {
        {"cut short", two.substr(0, two.size() / 2), 0, "it is not a zip archive"},
        {"the second entry damaged",
         NetTest::damaged(two, 1),
         0,
         "the entry 'profiles/version.dat' is damaged (CRC error)"},
        {"through dot dot",
         makeArchive({{"profiles/evil", "x\n"}}, {{"profiles/evil", "profiles/../bin/x"}}),
         0,
         "the entry 'profiles/../bin/x' would be written outside the installation folder"},
        {"absolute",
         makeArchive({{"profiles/evil", "x\n"}}, {{"profiles/evil", absolute}}),
         0,
         "the entry '" + absolute + "' would be written outside the installation folder"},
        {"twice",
         makeSizedArchive({"profiles/a=zeros:10", "profiles/a=zeros:20"}),
         0,
         "the archive holds 'profiles/a' more than once"},
        {"a file, then a folder of its name",
         makeSizedArchive({"profiles/a=zeros:10", "profiles/a/b=zeros:10"}),
         0,
         "the archive holds 'profiles/a' both as a file and as a folder"},
        {"a folder, then a file of its name",
         makeSizedArchive({"profiles/a/b=zeros:10", "profiles/a=zeros:10"}),
         0,
         "the archive holds 'profiles/a' both as a file and as a folder"},
        {"a dot piece",
         makeSizedArchive({"profiles/./a=zeros:10"}),
         0,
         "the entry 'profiles/./a' has an empty, '.' or '..' piece in its name"},
        // 1 MiB declared, 1 GiB inflated: stopped after the limit's 8 MiB.
        {"a declared size that lies a thousandfold",
         makeSizedArchive({"profiles/version.dat=zeros:2",
                           "profiles/a=zeros:" + std::to_string(1 << 30) + ":" + mib}),
         8 << 20,
         "its entries unpack to more than the limit of 8388608 bytes (the entry 'profiles/a' "
         "went past it)"},
        {"a declared size that lies within the limit",
         makeSizedArchive({"profiles/a=zeros:" + mib + ":1024"}),
         0,
         "the entry 'profiles/a' holds 1048576 bytes, not the 1024 it declares"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = NetTest::snapshot(kit);
        Outcome outcome =
            updateWith(c.archive, c.limit == 0 ? Brenn::kDefaultUpdateSizeLimit : c.limit);
        ASSERT_EQ(outcome.messages.size(), 2u) << outcome.output;
        EXPECT_EQ(outcome.messages[1], refusal(c.problem)) << outcome.output;
        // The output box gets the same reason as the message, ending in a line feed. The test for
        // an empty list keeps back() from being called on nothing.
        EXPECT_EQ(outcome.printed.empty() ? "" : outcome.printed.back(),
                  "Refused the profile update: " + c.problem + "\n");
        // The snapshot holds file times down to the nanosecond, so a file that was rewritten with
        // the same contents would show as well.
        EXPECT_EQ(NetTest::snapshot(kit), before) << "no file changed, none added";
        EXPECT_FALSE(exists(root.file("bin/x")));
        EXPECT_FALSE(exists(absolute));
    }
}

// The disk fills while the update is unpacked (another program writes too): a small file system
// of its own in a mount namespace, and a probe that saw room before.
TEST_F(UpdateTest, ADiskThatFillsDuringTheUnpackingLeavesTheKitAsItWas) {
    // One entry of 4 MiB cannot fit into the 1 MiB file system made below, while version.dat can.
    // The disk therefore runs full after something could already have been unpacked.
    const std::string archive =
        makeSizedArchive({"profiles/version.dat=zeros:2", "profiles/big=zeros:4194304"});
    serveUpdate("1", archive);
    // The server is started in the parent. The child gets a mount namespace of its own but keeps
    // the network, so it can still reach the server.
    PythonHttpServer server(root.file("site"), root.file("server.log"));
    ASSERT_NE(server.port(), 0);
    const Brenn::NetSettings settings = settingsFor(server.hostAndPort());
    const std::string small = root.file("small");
    fs::create_directories(small);
    TestSupport::ChildResult child = TestSupport::runInChild(
        [&] {
            // Mounts are made private before the tmpfs goes in, so that it does not spread to the
            // rest of the machine. These steps need rights that a test run may not have.
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
                std::printf("no small file system here: %s\n", std::strerror(errno));
                // 77 is the agreed code for "cannot be tried here", which the parent turns into a
                // skipped test and not a failure.
                std::exit(77);
            }
            const std::string smallKit = small + "/kit";
            // Written after the mount, so the kit lies on the small file system. Made earlier, it
            // would be hidden beneath it.
            root.write("small/kit/profiles/version.dat", "5\n");
            const auto before = NetTest::snapshot(smallKit);
            RecordingInterface messages;
            RunningExecutor commands;
            Brenn::UpdateManager manager(smallKit.c_str(), settings, &commands);
            // The probe reports 1 GiB free, so the check before unpacking lets the update through
            // and the write itself has to meet the full disk.
            manager.setFreeSpaceProbe([](const std::string&, int64_t& bytes, int&) {
                bytes = int64_t(1) << 30;
                return true;
            });
            manager.setInterface(&messages);
            manager.profileUpdateIsAvailable(false);
            bool kept = NetTest::snapshot(smallKit) == before;
            bool cleaned = NetTest::stagingFolders(smallKit).empty();
            // Messages and snapshots live in the child's memory, so the result goes back as text
            // and an exit code. The line feed in front separates it from whatever the manager
            // printed last.
            std::printf("\nmessage: %s\nkept: %d cleaned: %d\n",
                        messages.messages.size() == 2 ? messages.messages[1].c_str() : "?",
                        kept,
                        cleaned);
            std::exit(kept && cleaned ? 0 : 1);
        },
        20);
    if (child.exitCode == 77)
        GTEST_SKIP() << child.output;
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // Running out of room is told as "could not be installed" and not as a refusal. The text names
    // the file by its path in the staging folder, whose name has a varying end, so it is looked
    // for in two parts.
    EXPECT_NE(child.output.find("message: The profile update could not be installed and nothing "
                                "was installed: " +
                                small + "/kit/.profile-update-"),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("/profiles/big could not be written (No space left on device)."),
              std::string::npos)
        << child.output;
}

TEST_F(UpdateTest, AStagingFolderLeftByAStoppedProgramIsRemovedByTheNextUpdate) {
    // Stands for what a program stopped in mid-update leaves. Its version.dat says 7, so a mix-up
    // with the stale folder would show in the last check, which wants 5.
    root.write("kit/.profile-update-stale/profiles/version.dat", "7\n");
    Outcome outcome = updateWith(makeArchive({{"bin/unzip", "#!/bin/sh\n"}}));
    ASSERT_EQ(outcome.messages.size(), 2u) << outcome.output;
    EXPECT_EQ(outcome.messages[1],
              refusal("the entry 'bin/unzip' lies outside the folder profiles/"));
    // The update that follows is refused, and still the old folder is gone: the cleaning up does
    // not depend on an update that succeeds.
    EXPECT_TRUE(NetTest::stagingFolders(kit).empty());
    EXPECT_EQ(TestSupport::readFile(kit + "/profiles/version.dat"), "5\n");
}

TEST_F(UpdateTest, DownloadFailuresEndTheUpdateWithAMessage) {
    const std::string archive = makeArchive({{"profiles/version.dat", "6\n"}});
    struct Case {
        const char* name;
        std::string answer;
        std::string package; // empty: the server has no such page
        bool withUnzip;
        bool archiveIsFolder;
        int32_t result;
        std::string message;
        size_t commands;
    };
    // "0" in place of an archive is the service's way to say it has none. The last number counts
    // the commands of one update. It is 0 where the bytes are turned down before they are saved or
    // cannot be saved, and 1 for the damaged entry, which is found after update.zip was written,
    // so that an rm has to follow.
    const Case cases[] = {
        {"no package",
         "1",
         "0",
         true,
         false,
         Brenn::kProfileNoPackage,
         "The server had no profile update to send. Please try again later.",
         0},
        {"package missing", "1", "", true, false, Brenn::kProfileUpdateFailed, kUpdateFailed, 0},
        {"not a zip",
         "1",
         "PK but not really an archive",
         true,
         false,
         Brenn::kProfileUpdateFailed,
         "because it is not a zip archive.",
         0},
        {"archive cannot be written",
         "1",
         archive,
         true,
         true,
         Brenn::kProfileUpdateFailed,
         "The profile update could not be saved to " + kit + "/update.zip (Is a directory)",
         0},
        // The kit's unzip is not needed: the archive is unpacked in this process.
        {"no unzip in the kit, a damaged entry",
         "1",
         NetTest::damaged(archive),
         false,
         false,
         Brenn::kProfileUpdateFailed,
         "refused and nothing was installed, because the entry 'profiles/version.dat' is "
         "damaged (CRC error)",
         1},
    };
    for (const Case& c : cases) {
        // The site is emptied first, or the case without a package would be served the one from
        // the case before.
        fs::remove_all(root.file("site"));
        root.write("site/currentProfile/index.php", c.answer);
        if (!c.package.empty())
            root.write("site/update/index.php", c.package);
        fs::remove_all(kit + "/update.zip");
        // A folder with something in it, standing where the archive should be written, makes the
        // save fail with "Is a directory" even when the test runs as root.
        if (c.archiveIsFolder)
            fs::create_directories(kit + "/update.zip/inside");
        // The kit is not restored between cases, so the case that takes unzip away has to stay the
        // last one.
        if (!c.withUnzip)
            fs::remove(kit + "/bin/unzip");
        PythonHttpServer server(root.file("site"), root.file("server.log"));
        ASSERT_NE(server.port(), 0);
        RecordingInterface messages;
        RunningExecutor commands;
        int32_t result = -1;
        captureStdout([&] {
            Brenn::UpdateManager manager(kit.c_str(), settingsFor(server.hostAndPort()), &commands);
            manager.setInterface(&messages);
            manager.profileUpdateIsAvailable(false);
            // The update is run a second time, directly, to get its result code. The count of two
            // messages below shows that this call shows none itself.
            result = manager.doProfileUpdate();
        });
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_EQ(messages.messages.size(), 2u) << c.name;
        EXPECT_EQ(messages.messages[0], kUpdateReady) << c.name;
        EXPECT_NE(messages.messages[1].find(c.message), std::string::npos)
            << c.name << ": " << messages.messages[1];
        // Twice the table's number, as the update ran twice: the damaged archive gives two rm
        // commands.
        EXPECT_EQ(commands.commands.size(), 2 * c.commands) << c.name;
        if (c.result == Brenn::kProfileUpdateFailed) {
            // Why it failed is in the output box, not on standard output only.
            EXPECT_FALSE(commands.printed.empty()) << c.name;
        }
        EXPECT_EQ(TestSupport::readFile(kit + "/profiles/version.dat"), "5\n") << c.name;
        // In the case with the folder, update.zip is the test's own and is expected to be still
        // there.
        if (!c.archiveIsFolder) {
            EXPECT_FALSE(exists(kit + "/update.zip")) << c.name;
        }
    }
}

TEST(ReleaseBox, OneBoxPerAnswer) {
    using Kind = Brenn::ReleaseBox::Kind;
    struct Case {
        int32_t received, server, installed;
        bool silent;
        Kind kind;
        const char* title;
    };
    // A received value of 0 gives the warning, unless silent. Otherwise the revisions are
    // compared, and the comparison goes before the error: 0 from the server against -1 installed
    // is newer, and 0 against 0 is equal, though both replies failed. Just a server value of 0
    // below the installed 5 reads as a network error, and a lower one that is not 0, such as 3, as
    // a future version.
    const Case cases[] = {
        {0, 0, 5, false, Kind::Warning, "The check for updates could not be performed"},
        {0, 0, 5, true, Kind::None, ""},
        {1, 7, 5, true, Kind::Information, "New update available"},
        {1, 5, 5, false, Kind::Information, "There are no new updates"},
        {1, 5, 5, true, Kind::None, ""},
        {1, 0, 5, true, Kind::Information, "Network error"},
        {-2, 0, 5, true, Kind::Information, "Network error"},
        {-2, 0, -1, true, Kind::Information, "New update available"},
        {-1, 0, 0, false, Kind::Information, "There are no new updates"},
        {1, 3, 5, true, Kind::Information, "Dude!"},
    };
    for (const Case& c : cases) {
        Brenn::ReleaseBox box =
            Brenn::releaseBoxFor(c.received, c.server, c.installed, c.silent, "http://dl.test/");
        EXPECT_EQ(box.kind, c.kind) << c.received << " " << c.server << " " << c.installed;
        EXPECT_STREQ(box.title.c_str(), c.title)
            << c.received << " " << c.server << " " << c.installed;
    }
    // The address is put into the text of the box for a newer release. The other text does without
    // it, so an empty one will do there.
    EXPECT_STREQ(Brenn::releaseBoxFor(1, 7, 5, false, "http://dl.test/").text.c_str(),
                 "A new version of Velora is available for download at http://dl.test/");
    EXPECT_STREQ(Brenn::releaseBoxFor(1, 3, 5, false, "").text.c_str(),
                 "You're running a future version of Velora, potentially doing serious damage to "
                 "the spacetime continuum!");
}

TEST_F(UpdateTest, ReleaseCheckAgainstTheServer) {
    // The python server answers a request for a folder with its index.html, so the file stands for
    // the page latest/.
    root.write("site/latest/index.html", "7");
    PythonHttpServer server(root.file("site"), root.file("server.log"));
    ASSERT_NE(server.port(), 0);
    Brenn::ReleaseBox box;
    VLUtil::String reply;
    std::string output = captureStdout([&] {
        Brenn::UpdateManager manager(kit.c_str(), settingsFor(server.hostAndPort()), &executor);
        // 1 is the length of the reply "7", and the release check then asks the server once more
        // by itself. The kit's release is 5, so 7 is newer.
        EXPECT_EQ(Brenn::getLatestVersion(manager.settings(), reply), 1);
        box = Brenn::releaseCheck(manager, true);
    });
    EXPECT_STREQ(reply.c_str(), "7");
    EXPECT_STREQ(box.title.c_str(), "New update available");
    EXPECT_STREQ(
        box.text.c_str(),
        "A new version of Velora is available for download at http://downloads.test/velora/");
    EXPECT_NE(output.find("packageRevision according to UpdateManager: 5\n"), std::string::npos);

    const std::string down = "127.0.0.1:" + std::to_string(NetTest::closedPort());
    output = captureStdout([&] {
        Brenn::UpdateManager manager(kit.c_str(), settingsFor(down), &executor);
        // -2 is the result when no connection can be made. The release check then goes on with a
        // server version of 0, and 0 below 5 gives the network error.
        EXPECT_EQ(Brenn::getLatestVersion(manager.settings(), reply), -2);
        box = Brenn::releaseCheck(manager, true);
    });
    EXPECT_STREQ(box.title.c_str(), "Network error");
    EXPECT_NE(output.find("serverVersion: 0\n"), std::string::npos) << output;

    // Without a readable release number the same failure announces an update.
    fs::remove(kit + "/bin/version.dat");
    // The missing file reads as -1, and the failed request still counts as server version 0. As 0
    // is greater than -1, the box announces an update.
    output = captureStdout([&] {
        Brenn::UpdateManager manager(kit.c_str(), settingsFor(down), &executor);
        box = Brenn::releaseCheck(manager, true);
    });
    EXPECT_STREQ(box.title.c_str(), "New update available");
    EXPECT_NE(output.find("packageRevision according to UpdateManager: -1\n"), std::string::npos)
        << output;
}

// The kit this repository ships, as it is: its release is the one the about box names
// ("Beta 3"), so a silent start-up check announces only a newer release, and a failed one says
// so instead of announcing an update.
TEST_F(UpdateTest, ReleaseCheckOnTheBundledKit) {
    const char* source = std::getenv("VL_SOURCE_DIR");
    // Must be set by whoever starts the tests. It is an ASSERT because building a std::string from
    // a null pointer on the next line would be undefined.
    ASSERT_NE(source, nullptr);
    const std::string bundled = std::string(source) + "/kit";
    PythonHttpServer server(root.file("site"), root.file("server.log"));
    ASSERT_NE(server.port(), 0);
    struct Case {
        const char* latest;
        const char* title; // "" for no box
    };
    // Built around release 3 in the kit's version file: the same gives no box as the check is
    // silent, 4 is newer and 2 is older. A new release number in the kit means new numbers here
    // and in the output expected below.
    const Case cases[] = {
        {"3", ""},
        {"4", "New update available"},
        {"2", "Dude!"},
    };
    for (const Case& c : cases) {
        root.write("site/latest/index.html", c.latest);
        Brenn::ReleaseBox box;
        std::string output = captureStdout([&] {
            Brenn::UpdateManager manager(
                bundled.c_str(), settingsFor(server.hostAndPort()), &executor);
            // The bundled folder is the real one in the source tree. A release check reads from
            // it, while an update run on it would change the repository's files.
            box = Brenn::releaseCheck(manager, true);
        });
        EXPECT_STREQ(box.title.c_str(), c.title) << "latest " << c.latest;
        EXPECT_NE(output.find("packageRevision according to UpdateManager: 3\n"), std::string::npos)
            << output;
    }

    const std::string down = "127.0.0.1:" + std::to_string(NetTest::closedPort());
    Brenn::ReleaseBox box;
    captureStdout([&] {
        Brenn::UpdateManager manager(bundled.c_str(), settingsFor(down), &executor);
        box = Brenn::releaseCheck(manager, true);
    });
    EXPECT_STREQ(box.title.c_str(), "Network error");
}

TEST(NetSettings, EnvironmentOverridesTheDefaults) {
    // Taken before the variables are set, to have something to compare with afterwards.
    Brenn::NetSettings defaults = Brenn::NetSettings::defaults();
    EXPECT_STREQ(defaults.serviceHost.c_str(), "service.velora.example");
    EXPECT_EQ(defaults.timeoutSeconds, 30);
    setenv("VELORA_SERVICE_HOST", "127.0.0.1:8000", 1);
    setenv("VELORA_NET_TIMEOUT", "7", 1);
    // Set but empty counts as not set: the web site below has to equal the default.
    setenv("VELORA_WEB_SITE", "", 1);
    Brenn::NetSettings set = Brenn::NetSettings::fromEnvironment();
    EXPECT_STREQ(set.serviceHost.c_str(), "127.0.0.1:8000");
    EXPECT_EQ(set.timeoutSeconds, 7);
    EXPECT_STREQ(set.webSite.c_str(), defaults.webSite.c_str());
    // A timeout of 0 is not taken over, and the 30 seconds of the default apply.
    setenv("VELORA_NET_TIMEOUT", "0", 1);
    EXPECT_EQ(Brenn::NetSettings::fromEnvironment().timeoutSeconds, 30);

    EXPECT_EQ(defaults.updateSizeLimit, int64_t(1) << 30);
    // A limit has to be a whole positive number that fits 64 bits. 5000000000 is past 32 bits and
    // is kept. Zero, a negative number, digits followed by text and a number that overflows fall
    // back to the default of 1073741824.
    const std::pair<const char*, int64_t> limits[] = {
        {"5000000000", 5000000000},
        {"1", 1},
        {"0", int64_t(1) << 30},
        {"-5", int64_t(1) << 30},
        {"12 MB", int64_t(1) << 30},
        {"99999999999999999999", int64_t(1) << 30},
    };
    for (const auto& [text, limit] : limits) {
        setenv("VELORA_UPDATE_MAX_BYTES", text, 1);
        EXPECT_EQ(Brenn::NetSettings::fromEnvironment().updateSizeLimit, limit) << text;
    }
    // The environment belongs to the whole process, so the variables are cleared again for tests
    // that run after this one.
    unsetenv("VELORA_SERVICE_HOST");
    unsetenv("VELORA_NET_TIMEOUT");
    unsetenv("VELORA_WEB_SITE");
    unsetenv("VELORA_UPDATE_MAX_BYTES");
}

} // namespace

// Shapes of archive that pass every check of names yet push the machine: each update ends
// installed exactly as sent, or refused or failed with the kit as it was, and never leaves its
// staging folder behind.
class HostileUpdateTest : public UpdateTest {
protected:
    // `count` empty files below profiles/many/, archived by Info-ZIP zip as a folder.
    std::string archiveOfEmptyFiles(int count) {
        const std::string source = root.file("manysource");
        fs::create_directories(source + "/profiles/many");
        for (int i = 0; i < count; ++i)
            std::fclose(std::fopen((source + "/profiles/many/" + std::to_string(i)).c_str(), "w"));
        const std::string archive = root.file("many.zip");
        fs::remove(archive);
        std::string output;
        // zip runs in the source folder to get names that start with "profiles/". With -r it also
        // adds an entry for each of the two folders, so the archive holds two entries more than
        // `count`.
        EXPECT_EQ(NetTest::runProgram({"zip", "-q", "-r", archive, "profiles"}, output, source), 0)
            << output;
        fs::remove_all(source);
        return TestSupport::readFile(archive);
    }

    // Holds after an installed update as well as after a refused one, so the tests call it on both
    // paths.
    void expectNothingLeft() {
        EXPECT_TRUE(NetTest::stagingFolders(kit).empty());
        EXPECT_FALSE(exists(kit + "/update.zip"));
    }
};

// More than 65,535 entries make zip write a 64-bit archive, which is refused unread.
TEST_F(HostileUpdateTest, ManyEmptyFilesInstallUpToWhatA32BitArchiveHolds) {
    // 20000 files and two folders stay well below 65,535 entries, so the archive is of the
    // ordinary kind.
    Outcome many = updateWith(archiveOfEmptyFiles(20000));
    ASSERT_EQ(many.messages.size(), 2u) << many.output;
    EXPECT_EQ(many.messages[1], kInstalled);
    EXPECT_EQ(std::distance(fs::directory_iterator(kit + "/profiles/many"), {}), 20000);
    expectNothingLeft();

    // The 20000 installed files are part of this snapshot, so the refused archive, which holds the
    // same names, must leave each of them untouched.
    const auto before = NetTest::snapshot(kit);
    Outcome tooMany = updateWith(archiveOfEmptyFiles(100000));
    ASSERT_EQ(tooMany.messages.size(), 2u) << tooMany.output;
    EXPECT_EQ(tooMany.messages[1], refusal("64-bit zip archives are not accepted"));
    EXPECT_EQ(NetTest::snapshot(kit), before);
    expectNothingLeft();
}

TEST_F(HostileUpdateTest, DeepLongAndOddNames) {
    // "profiles" counts as the first piece and the loop adds 31, which makes 32 with the file's
    // own name as the last. One more "/d" gives the 33 that are refused.
    std::string deepest = "profiles";
    for (int i = 1; i < 32; ++i)
        deepest += "/d";
    std::string deep = "profiles";
    for (int i = 0; i < 1000; ++i)
        deep += "/d";
    // 25 pieces of 200 characters come to more than 5000 in all, past Linux's limit of 4096 for a
    // path. Each piece is below the 255 allowed for a name and the depth is 27, so neither of the
    // other limits gets in first.
    std::string longPath = "profiles/";
    for (int i = 0; i < 25; ++i)
        longPath += std::string(200, 'a') + "/";
    // 300 characters is more than the 255 that common Linux file systems allow for a single name,
    // while the path as a whole is short.
    const std::string longPiece = "profiles/" + std::string(300, 'a');
    root.write("kit/profiles/mine/own.txt", "the user's\n");
    struct Case {
        const char* name;
        std::string archive;
        std::string entry; // installed, `bytes` long
        uintmax_t bytes;
        std::string problem; // or refused or failed with this message
    };
    // Entries that go in are checked by their size: "lf\n" is 3 bytes and "latin\n" is 6. The two
    // names that are too long are not refused beforehand but fail when the system is asked to make
    // them, so just the end of that message is given.
    const Case cases[] = {
        {"32 deep", makeSizedArchive({deepest + "=zeros:5"}), deepest, 5, ""},
        {"33 deep",
         makeSizedArchive({deepest + "/d=zeros:5"}),
         "",
         0,
         refusal("the entry '" + deepest + "/d' lies more than 32 folders deep")},
        // Each folder is an entry of its own in the walk and the move, named by its whole path.
        {"a thousand folders deep",
         makeSizedArchive({deep + "/leaf=zeros:5"}),
         "",
         0,
         refusal("the entry '" + deep + "/leaf' lies more than 32 folders deep")},
        {"a line feed in a name",
         makeArchive({{"profiles/line\nfeed.txt", "lf\n"}}),
         "profiles/line\nfeed.txt",
         3,
         ""},
        {"a name that is not UTF-8",
         makeArchive({{"profiles/caf\xe9\xff.txt", "latin\n"}}),
         "profiles/caf\xe9\xff.txt",
         6,
         ""},
        {"a file where the kit has a folder",
         makeArchive({{"profiles/mine", "x\n"}}),
         "",
         0,
         refusal("the kit's profiles/mine is a folder where the update brings a file")},
        {"a piece longer than a name may be",
         makeSizedArchive({longPiece + "=zeros:1"}),
         "",
         0,
         "(File name too long)."},
        {"a name longer than a path may be",
         makeSizedArchive({longPath + "x=zeros:1"}),
         "",
         0,
         "(File name too long)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since the cases that install add files to the kit.
        const auto before = NetTest::snapshot(kit);
        Outcome outcome = updateWith(c.archive);
        ASSERT_EQ(outcome.messages.size(), 2u) << outcome.output;
        expectNothingLeft();
        EXPECT_EQ(TestSupport::readFile(kit + "/profiles/mine/own.txt"), "the user's\n");
        if (!c.entry.empty()) {
            EXPECT_EQ(outcome.messages[1], kInstalled);
            EXPECT_EQ(fs::file_size(kit + "/" + c.entry), c.bytes);
            continue;
        }
        EXPECT_TRUE(endsWith(outcome.messages[1], c.problem)) << outcome.messages[1];
        EXPECT_EQ(NetTest::snapshot(kit), before);
    }
}

// Nearly 2,000 folders fit in a path; a removal holding one descriptor per level runs out at the
// usual limit of 1,024 open files, and a staging folder it cannot remove stays for good.
TEST_F(HostileUpdateTest, DeepStagingFoldersAreRemovedWithinTheUsualDescriptorLimit) {
    std::string deep = "profiles";
    // 1900 pieces of two characters and "profiles" make 3808 characters, which leaves room for the
    // temporary folder's path below the limit of 4096.
    for (int i = 0; i < 1900; ++i)
        deep += "/d";
    std::string abandoned = kit + "/.profile-update-stopped";
    for (int i = 0; i < 1900; ++i) {
        // Made one level at a time with plain mkdir, and extended after each step. The 1900
        // folders nested in each other are more than the 1,024 descriptors allowed below.
        ASSERT_EQ(mkdir(abandoned.c_str(), 0777), 0) << std::strerror(errno);
        abandoned += "/d";
    }
    const std::string archive = makeSizedArchive({deep + "/leaf=zeros:5"});
    // The lower limit would otherwise stay in force for the tests that follow, and a removal that
    // hangs is ended after 60 seconds.
    TestSupport::ChildResult child = TestSupport::runInChild(
        [&] {
            struct rlimit limit {};
            getrlimit(RLIMIT_NOFILE, &limit);
            // Lowers the soft limit and keeps the hard one as it was. It has to be in force before
            // the update starts, since the abandoned folder is removed in the course of it.
            const struct rlimit usual = {1024, limit.rlim_max};
            setrlimit(RLIMIT_NOFILE, &usual);
            Outcome outcome = updateWith(archive);
            std::printf("\nmessage: %s\nstaging folders: %zu\n",
                        outcome.messages.size() == 2 ? outcome.messages[1].c_str() : "?",
                        NetTest::stagingFolders(kit).size());
            // Leaves with 0 whatever the update did; the verdict is in the printed text, which the
            // parent compares.
            std::exit(0);
        },
        60);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // Both halves matter: the new archive is refused for its depth, and the abandoned folder from
    // before is gone although the update was refused.
    EXPECT_NE(
        child.output.find(
            "message: " + refusal("the entry '" + deep + "/leaf' lies more than 32 folders deep") +
            "\nstaging folders: 0\n"),
        std::string::npos)
        << child.output;
}
