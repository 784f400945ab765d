// The window's feedback post against a server on 127.0.0.1 that answers after 200 ms, against
// the same post to a server that answers at once: a post that polled or spun while it waits would
// pay processor time for the whole 200 ms, one that waits in the event loop pays the same as the
// quick one (goal: ratio of processor time per post 1.5x or less). Also how many connections and
// requests one post makes (goal: one of each). The ratio is printed only when the posts to both
// servers did the same work: as many posts, each one request read whole on a connection of its
// own (counted by the server), and the same answer "200 OK" to each (read from the reply);
// otherwise the program exits 1. The servers are threads of this program.
#include "Buildtool.h"
#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr int kAnswerDelayMs = 200;
constexpr int kPosts = 30;
// A post the server holds for 200 ms; one still unanswered after this has failed.
constexpr int kAnswerLimitMs = 30000;
// Both servers see the measured posts and one warm-up post each.
constexpr int kServedPosts = 2 * (kPosts + 1);

// Reads each request whole (header and announced body), waits, answers 200 and closes.
class DelayedServer {
public:
    explicit DelayedServer(int delayMs) : delayMs_(delayMs) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (pipe2(stop_, O_CLOEXEC) == 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~DelayedServer() {
        if (thread_.joinable()) {
            char stop = 1;
            (void)!write(stop_[1], &stop, 1);
            thread_.join();
        }
        close(listener_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    int requests() const { return requests_; }

private:
    void serve() {
        for (;;) {
            pollfd wanted[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(wanted, 2, -1) <= 0 || (wanted[1].revents & POLLIN) != 0)
                return;
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++connections_;
            if (readRequest(client))
                ++requests_;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
            const char answer[] =
                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
            (void)!send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            close(client);
        }
    }
    static bool readRequest(int client) {
        std::string bytes;
        char buffer[4096];
        for (;;) {
            size_t end = bytes.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t at = bytes.find("Content-Length: ");
                size_t body = at == std::string::npos ? 0 : std::stoul(bytes.substr(at + 16));
                if (bytes.size() >= end + 4 + body)
                    return true;
            }
            ssize_t count = recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            bytes.append(buffer, static_cast<size_t>(count));
        }
    }

    int delayMs_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
};

class CountingBoxes : public Gui::MessageBoxes {
public:
    void warning(const QString&, const QString&) override { ++shown; }
    void information(const QString&, const QString&) override { ++shown; }
    bool question(const QString&, const QString&) override { return ++shown, true; }
    void richText(const QString&, const QString&) override { ++shown; }
    int shown = 0;
};

class NoFiles : public Gui::FileDialogs {
public:
    QString getSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString getOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
};

class FillFeedback : public Gui::DialogRunner {
public:
    int exec(QDialog& dialog) override {
        dialog.findChild<QTextEdit*>("lineMessage")
            ->setPlainText("The post & its answer\ntake time");
        return QDialog::Accepted;
    }
};

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double wallMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Cost {
    double wall = 0;
    double cpu = 0;
};

// A window on `server`, its first post (which pays for loading the network code) done.
class PostingWindow {
public:
    PostingWindow(const DelayedServer& server, const Gui::Seams& seams) : server(server) {
        setenv("VELORA_SERVICE_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        window = std::make_unique<Buildtool>("", seams);
        post();
    }
    // One feedback post, waited for in the event loop; its cost is added to `cost`.
    void post(Cost* cost = nullptr) {
        const double wall = wallMs(), cpu = cpuMs();
        QEventLoop loop;
        window->doFeedback();
        ++posts;
        // The window makes its network manager at its first post; nothing has finished before
        // the loop runs.
        if (http == nullptr)
            http = window->findChild<QNetworkAccessManager*>();
        if (http == nullptr) {
            ++answers["no network manager in the window"];
            return;
        }
        // After the window's own handler, which reads nothing of the answer.
        QObject::connect(http, &QNetworkAccessManager::finished, &loop, [&](QNetworkReply* reply) {
            ++answers[answerOf(*reply)];
            loop.quit();
        });
        QTimer::singleShot(kAnswerLimitMs, &loop, [&] {
            ++answers["no answer within the limit"];
            loop.quit();
        });
        loop.exec();
        if (cost != nullptr) {
            cost->wall += (wallMs() - wall) / kPosts;
            cost->cpu += (cpuMs() - cpu) / kPosts;
        }
    }

    // What the posts did: the server's count of the requests it read whole and of its
    // connections, and every distinct answer with how many posts got it.
    std::string work() const {
        std::string text = "posts " + std::to_string(posts) + ", requests " +
                           std::to_string(server.requests()) + ", connections " +
                           std::to_string(server.connections()) + ", answers";
        for (const auto& [answer, count] : answers)
            text += " " + std::to_string(count) + " x \"" + answer + "\"";
        return text;
    }
    // One request of one connection per post, each answered "200 OK".
    bool wellDone() const {
        return server.requests() == posts && server.connections() == posts && answers.size() == 1 &&
               answers.begin()->first == "200 OK";
    }

private:
    static std::string answerOf(QNetworkReply& reply) {
        if (reply.error() != QNetworkReply::NoError)
            return "error " + reply.errorString().toStdString();
        return std::to_string(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) +
               " " + reply.readAll().toStdString();
    }

    const DelayedServer& server;
    std::unique_ptr<Buildtool> window;
    QNetworkAccessManager* http = nullptr;
    int posts = 0;
    std::map<std::string, int> answers;
};

// A kit of its own with the automatic update checks off, current as start-up leaves it.
std::string makeKit() {
    const char* source = std::getenv("VELORADIR");
    std::string from = source != nullptr ? source : VL_KIT_DIR;
    char folder[] = "/tmp/vlpostbench.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return "";
    std::string kit = std::string(folder) + "/kit";
    fs::copy(from, kit, fs::copy_options::recursive);
    std::ofstream(kit + "/bin/config.xml")
        << "<Config version=\"1\">\n\t<Property name=\"autoUpdates\" value=\"false\"/>\n</Config>";
    setenv("VELORADIR", kit.c_str(), 1);
    fs::current_path(kit + "/bin");
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string folder = makeKit();
    if (folder.empty())
        return 1;
    DelayedServer quick(0), late(kAnswerDelayMs);
    if (quick.port() == 0 || late.port() == 0)
        return 1;
    QApplication application(argc, argv);
    CountingBoxes boxes;
    NoFiles files;
    FillFeedback dialogs;
    // The window's own trace would bury the results.
    std::fflush(stdout);
    const int terminal = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet, STDOUT_FILENO);
    Cost quickPost, latePost;
    std::string quickWork, lateWork;
    bool wellDone = false;
    {
        const Gui::Seams seams{&boxes, &files, &dialogs};
        PostingWindow quickWindow(quick, seams), lateWindow(late, seams);
        // Interleaved, so that a busy moment of the machine falls on both alike.
        for (int i = 0; i < kPosts; ++i) {
            quickWindow.post(&quickPost);
            lateWindow.post(&latePost);
        }
        quickWork = quickWindow.work();
        lateWork = lateWindow.work();
        wellDone = quickWindow.wellDone() && lateWindow.wellDone();
    }
    std::fflush(stdout);
    dup2(terminal, STDOUT_FILENO);
    std::printf("feedback post, answered at once: %.1f ms wall, %.2f ms processor per post\n",
                quickPost.wall,
                quickPost.cpu);
    std::printf("feedback post, answered after %d ms: %.1f ms wall, %.2f ms processor per post\n",
                kAnswerDelayMs,
                latePost.wall,
                latePost.cpu);
    // The ratio compares two sets of posts only when both did and got the same.
    const bool sameWork = wellDone && quickWork == lateWork;
    if (sameWork)
        std::printf("ratio processor time per post, late / quick answer: %.2fx (goal 1.50x), "
                    "same work each: %s\n",
                    latePost.cpu / quickPost.cpu,
                    quickWork.c_str());
    else
        std::printf("ratio processor time per post, late / quick answer: none, the quick "
                    "server's posts did %s, the late one's %s\n",
                    quickWork.c_str(),
                    lateWork.c_str());
    const int connections = quick.connections() + late.connections();
    const int requests = quick.requests() + late.requests();
    std::printf("connections per post: %.2f, requests per post: %.2f, boxes: %d\n",
                double(connections) / kServedPosts,
                double(requests) / kServedPosts,
                boxes.shown);
    fs::remove_all(folder);
    return sameWork && requests == kServedPosts && boxes.shown == 0 ? 0 : 1;
}
