/*
 * Runs a build on a worker thread and gathers what the window shows of it. start() waits for the
 * previous worker, resets the state and launches the work, during which the step and tool
 * functions report back here. Text goes through addShown() to the log and the output view; tool
 * output is also cut into lines and parsed into issues. lock_ guards issues_ and progress_, which
 * the window collects with takeIssues() and progress(). The other state is reset without the lock,
 * which is why start() has to wait first.
 */
#include "BuildSession.h"

#include "QtText.h"

#include "config/CommandExecutor.h"
#include "platform/Process.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Gui {

namespace {

// A line longer than this (a tool printing without line ends) is not looked at for messages.
constexpr size_t kLongestIssueLine = 64 * 1024;

// The length is tested first, so memcmp() does not reach back before `start`.
bool endsWith(const char* start, const char* end, std::string_view word) {
    return static_cast<size_t>(end - start) >= word.size() &&
           std::memcmp(end - word.size(), word.data(), word.size()) == 0;
}

// Whether "error: ", "warning: " or "note: " occurs. One pass over the colons: the scan runs
// over every byte a tool prints, and most output has few of them.
bool mightHoldIssue(const char* bytes, size_t count) {
    const char* end = bytes + count;
    // Stepping past a colon that was the last byte leaves a search of zero bytes, which ends the
    // loop.
    for (const char* colon = bytes;
         (colon = static_cast<const char*>(std::memchr(colon, ':', end - colon))) != nullptr;
         ++colon) {
        // A cheap filter: "myerror: " passes too, and parseIssue() has the final say.
        if (colon + 1 < end && colon[1] == ' ' &&
            (endsWith(bytes, colon, "error") || endsWith(bytes, colon, "warning") ||
             endsWith(bytes, colon, "note")))
            return true;
    }
    return false;
}

} // namespace

BuildSession::BuildSession(QObject* parent) : QObject(parent) {}

// The worker uses this object, so it is stopped and waited for before the thread and the log go.
BuildSession::~BuildSession() {
    wait(true);
    delete thread_;
    endLog();
}

// A build still running is waited for, not stopped. The resets below rely on no worker being
// active.
void BuildSession::start(std::function<int32_t()> work, const QString& logPath) {
    wait(false);
    delete thread_;
    endLog();
    // A stop left over from the last build would make execute() return before running a tool.
    stop_.clear();
    result_ = 0;
    endsLine_ = true;
    partialLine_.clear();
    issues_.clear();
    progress_ = Gui::BuildProgress();
    // Negative means still running; elapsedMs() then reads the clock.
    elapsed_ = -1;
    clock_.start();
    // The worker opens the log: letting go of the last one may take a moment.
    QByteArray logName = logPath.isEmpty() ? QByteArray() : QFile::encodeName(logPath);
    // The work and the log name are captured by value because the thread outlives this call.
    thread_ = QThread::create([this, work, logName] {
        if (!logName.isEmpty())
            log_.open(logName.toStdString());
        result_ = work();
        // Stored before the signal, so that a receiver of finished() reads the final time.
        elapsed_ = clock_.elapsed();
        emit finished();
        // Pairs with the acquire load in wait(): what the worker wrote before this, such as
        // result_, is visible to the thread that waited.
        workerEnded_.store(true, std::memory_order_release);
    });
    thread_->start();
}

bool BuildSession::isRunning() const { return thread_ != nullptr && !thread_->isFinished(); }

void BuildSession::wait(bool stop) {
    if (thread_ == nullptr)
        return;
    if (stop && isRunning())
        requestStop();
    // The runner ends its tools within its grace times once the stop is requested.
    thread_->wait();
    // The value is not needed; the load is here for its memory ordering.
    workerEnded_.load(std::memory_order_acquire);
}

qint64 BuildSession::elapsedMs() const {
    qint64 ended = elapsed_.load();
    return ended >= 0 ? ended : clock_.elapsed();
}

void BuildSession::requestStop() {
    if (isRunning())
        stop_.request(SIGTERM);
}

