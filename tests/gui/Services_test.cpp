// The window's web service commands: the release check's boxes against a scripted server, the
// start-up checks, and the feedback and invitation posts as python3's HTTP server receives them.
// The update checks' worker has tests of its own (UpdateChecks_test.cpp).
#include "FeedbackDialog.h"
#include "FormPost.h"
#include "GuiTestSupport.h"
#include "InviteDialog.h"
#include "PhoneChoice.h"
#include "ServiceTestSupport.h"

#include "ChildProcess.h"
#include "LocalServers.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using GuiTest::child;
using GuiTest::GuiKit;
using GuiTest::ScopedEnv;

std::unique_ptr<Buildtool> quietWindow(GuiKit& kit, const std::string& project = "") {
    return kit.quietWindow(project);
}

// Matches the name with its exact case and returns the first such line's value: for "Host" the
// value starts at offset 6. A missing header gives "(none)", which then shows up in the failure
// message.
std::string header(const GuiTest::Request& request, const std::string& name) {
    for (const std::string& line : request.headers)
        if (line.rfind(name + ": ", 0) == 0)
            return line.substr(name.size() + 2);
    return "(none)";
}

// ---- The release check ------------------------------------------------------------------------

constexpr char kRefused[] = "";

// One row of the release table: what the server answers, whether the check is silent, and the box
// expected from it.
struct ReleaseCase {
    const char* row;
    std::string reply; // kRefused: nothing listens
    bool silent;
    const char* kind; // "" for no box
    const char* title;
    const char* text;
};

// Computes the length from the body, so reply("7") announces 1 byte. The "no length" row spells
// out its own answer, because a missing Content-Length is just what it tries.
std::string reply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char kFailedTitle[] = "The check for updates could not be performed";
const char kFailedText[] = "Something went wrong with checking for updates. Check network cables, "
                           "firewalls and that sort of stuff.";
const char kNewText[] = "A new version of Velora is available for download at http://dl.test/get/";
const char kFutureText[] = "You're running a future version of Velora, potentially doing serious "
                           "damage to the spacetime continuum!";

// The installed release is 5 in every case.
const ReleaseCase kReleaseCases[] = {
    {"nothing received", reply(""), false, "warning", kFailedTitle, kFailedText},
    {"nothing received, silent", reply(""), true, "", "", ""},
    {"newer", reply("7"), false, "information", "New update available", kNewText},
    {"newer, silent", reply("7"), true, "information", "New update available", kNewText},
    {"same",
     reply("5"),
     false,
     "information",
     "There are no new updates",
     "You are running the latest version of Velora."},
    {"same, silent", reply("5"), true, "", "", ""},
    {"zero",
     reply("0"),
     false,
     "information",
     "Network error",
     "Could not connect to server to check for updates"},
    {"zero, silent",
     reply("0"),
     true,
     "information",
     "Network error",
     "Could not connect to server to check for updates"},
    {"no length",
     "HTTP/1.0 200 OK\r\n\r\n7",
     true,
     "information",
     "Network error",
     "Could not connect to server to check for updates"},
    {"refused",
     kRefused,
     false,
     "information",
     "Network error",
     "Could not connect to server to check for updates"},
    {"refused, silent",
     kRefused,
     true,
     "information",
     "Network error",
     "Could not connect to server to check for updates"},
    {"older", reply("3"), false, "information", "Dude!", kFutureText},
    {"older, silent", reply("3"), true, "information", "Dude!", kFutureText},
};

