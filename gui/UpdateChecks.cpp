#include "UpdateChecks.h"

#include "QtText.h"

#include "config/CommandExecutor.h"
#include "net/ReleaseCheck.h"
#include "net/UpdateInterface.h"
#include "platform/Process.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace Gui {

// What one run shares between the GUI thread and its worker. The worker keeps it alive to its
// end, so a worker left behind touches nothing of the window's.
struct UpdateChecks::Run {
    Platform::StopFlag stop;
    std::thread thread;

    // Plain copies for the worker: the library's strings share their buffers.
    UpdateChecks::Request request;
    std::string kit;
    std::string serviceHost;
    std::string downloadPage;
    std::string webSite;
    int32_t timeoutSeconds = 0;
    int64_t updateSizeLimit = 0;
    int32_t profileRevision = 0;
    int32_t packageRevision = 0;

    using Item = UpdateChecks::Item;

    std::mutex lock;
    std::condition_variable ended;
    // Guarded by lock: the one to tell (null once it has gone), whether the worker is done, and
    // what it has queued.
    UpdateChecks* owner = nullptr;
    bool done = false;
    std::deque<Item> items;

    // Queues `item` for the owner while it is there; never while it is being destroyed. The
    // texts move across under the lock, so no string is shared between the threads.
    void tell(Item item) {
        std::lock_guard<std::mutex> hold(lock);
        if (owner == nullptr)
            return;
        items.push_back(std::move(item));
    }
};

namespace {

VLUtil::String libraryText(const std::string& text) {
    return VLUtil::String(text.data(), static_cast<int32_t>(text.size()));
}

// The worker's side of the update manager: its messages and its output go to the window as
// signals; its one command runs here.
class WorkerSide final : public Brenn::CommandExecutor, public Brenn::UpdateInterface {
public:
    explicit WorkerSide(UpdateChecks::Run& run) : run_(run) {}

    using Brenn::CommandExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override {
        Brenn::RunOptions stoppable = options;
        if (stoppable.stop == nullptr)
            stoppable.stop = &run_.stop;
        if (showOutput)
            show("Running: " + toQString(Brenn::shownCommandLine(commandLine)));
        std::string output;
        VLUtil::String error;
        int32_t result = Brenn::runTool(
            commandLine,
            showOutput,
            stoppable,
            [](void* text, const char* bytes, size_t count) {
                static_cast<std::string*>(text)->append(bytes, count);
            },
            &output,
            &error);
        if (!output.empty())
            show(bytesToQString(QByteArrayView(output.data(), qsizetype(output.size()))));
        if (!error.isEmpty())
            show(toQString(error));
        return result;
    }
    void print(const VLUtil::String& text) override { show(toQString(text)); }
    void showMessage(const VLUtil::String& text) override {
        run_.tell({Item::Kind::Notice, false, QStringLiteral("VeloraBuild"), toQString(text)});
    }

private:
    using Item = UpdateChecks::Item;

    void show(QString text) { run_.tell({Item::Kind::Printed, false, {}, std::move(text)}); }

    UpdateChecks::Run& run_;
};

void work(UpdateChecks::Run& run) {
    Brenn::NetSettings settings;
    settings.serviceHost = libraryText(run.serviceHost);
    settings.downloadPage = libraryText(run.downloadPage);
    settings.webSite = libraryText(run.webSite);
    settings.timeoutSeconds = run.timeoutSeconds;
    settings.updateSizeLimit = run.updateSizeLimit;
    WorkerSide side(run);
    Brenn::UpdateManager updates(
        libraryText(run.kit), settings, &side, run.profileRevision, run.packageRevision);
    updates.setInterface(&side);
    updates.setStop(&run.stop);
    if (run.request.profiles)
        updates.profileUpdateIsAvailable(run.request.silent);
    if (run.request.release && !run.stop.isRequested()) {
        Brenn::ReleaseBox box = Brenn::releaseCheck(updates, run.request.silent);
        if (box.kind != Brenn::ReleaseBox::Kind::None)
            run.tell({UpdateChecks::Item::Kind::Notice,
                      box.kind == Brenn::ReleaseBox::Kind::Warning,
                      toQString(box.title),
                      toQString(box.text)});
    }
    run.tell({UpdateChecks::Item::Kind::Finished, updates.profileUpdateTried(), {}, {}});
}

} // namespace

// How often the GUI thread looks for the worker's answers while a run goes on.
constexpr int kPollMs = 30;

UpdateChecks::UpdateChecks(QObject* parent) : QObject(parent), poll_(new QTimer(this)) {
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &UpdateChecks::deliver);
}

void UpdateChecks::deliver() {
    if (run_) {
        std::lock_guard<std::mutex> hold(run_->lock);
        for (Item& item : run_->items)
            pending_.push_back(std::move(item));
        run_->items.clear();
    }
    // A box shown for one item runs an event loop, in which the next delivery comes: that one
    // only queues, so every item is sent once and in order.
    if (delivering_)
        return;
    delivering_ = true;
    while (!pending_.empty()) {
        Item item = std::move(pending_.front());
        pending_.pop_front();
        switch (item.kind) {
        case Item::Kind::Notice:
            emit notice(item.flag, item.title, item.text);
            break;
        case Item::Kind::Printed:
            emit printed(item.text);
            break;
        case Item::Kind::Finished:
            running_ = false;
            poll_->stop();
            emit finished(item.flag);
            break;
        }
    }
    delivering_ = false;
}

UpdateChecks::~UpdateChecks() {
    if (!run_)
        return;
    std::unique_lock<std::mutex> hold(run_->lock);
    run_->owner = nullptr;
    run_->stop.request();
    bool done = run_->ended.wait_for(
        hold, std::chrono::milliseconds(kStopWaitMs), [this] { return run_->done; });
    hold.unlock();
    if (done)
        run_->thread.join();
    else
        run_->thread.detach();
}

bool UpdateChecks::start(const Request& request,
                         const Brenn::UpdateManager& manager,
                         const VLUtil::String& kitFolder) {
    if (running_)
        return false;
    if (run_)
        run_->thread.join();
    auto run = std::make_shared<Run>();
    const Brenn::NetSettings& settings = manager.settings();
    run->request = request;
    run->kit = kitFolder.c_str();
    run->serviceHost = settings.serviceHost.c_str();
    run->downloadPage = settings.downloadPage.c_str();
    run->webSite = settings.webSite.c_str();
    run->timeoutSeconds = settings.timeoutSeconds;
    run->updateSizeLimit = settings.updateSizeLimit;
    run->profileRevision = manager.getProfileRevision();
    run->packageRevision = manager.packageRevision();
    run->owner = this;
    running_ = true;
    poll_->start();
    run->thread = std::thread([run] {
        work(*run);
        std::lock_guard<std::mutex> hold(run->lock);
        run->done = true;
        run->ended.notify_all();
    });
    run_ = std::move(run);
    return true;
}

} // namespace Gui