// The swap empties the list under the lock, so an issue is handed out once and the worker is held
// up just briefly.
std::vector<Issue> BuildSession::takeIssues() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Issue> taken;
    taken.swap(issues_);
    return taken;
}

Gui::BuildProgress BuildSession::progress() {
    std::lock_guard<std::mutex> hold(lock_);
    // A copy of the characters: the worker replaces the text while the window still shows it.
    Gui::BuildProgress copy;
    copy.done = progress_.done;
    copy.count = progress_.count;
    // This constructor copies the characters, where a plain assignment would share the buffer with
    // progress_.
    copy.current = QString(progress_.current.constData(), progress_.current.size());
    return copy;
}

// Does nothing when the last shown byte was a line feed, so a second call adds no blank line.
void BuildSession::endOpenLine() {
    if (!endsLine_)
        addShown("\n", 1);
}

QString BuildSession::logFailure() { return QString::fromLocal8Bit(log_.failure()); }

bool BuildSession::endLog() { return log_.close(); }

int32_t BuildSession::execute(const VLUtil::String& commandLine,
                              bool showOutput,
                              const Brenn::RunOptions& options) {
    Brenn::RunOptions run = options;
    // A stop given by the caller takes precedence; otherwise requestStop() reaches the tool
    // through stop_.
    if (run.stop == nullptr)
        run.stop = &stop_;
    // No tool starts once a stop is requested. The result follows the shell's convention: SIGTERM
    // is 15, giving 143.
    if (run.stop->isRequested())
        return 128 + run.stop->signal();
    if (showOutput)
        showParagraph("Running: " + toQString(Brenn::shownCommandLine(commandLine)));
    VLUtil::String error;
    int32_t result = Brenn::runTool(
        commandLine,
        showOutput,
        run,
        [](void* session, const char* bytes, size_t count) {
            // The callback captures nothing and gets the session through the pointer passed after
            // it.
            static_cast<BuildSession*>(session)->showToolOutput(bytes, count);
        },
        this,
        &error);
    // A last line without a line feed is still parsed, then cleared so that it cannot join the
    // next tool's first line.
    if (!partialLine_.empty())
        scanLine(partialLine_.data(), partialLine_.size());
    partialLine_.clear();
    if (!error.isEmpty())
        showParagraph(toQString(error));
    // A tool that ended well in the moment of the stop still ends the build.
    if (run.stop->isRequested() && result == 0)
        result = 128 + run.stop->signal();
    return result;
}

void BuildSession::print(const VLUtil::String& text) { showParagraph(toQString(text)); }

// Shows output that was already collected, framed like a run in execute(): command line first,
// then the output, the unfinished last line and the error text.
void BuildSession::showBlock(const VLUtil::String& shownLine,
                             const Platform::ToolOutput& output,
                             const VLUtil::String& errorParagraph) {
    showParagraph("Running: " + toQString(shownLine));
    bool whole = output.forEachPiece(
        [this](const char* bytes, size_t count) { showToolOutput(bytes, count); });
    if (!whole)
        showParagraph(tr("(the rest of this output could not be read back: %1)")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!partialLine_.empty())
        scanLine(partialLine_.data(), partialLine_.size());
    partialLine_.clear();
    if (!errorParagraph.isEmpty())
        showParagraph(toQString(errorParagraph));
}

void BuildSession::stepStarted(const Brenn::BuildStep& step) {
    QString file = toQString(step.file).section('/', -1);
    QString label;
    switch (step.kind) {
    case Brenn::BuildStepKind::OutputFolder:
        label = tr("Making the output folder");
        break;
    case Brenn::BuildStepKind::Resources:
        label = tr("Compiling the resources");
        break;
    case Brenn::BuildStepKind::Compile:
        label = tr("Compiling %1").arg(file);
        break;
    case Brenn::BuildStepKind::Link:
        label = tr("Linking");
        break;
    case Brenn::BuildStepKind::DeadCode:
        label = tr("Linking without the dead code");
        break;
    case Brenn::BuildStepKind::Package:
        label = tr("Packaging");
        break;
    }
    // The label is made before the lock is taken, which keeps the locked part to two assignments.
    std::lock_guard<std::mutex> hold(lock_);
    progress_.count = step.count;
    progress_.current = label;
}