// Every row gets a kit, a server and a window of its own, so boxes and requests of one row cannot
// be counted in another.
TEST(ReleaseCheck, EachAnswerShowsItsBoxSilentOrNot) {
    ScopedEnv page("VELORA_DOWNLOAD_PAGE", "http://dl.test/get/");
    for (const ReleaseCase& c : kReleaseCases) {
        SCOPED_TRACE(c.row);
        GuiKit kit;
        // Written before the window is made: the installed release that all the answers are
        // compared with.
        kit.dir().write("kit/bin/version.dat", "5\n");
        std::unique_ptr<NetTest::ScriptedServer> server;
        // Starts with a port on which nothing listens, which is what the refused rows need; the
        // other rows replace it with their scripted server.
        std::string host = "127.0.0.1:" + std::to_string(NetTest::closedPort());
        if (c.reply != kRefused) {
            server = std::make_unique<NetTest::ScriptedServer>(c.reply);
            host = server->hostAndPort();
        }
        // Set before the window exists and kept until the end of the row, so the check finds this
        // host whenever it looks.
        ScopedEnv service("VELORA_SERVICE_HOST", host.c_str());
        auto window = quietWindow(kit);
        std::string printed = TestSupport::captureStdout([&] {
            // The silent check is called directly, while the other one goes through the menu
            // action, the way a user starts it.
            if (c.silent)
                window->updateCheck(true);
            else
                child<QAction>(*window, "actionCheck_for_updates")->trigger();
            EXPECT_TRUE(GuiTest::waitForUpdateChecks(*window));
        });
        if (server) {
            // rfind with position 0 matches only at the start, so this asks for the request to
            // begin with that line.
            EXPECT_EQ(server->request().rfind("GET /latest/ HTTP/1.0\n", 0), 0u)
                << server->request();
        }
        if (std::string(c.kind).empty()) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // there is a box, so shown[0] is not read from an empty list.
            EXPECT_TRUE(kit.boxes.shown.empty()) << kit.boxes.shown[0].title.toStdString();
            continue;
        }
        ASSERT_EQ(kit.boxes.shown.size(), 1u);
        EXPECT_EQ(kit.boxes.shown[0].kind, c.kind);
        EXPECT_EQ(kit.boxes.shown[0].title, c.title);
        EXPECT_EQ(kit.boxes.shown[0].text, c.text);
        EXPECT_EQ(kit.boxes.shown[0].parent, window.get());
        // The version line is expected only where the box is "Dude!" or "Network error": the
        // answers "3" and "0" and the failed connections print it, while "7", "5" and an empty
        // answer do not.
        bool older = std::string(c.title) == "Dude!" || std::string(c.title) == "Network error";
        EXPECT_EQ(printed.find("serverVersion: ") != std::string::npos, older) << printed;
    }
}

// Covers the checks the window starts by itself when autoUpdates is true in the configuration.
// Both are silent, and the server's log tells which one came first.
TEST(ReleaseCheck, StartUpWithAutomaticUpdatesAsksForProfilesThenReleaseSilently) {
    GuiKit kit;
    kit.dir().write("kit/bin/config.xml",
                    "<Config version=\"1\">\n\t<Property name=\"autoUpdates\" value=\"true\"/>\n"
                    "</Config>");
    kit.dir().write("kit/bin/version.dat", "5\n");
    // The two answers are chosen to differ in effect: "0" for the profiles raises no box, while
    // release "7" is newer than the installed 5 and does.
    kit.dir().write("site/currentProfile/index.php", "0");
    kit.dir().write("site/latest/index.html", "7");
    NetTest::PythonHttpServer server(kit.dir().file("site"), kit.dir().file("server.log"));
    ASSERT_NE(server.port(), 0);
    // The host has to be in place before the window is made, because making it is what starts the
    // checks.
    ScopedEnv service("VELORA_SERVICE_HOST", server.hostAndPort().c_str());
    ScopedEnv page("VELORA_DOWNLOAD_PAGE", "http://dl.test/get/");
    auto window = quietWindow(kit);
    // The answers come once the window runs its event loop, as boxes over it.
    EXPECT_TRUE(kit.boxes.shown.empty());
    // The captured text is not looked at; capturing merely keeps what the checks print out of the
    // test's own output.
    TestSupport::captureStdout([&] { EXPECT_TRUE(GuiTest::waitForUpdateChecks(*window)); });
    // Nothing newer in profiles is no news when silent; a newer release is news even then.
    ASSERT_EQ(kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.boxes.shown[0].title, "New update available");
    EXPECT_EQ(kit.boxes.shown[0].text, kNewText);
    EXPECT_EQ(kit.boxes.shown[0].parent, window.get());
    std::string log = TestSupport::readFile(kit.dir().file("server.log"));
    // The opening quote belongs to the log's format and ties the match to the start of a request
    // line.
    size_t profiles = log.find("\"GET /currentProfile/index.php?version=");
    size_t latest = log.find("\"GET /latest/ HTTP/1.0\"");
    ASSERT_NE(profiles, std::string::npos) << log;
    ASSERT_NE(latest, std::string::npos) << log;
    // The log grows in the order of the requests, so the smaller offset is the earlier one.
    EXPECT_LT(profiles, latest);
}

