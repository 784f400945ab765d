// UpdateChecks: the window's update checks (the profile database update and the release check)
// on a worker thread of their own, so that a slow or silent server never holds the window: it
// is shown, and takes input, while the checks wait.
//
// The build library is single-threaded, so nothing of the window's ProjectManager crosses over:
// the worker makes an update manager of its own from plain copies of the kit folder, the network
// settings and the installed revisions, and hands everything back by queued signal: the boxes to
// show, the text for the output box, and at the end whether the profile database on disk may
// have changed (the window then reloads its own). The archive's deletion, the one command the
// update runs, runs on the worker through the build library's runner.
//
// Going away stops the worker: its requests end at once (a connect, send or receive wakes on
// the stop), it is waited for a moment, and a worker still caught in a name lookup, which
// nothing can interrupt, is left to end on its own with nobody to tell.
#pragma once

#include "net/UpdateManager.h"
#include "util/String.h"

#include <QObject>
#include <QString>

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
    bool isRunning() const;

signals:
    // A box to show: the update manager's messages (information, "VeloraBuild") and the
    // release check's box, in the order they came.
    void notice(bool warning, const QString& title, const QString& text);
    // A paragraph for the output box.
    void printed(const QString& text);
    // The run has ended; `profilesMayHaveChanged` when the update went as far as the download.
    void finished(bool profilesMayHaveChanged);

public:
    struct Run;

private:
    std::shared_ptr<Run> run_;
};

} // namespace Gui
