// BuildSession: one build of the window on a worker thread of its own, so that the window goes
// on painting and taking input while the tools run.
//
// The build library is single-threaded: while a session runs, only the worker touches the
// ProjectManager, the project, the configuration and the profile database; the GUI thread
// leaves them alone until isRunning() is false (after wait(), or once the thread's finished
// signal has come). The two threads meet only here and in the shown lines: the worker adds
// shown text to the output box's OutputLines and issues and progress here, each under a lock,
// and the GUI thread looks at them on its own timer (OutputView::refresh, takeIssues,
// progress), so a tool printing megabytes never floods the event queue.
//
// The session is the build's one executor (Brenn::CommandExecutor): the window passes it down
// to ProjectManager::build, so every tool and report of the build comes here on the worker, and
// nothing asks which thread it is on. Its tools run through the build library's runner, each in
// a process group of its own and in the folder the build gives it.
//
// Stopping: requestStop() sets the build's stop request, which wakes the runner at once: the
// running tools' process groups get SIGTERM, then SIGKILL after the runner's grace time, so
// nothing they started is left running; no later tool starts (also the commands inside one
// step, such as a package's), and the build ends as failed.
#pragma once

#include "CompilerMessage.h"
#include "LogWriter.h"
#include "OutputLines.h"

#include "build/BuildProgress.h"
#include "config/CommandExecutor.h"
#include "util/String.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QThread;

namespace Gui {

struct BuildProgress {
    int done = 0;    // steps finished
    int count = 0;   // the build's steps, 0 until the first has started
    QString current; // what is being built, for the status bar
};

class BuildSession : public QObject, public Brenn::BuildProgress, public Brenn::CommandExecutor {
    Q_OBJECT

public:
    explicit BuildSession(QObject* parent = nullptr);
    // Stops a running build and waits for it.
    ~BuildSession() override;

    // Runs `work` on a new worker thread; its result is result() once the thread has ended.
    // Every text shown during the build also goes to `logPath` ("" for none), which the worker
    // opens first; the log stays open for appendToLog() until endLog() or the next start. GUI
    // thread; not while running.
    void start(std::function<int32_t()> work, const QString& logPath);
    bool isRunning() const;
    // Blocks until the worker has ended, stopping the build first when `stop`.
    void wait(bool stop);
    int32_t result() const { return result_; }
    // The time since start(), frozen when the worker ended.
    qint64 elapsedMs() const;

    void requestStop();
    bool stopRequested() const { return stop_.isRequested(); }
    // The request the build library looks at before each step and that ends the running tools
    // (ProjectManager::setStopRequest).
    const Brenn::StopRequest& stopRequest() const { return stop_; }

    // Where the worker shows text; none shows it only in the log. Not while running.
    void setOutput(OutputLines* lines) { output_ = lines; }

    // GUI thread: the compiler messages found in the tools' output since the last call, and
    // the progress so far.
    std::vector<Issue> takeIssues();
    Gui::BuildProgress progress();
    // GUI thread, after the worker ended: ends the line the tools left open, in the log and the
    // shown lines, so that what follows starts a line of its own.
    void endOpenLine();
    // GUI thread, after the worker ended: why the log could not be opened or written, once
    // what was shown so far has reached it ("" when nothing failed).
    QString logFailure();
    // GUI thread, after the worker ended: closes the log; false when it is not whole on disk.
    bool endLog();

    // Brenn::CommandExecutor, on the worker thread. execute shows "Running: ..." (masked) and
    // the tool's output as it comes; the tool ends at once when the stop is requested (the
    // options' stop, else the session's own), and after it nothing starts.
    using Brenn::CommandExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override;
    void print(const VLUtil::String& text) override;
    // The build may run its compiles alongside each other (the jobs setting); each finished one
    // is shown whole: its "Running: " line (already masked), its output, read back in pieces
    // from where the runner kept it, and the failed step's paragraph, if any.
    bool runsToolsTogether() const override { return true; }
    void showBlock(const VLUtil::String& shownLine,
                   const Platform::ToolOutput& output,
                   const VLUtil::String& errorParagraph) override;
    // A paragraph of its own, as the output box shows them, in the shown lines and the log. On
    // the worker while it runs, on the GUI thread after it ended.
    void showParagraph(const QString& text);
    // Brenn::BuildProgress, on the worker thread: the status bar's text and steps.
    void stepStarted(const Brenn::BuildStep& step) override;
    void stepFinished(const Brenn::BuildStep& step, int32_t result) override;

signals:
    // Emitted on the worker thread when the worker has ended.
    void finished();

private:
    void showToolOutput(const char* bytes, size_t count);
    void addShown(const char* bytes, size_t count);
    // Finds the compiler messages among the complete lines of the tools' output.
    void scanIssues(const char* bytes, size_t count);
    void scanLine(const char* bytes, size_t count);

    QThread* thread_ = nullptr;
    Brenn::StopRequest stop_;
    OutputLines* output_ = nullptr;
    int32_t result_ = 0;
    LogWriter log_;
    QElapsedTimer clock_;
    std::atomic<qint64> elapsed_{-1};
    // Set last by the worker and read by wait(): QThread::wait already orders the worker's end
    // before what follows, but inside Qt's mutex, out of ThreadSanitizer's sight; this pair
    // carries the same order where it can see it. Its value says nothing.
    std::atomic<bool> workerEnded_{false};

    std::mutex lock_;
    // Guarded by lock_.
    Gui::BuildProgress progress_;
    std::vector<Issue> issues_;
    // Worker only: whether what was shown so far ends a line, and the tool output after the last
    // line end.
    bool endsLine_ = true;
    std::string partialLine_;
};

} // namespace Gui