// ---- Form bodies ------------------------------------------------------------------------------

TEST(FormPost, TextIsPercentEncodedUtf8AndAddressesKeepOnlyTheirAt) {
    // The two encodings differ only in the at sign, which stays as it is in an address and becomes
    // %40 in text. A plus is encoded in both, since a bare one in a form body would be read as a
    // space.
    struct Case {
        QString text;
        const char* asText;
        const char* asAddress;
    } cases[] = {
        {"a b", "a%20b", "a%20b"},
        {"one\ntwo", "one%0Atwo", "one%0Atwo"},
        {"5 & 6", "5%20%26%206", "5%20%26%206"},
        {"x=1+2", "x%3D1%2B2", "x%3D1%2B2"},
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {QString::fromUtf8("caf\u00e9 \u20ac"), "caf%C3%A9%20%E2%82%AC", "caf%C3%A9%20%E2%82%AC"},
        {"friend+velora@example.org",
         "friend%2Bvelora%40example.org",
         "friend%2Bvelora@example.org"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gui::formText(c.text).toStdString(), c.asText) << c.text.toStdString();
        EXPECT_EQ(Gui::formAddress(c.text).toStdString(), c.asAddress) << c.text.toStdString();
    }
    // The id sent is the index in the list plus one: 0 becomes 1 and 3 becomes 4. The sender is
    // sent as an empty field, not left out.
    EXPECT_EQ(Gui::feedbackBody(0, "", "x y").toStdString(), "id=1&sender=&message=x%20y");
    EXPECT_EQ(Gui::feedbackBody(3, "", "").toStdString(), "id=4&sender=&message=");
    // The ampersand in the message has to become %26, or the receiver would take "bye" for a field
    // of its own.
    EXPECT_EQ(Gui::inviteBody("", "a@b.c", "Hi&bye").toStdString(),
              "sender=&invitee=a@b.c&message=Hi%26bye");
}

// ---- Posts as the server receives them --------------------------------------------------------

struct PostFixture {
    GuiKit kit;
    TestSupport::TempDir received;
    // Takes its folder from `received`, so it has to be declared after it. Destruction runs the
    // other way round: the window goes first, then the variable is restored, then the server
    // stops, and its folder goes after that.
    GuiTest::PostRecorder server{received.path()};
    std::unique_ptr<ScopedEnv> service;
    std::unique_ptr<Buildtool> window;
    // Counts from the first post of the fixture and is never set back.
    int finished = 0;
    bool counting = false;

    // An empty host means the fixture's own recorder; any other host sends the window's posts
    // there, and the recorder then receives nothing. The variable is set before the window is
    // made.
    explicit PostFixture(const std::string& host = "") {
        service = std::make_unique<ScopedEnv>("VELORA_SERVICE_HOST",
                                              (host.empty() ? server.hostAndPort() : host).c_str());
        window = quietWindow(kit);
    }

    // The window makes its sender at the first post: called after it, before the event loop
    // runs (nothing has finished yet), this counts the posts that finish.
    void countPosts() {
        // A second connection would count each post twice.
        if (counting)
            return;
        auto* http = window->findChild<QNetworkAccessManager*>();
        // On failure this returns before `counting` is set, and the wait in post() then runs into
        // its time limit.
        ASSERT_NE(http, nullptr);
        QObject::connect(http, &QNetworkAccessManager::finished, [this] { ++finished; });
        counting = true;
    }

    // Triggers the action, then runs the event loop until the post has finished (and a little
    // longer, so a second box or request would show); what was printed.
    std::string post(const char* action) {
        return TestSupport::captureStdout([&] {
            child<QAction>(*window, action)->trigger();
            // Has to stand between the trigger, which makes the sender, and the event loop, which
            // delivers the finished signal; connected any later, it could miss the signal.
            countPosts();
            EXPECT_TRUE(GuiTest::spinUntil([&] { return finished > 0; }));
            GuiTest::spinFor(100);
        });
    }
};