// The result is ignored: a failed step counts as done too.
void BuildSession::stepFinished(const Brenn::BuildStep&, int32_t) {
    std::lock_guard<std::mutex> hold(lock_);
    ++progress_.done;
}

// Puts the text on lines of its own. After output "abc" without a line end, "Done" is added as
// "\nDone\n"; at the start of a line it is "Done\n".
void BuildSession::showParagraph(const QString& text) {
    QString paragraph = endsLine_ ? QString() : QString("\n");
    paragraph += text;
    if (!paragraph.endsWith('\n'))
        paragraph += '\n';
    QByteArray bytes = paragraph.toUtf8();
    addShown(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Just tool output is scanned; the session's own paragraphs go straight to addShown().
void BuildSession::showToolOutput(const char* bytes, size_t count) {
    addShown(bytes, count);
    scanIssues(bytes, count);
}

// Pieces can break anywhere in a line, so the unfinished end waits in partialLine_. For "a.c:1:
// err" and then "or: x\nb", the first piece is stored, the second completes "a.c:1: error: x" for
// scanLine(), and "b" stays for the next piece.
void BuildSession::scanIssues(const char* bytes, size_t count) {
    const char* lastEnd = static_cast<const char*>(memrchr(bytes, '\n', count));
    if (lastEnd == nullptr) {
        // The limit keeps output without line ends from growing the buffer without bound.
        if (partialLine_.size() + count <= kLongestIssueLine)
            partialLine_.append(bytes, count);
        else
            partialLine_.clear();
        return;
    }
    size_t complete = static_cast<size_t>(lastEnd - bytes) + 1;
    // Most output holds no message at all; it is looked at line by line only when it might.
    if (mightHoldIssue(bytes, complete) || !partialLine_.empty()) {
        const char* start = bytes;
        while (start < bytes + complete) {
            // The range ends with a line feed, so memchr() finds one for each start inside it.
            const char* end =
                static_cast<const char*>(std::memchr(start, '\n', bytes + complete - start));
            // The first line of the piece may continue the stored one; it is joined without the
            // filter, since neither half alone may show the word.
            if (start == bytes && !partialLine_.empty()) {
                partialLine_.append(start, static_cast<size_t>(end - start));
                scanLine(partialLine_.data(), partialLine_.size());
            } else if (static_cast<size_t>(end - start) <= kLongestIssueLine &&
                       mightHoldIssue(start, static_cast<size_t>(end - start))) {
                scanLine(start, static_cast<size_t>(end - start));
            }
            start = end + 1;
        }
    }
    // Assigning replaces the part that was just completed; it leaves an empty string when the
    // piece ends with a line feed.
    partialLine_.assign(lastEnd + 1, bytes + count - (lastEnd + 1));
    if (partialLine_.size() > kLongestIssueLine)
        partialLine_.clear();
}

// Takes a line without its line feed and drops the carriage return of a CRLF end. Parsing happens
// before the lock is taken.
void BuildSession::scanLine(const char* bytes, size_t count) {
    if (count > 0 && bytes[count - 1] == '\r')
        --count;
    Issue issue;
    if (!parseIssue(toQString(VLUtil::String(bytes, static_cast<int32_t>(count))), &issue))
        return;
    std::lock_guard<std::mutex> hold(lock_);
    issues_.push_back(issue);
}

void BuildSession::addShown(const char* bytes, size_t count) {
    // Without this, an empty piece would make the next line read before the buffer.
    if (count == 0)
        return;
    // Remembered for showParagraph() and endOpenLine(), which add a line feed when a line is open.
    endsLine_ = bytes[count - 1] == '\n';
    log_.write(bytes, count);
    if (output_ != nullptr)
        output_->append(std::string_view(bytes, count));
}

} // namespace Gui
