// UpdateChecks: the window's update checks (the profile database update and the release check)
// on a worker thread of their own, so that a slow or silent server never holds the window: it
// is shown, and takes input, while the checks wait.
//
// The build library is single-threaded, so nothing of the window's ProjectManager crosses over:
// the worker makes an update manager of its own from plain copies of the kit folder, the network
// settings and the installed revisions, and hands everything back through a queue under a lock
// that the GUI thread looks at on its own timer (no event crosses between the threads): the
// boxes to show, the text for the output box, and at the end whether the profile database on
// disk may have changed (the window then reloads its own). The signals below are sent on the
// GUI thread, in the order the worker queued them. The archive's deletion, the one command the
// update runs, runs on the worker through the build library's runner.
//
// Going away stops the worker: its requests end at once (a connect, send or receive wakes on
// the stop), it is waited for a moment, and a worker still caught in a name lookup, which
// nothing can interrupt, is left to end on its own with nobody to tell.
#pragma once

#include "net/UpdateManager.h"
#include "util/String.h"

#include <QObject>
#include <QTimer>
#include <QString>

#include <deque>
#include <memory>

namespace Gui {

class UpdateChecks : public QObject {
    Q_OBJECT

public:
    struct Request {
        bool profiles = false; // the profile database update
        bool release = false;  // then the release check
        bool silent = false;
    };

    // How long going away waits for a stopped worker before leaving it behind.
    static constexpr int kStopWaitMs = 2000;

    explicit UpdateChecks(QObject* parent = nullptr);
    ~UpdateChecks() override;
    UpdateChecks(const UpdateChecks&) = delete;
    UpdateChecks& operator=(const UpdateChecks&) = delete;

    // GUI thread. Starts `request` for the kit `kitFolder` with the settings and revisions of
    // `manager`, which is only read here. False, and nothing started, while a run goes on.
    bool start(const Request& request,
               const Brenn::UpdateManager& manager,
               const VLUtil::String& kitFolder);
    // From start() until finished() has been sent.
    bool isRunning() const { return running_; }

signals:
    // A box to show: the update manager's messages (information, "VeloraBuild") and the
    // release check's box, in the order they came.
    void notice(bool warning, const QString& title, const QString& text);
    // A paragraph for the output box.
    void printed(const QString& text);
    // The run has ended; `profilesMayHaveChanged` when the update went as far as the download.
    void finished(bool profilesMayHaveChanged);

public:
    // What the worker has for the window, in order.
    struct Item {
        enum class Kind { Notice, Printed, Finished };
        Kind kind;
        bool flag = false; // a warning; the profile database may have changed
        QString title;
        QString text;
    };
    struct Run;

private:
    // GUI thread: sends on what the worker queued.
    void deliver();

    std::shared_ptr<Run> run_;
    // GUI thread: what was taken from the queue and is still to be sent.
    std::deque<Item> pending_;
    bool delivering_ = false;
    bool running_ = false;
    QTimer* poll_ = nullptr;
};

} // namespace Gui