// Plays the user: checks the dialog, fills it in and accepts it. `kind` is the index in the list,
// so 3 picks "Bug" and is sent as id=4.
int answerFeedback(QDialog& dialog, int kind, const QString& text) {
    EXPECT_EQ(dialog.objectName(), "FeedbackDialog");
    EXPECT_EQ(dialog.windowTitle(), "Send feedback");
    EXPECT_EQ(dialog.size(), QSize(400, 327));
    child<QComboBox>(dialog, "comboId")->setCurrentIndex(kind);
    child<QTextEdit>(dialog, "lineMessage")->setPlainText(text);
    return QDialog::Accepted;
}

TEST(FeedbackPost, ArrivesAsAFormPostWithTheTextPercentEncoded) {
    struct Case {
        int kind;
        QString text;
        std::string body;
    } cases[] = {
        {3,
         QString::fromUtf8("It stops when I press 5 & 6\nsecond line: caf\u00e9"),
         "id=4&sender=&message=It%20stops%20when%20I%20press%205%20%26%206%0Asecond%20line%3A%20"
         "caf%C3%A9"},
        {0, "no kind chosen", "id=1&sender=&message=no%20kind%20chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new fixture for each case starts with an empty folder, so the one request found later
        // belongs to this case.
        PostFixture f;
        ASSERT_NE(f.server.port(), 0);
        // Must be set before the action is triggered, since the dialog is answered while the
        // action runs.
        f.kit.dialogs.answer = [&](QDialog& dialog) {
            return answerFeedback(dialog, c.kind, c.text);
        };
        std::string printed = f.post("actionSend_feedback");
        std::vector<std::string> requests = f.server.requests();
        // Fatal on purpose, as requests[0] is read on the next line.
        ASSERT_EQ(requests.size(), 1u);
        GuiTest::Request request = GuiTest::parseRequest(requests[0]);
        EXPECT_EQ(request.requestLine, "POST /bugs/ HTTP/1.1");
        EXPECT_EQ(header(request, "Host"), f.server.hostAndPort());
        // header() returns only the first match, so a second Host line would go unnoticed without
        // this count.
        EXPECT_EQ(
            std::count_if(request.headers.begin(),
                          request.headers.end(),
                          [](const std::string& line) { return line.rfind("Host:", 0) == 0; }),
            1);
        EXPECT_EQ(header(request, "Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(request.body, c.body);
        // The printed body has to be the same as the one received, directly followed by the
        // success line.
        EXPECT_NE(printed.find("Trying to send: " + c.body + "\nFeedback sent!\n"),
                  std::string::npos)
            << printed;
        // The number is 0 for a post that succeeded; the refused connection further down expects
        // 1.
        EXPECT_NE(printed.find("An http request is DONE: 0\n"), std::string::npos) << printed;
        EXPECT_TRUE(f.kit.boxes.shown.empty());
    }
}

TEST(InvitePost, ArrivesWithTheAddressAndTheLetterNamingTheWebSite) {
    // Declared before the fixture, so it is set when the window is made and restored only after
    // the window is gone.
    ScopedEnv site("VELORA_WEB_SITE", "http://web.test/velora/");
    PostFixture f;
    ASSERT_NE(f.server.port(), 0);
    QString letter;
    f.kit.dialogs.answer = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "Dialog");
        EXPECT_EQ(dialog.windowTitle(), "Invite a friend!");
        EXPECT_EQ(dialog.size(), QSize(500, 464));
        // The letter is read here because the dialog is at hand only inside this callback; the
        // checks after the post work on the copy.
        letter = child<QTextEdit>(dialog, "lineMessage")->toPlainText();
        child<QLineEdit>(dialog, "lineEmail")->setText("friend+velora@example.org");
        return QDialog::Accepted;
    };
    std::string printed = f.post("actionInvite");
    EXPECT_TRUE(letter.startsWith("Hi,\n\n")) << letter.toStdString();
    EXPECT_TRUE(letter.endsWith("http://web.test/velora/\n")) << letter.toStdString();
    EXPECT_EQ(letter, InviteDialog::invitationText("http://web.test/velora/"));
    std::vector<std::string> requests = f.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    GuiTest::Request request = GuiTest::parseRequest(requests[0]);
    EXPECT_EQ(request.requestLine, "POST /invites/ HTTP/1.1");
    EXPECT_EQ(header(request, "Content-Type"), "application/x-www-form-urlencoded");
    // The expected message is encoded by Qt directly and not by the function under test. In the
    // address the plus becomes %2B while the at sign stays.
    EXPECT_EQ(request.body,
              "sender=&invitee=friend%2Bvelora@example.org&message=" +
                  QUrl::toPercentEncoding(letter).toStdString());
    // The empty line after "Hi," has to arrive as two bare line feeds, with no carriage returns
    // between them.
    EXPECT_NE(request.body.find("%0A%0A"), std::string::npos);
    EXPECT_NE(printed.find("Invite sent!\n"), std::string::npos);
    // The invitation's body is not printed.
    EXPECT_EQ(printed.find("Trying to send"), std::string::npos);
    EXPECT_TRUE(f.kit.boxes.shown.empty());
}

// A redirection is an answer like any other: the feedback and the friend's address go to the
// service host and nowhere else, whatever host the answer names.
TEST(FormPosts, ARedirectionIsNotFollowed) {
    // A client that follows these would repeat the post with its body for 307 and 308, and often
    // switch to GET for the others, so every status is tried.
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        TestSupport::TempDir elsewhereReceived;
        // Started first, because its port is part of the address that the redirecting server
        // names.
        GuiTest::PostRecorder elsewhere(elsewhereReceived.path());
        ASSERT_NE(elsewhere.port(), 0);
        TestSupport::TempDir received;
        GuiTest::PostRecorder redirecting(
            received.path(), status, "http://" + elsewhere.hostAndPort() + "/collect/");
        ASSERT_NE(redirecting.port(), 0);
        // Points the window at the redirecting server; the recorder inside the fixture plays no
        // part here.
        PostFixture f(redirecting.hostAndPort());
        f.kit.dialogs.answer = [&](QDialog& dialog) {
            return answerFeedback(dialog, 3, "my secret report");
        };
        std::string printed = f.post("actionSend_feedback");
        // Gives a followed request time to arrive elsewhere; without the wait, an empty folder
        // would prove little.
        GuiTest::spinFor(200);
        EXPECT_EQ(redirecting.requests().size(), 1u);
        EXPECT_TRUE(elsewhere.requests().empty()) << "the post followed the redirection";
        // The redirection itself ends the post: it counts as finished once, prints 0 as a success
        // does, and raises no box.
        EXPECT_EQ(f.finished, 1);
        EXPECT_NE(printed.find("An http request is DONE: 0\n"), std::string::npos) << printed;
        EXPECT_TRUE(f.kit.boxes.shown.empty());
    }
}

TEST(FormPosts, CancelSendsAndPrintsNothing) {
    for (const char* action : {"actionSend_feedback", "actionInvite"}) {
        SCOPED_TRACE(action);
        PostFixture f;
        ASSERT_NE(f.server.port(), 0);
        f.kit.dialogs.answer = [](QDialog&) { return QDialog::Rejected; };
        // post() cannot be used here, because it waits for a post to finish and looks for a sender
        // that is made only at the first post.
        std::string printed = TestSupport::captureStdout([&] {
            child<QAction>(*f.window, action)->trigger();
            GuiTest::spinFor(300);
        });
        // Shows that the dialog did come up, so the silence is due to the cancelling and not to an
        // action that did nothing.
        EXPECT_EQ(f.kit.dialogs.shown.size(), 1u);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(f.finished, 0);
        EXPECT_TRUE(f.server.requests().empty());
        EXPECT_TRUE(f.kit.boxes.shown.empty());
    }
}

TEST(FormPosts, ARefusedConnectionShowsTheBoxOfItsKindOnce) {
    struct Case {
        const char* action;
        const char* title;
        const char* text;
    } cases[] = {
        {"actionSend_feedback",
         "Your feedback could not be sent",
         "Something went wrong with sending your feedback. Check network cables, firewalls and "
         "that sort of stuff."},
        {"actionInvite",
         "Your invite could not be sent",
         "Something went wrong with sending your invite. Check network cables, firewalls and "
         "that sort of stuff."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The port has no listener, so the connection is refused at once and the test does not
        // depend on a time limit.
        PostFixture f("127.0.0.1:" + std::to_string(NetTest::closedPort()));
        // Accepts the dialog as it opened. An invitation with an empty address is posted too,
        // which is enough to reach the connection error.
        f.kit.dialogs.answer = [](QDialog&) { return QDialog::Accepted; };
        std::string printed = f.post(c.action);
        // post() runs the event loop for another 100 ms after the failure, so a second box would
        // be counted here.
        ASSERT_EQ(f.kit.boxes.shown.size(), 1u);
        EXPECT_EQ(f.kit.boxes.shown[0].kind, "warning");
        EXPECT_EQ(f.kit.boxes.shown[0].title, c.title);
        EXPECT_EQ(f.kit.boxes.shown[0].text, c.text);
        EXPECT_NE(printed.find("An http request is DONE: 1\n"), std::string::npos) << printed;
    }
}

TEST(FormPosts, AServerThatNeverAnswersEndsThePostAfterTheTimeLimit) {
    // Set before the window is made. The limit has to end the post within the ten seconds that
    // post() waits.
    ScopedEnv limit("VELORA_NET_TIMEOUT", "1");
    // Holds the connection open without an answer, so only the time limit can end the post.
    NetTest::ScriptedServer silent("", NetTest::ScriptedServer::After::Hold);
    PostFixture f(silent.hostAndPort());
    f.kit.dialogs.answer = [](QDialog&) { return QDialog::Accepted; };
    f.post("actionSend_feedback");
    // Rules out a refused connection, which would show the same box.
    EXPECT_TRUE(silent.connected());
    ASSERT_EQ(f.kit.boxes.shown.size(), 1u);
    EXPECT_EQ(f.kit.boxes.shown[0].title, "Your feedback could not be sent");
}

// Both invitations are triggered before the event loop runs, so the first cannot report its
// failure before the second has taken its place.
TEST(FormPosts, OnlyTheLastPostOfAKindIsReported) {
    // The first invitation's identifier is replaced by the second's before either fails.
    PostFixture f("127.0.0.1:" + std::to_string(NetTest::closedPort()));
    f.kit.dialogs.answer = [](QDialog&) { return QDialog::Accepted; };
    TestSupport::captureStdout([&] {
        child<QAction>(*f.window, "actionInvite")->trigger();
        // Connected after the first post, which makes the sender; neither post has finished by
        // then, so both are counted.
        f.countPosts();
        child<QAction>(*f.window, "actionInvite")->trigger();
        EXPECT_TRUE(GuiTest::spinUntil([&] { return f.finished == 2; }));
        GuiTest::spinFor(100);
    });
    // Two posts failed, but only the one whose identifier is still kept raises a box.
    EXPECT_EQ(f.kit.boxes.shown.size(), 1u);
}

} // namespace

namespace {

TEST(ServiceDialogs, KeepTheKitsIconWithTheProjectsFolderCurrent) {
    GuiKit kit;
    // Icons are made when the kit is built and need outside tools, so a kit without them skips the
    // test instead of failing it.
    if (!std::filesystem::exists(kit.kit() + "/bin/gfx/ikon16x16.png"))
        GTEST_SKIP() << "the kit has no icons (rsvg-convert or ImageMagick missing at build time)";
    // Where start-up leaves the process before any dialog is made.
    TestSupport::ScopedCurrentDirectory projects(kit.kit() + "/projects");
    // Made after the current folder has changed: an icon path relative to the folder left behind
    // would no longer lead to a file.
    FeedbackDialog feedback;
    InviteDialog invite("http://web.test/");
    QString why;
    std::unique_ptr<Gui::PhoneSearch> chooser = Gui::newPhoneSearch(&why);
    // Fatal, because chooser->dialog() is used below; `why` carries the reason given for a missing
    // chooser.
    ASSERT_NE(chooser, nullptr) << why.toStdString();
    // The casts give the three different dialog types one common pointer type, which the braced
    // list needs.
    for (QWidget* dialog : {static_cast<QWidget*>(&feedback),
                            static_cast<QWidget*>(&invite),
                            static_cast<QWidget*>(&chooser->dialog())})
        EXPECT_FALSE(dialog->windowIcon().availableSizes().isEmpty())
            << dialog->objectName().toStdString();
}

} // namespace
