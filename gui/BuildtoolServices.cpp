// The web service and phone commands: release check, feedback and invitations, selecting a
// phone and sending the package to it.
#include "Buildtool.h"

#include "FeedbackDialog.h"
#include "FormPost.h"
#include "InviteDialog.h"
#include "QtText.h"

#include "net/HttpGet.h"
#include "util/Paths.h"

#include <QTimer>
#include <QUrl>

#include <cstdio>

void Buildtool::updateCheck(bool silent) { startUpdateChecks({false, true, silent}); }

void Buildtool::startUpdateChecks(const Gui::UpdateChecks::Request& request) {
    if (updateChecks.start(request, *manager.getUpdateManager(), VLUtil::getEnv("VELORADIR"))) {
        // Asked for from the menu, the database is read again whatever the answer.
        reloadAfterChecks = request.profiles && !request.silent;
        return;
    }
    showUpdateNotice(false,
                     tr("VeloraBuild"),
                     tr("The last check for updates has not ended yet. Its answer comes when it "
                        "has."));
}

void Buildtool::showUpdateNotice(bool warning, const QString& title, const QString& text) {
    pendingNotices.push_back({warning, title, text});
    // A box waits for the user in an event loop of its own, in which the next one arrives.
    if (showingNotices)
        return;
    showingNotices = true;
    while (!pendingNotices.empty()) {
        UpdateNotice next = pendingNotices.front();
        pendingNotices.pop_front();
        if (next.warning)
            seams.boxes->warningOver(this, next.title, next.text);
        else
            seams.boxes->informationOver(this, next.title, next.text);
    }
    showingNotices = false;
}

void Buildtool::updateChecksEnded(bool profilesMayHaveChanged) {
    if (profilesMayHaveChanged || reloadAfterChecks)
        reloadProfilesWhenIdle();
}

void Buildtool::reloadProfilesWhenIdle() {
    // A build's worker holds the database until it ends.
    if (isBuilding()) {
        QTimer::singleShot(200, this, &Buildtool::reloadProfilesWhenIdle);
        return;
    }
    targetDevice = nullptr;
    manager.reloadProfileDatabase();
    buildProfileTree();
}

int Buildtool::postForm(const char* path, const QByteArray& body) {
    const Brenn::NetSettings& net = manager.getUpdateManager()->settings();
    const int id = ++lastRequestId;
    if (formSender == nullptr) {
        QString why;
        const Gui::LinksModule* links = Gui::linksModule(&why);
        if (links == nullptr) {
            std::printf("The network part of VeloraBuild could not be opened: %s\n",
                        why.toLocal8Bit().constData());
            // Reported as a post that failed, after the caller has said it was sent.
            QTimer::singleShot(0, this, [this, id] { httpFinished(id, true); });
            return id;
        }
        formSender = links->newFormSender(this);
    }
    const int limitMs = net.timeoutSeconds * 1000;
    // The whole post gets the deadline of a whole request, as the service's other requests do.
    formSender->post(toQString(net.serviceHost), path, body, limitMs,
                     Brenn::kHttpDeadlineFactor * limitMs,
                     [this, id](bool failed) { httpFinished(id, failed); });
    return id;
}

void Buildtool::doInvite() {
    InviteDialog dialog(toQString(manager.getUpdateManager()->settings().webSite));
    if (seams.dialogs->exec(dialog) != QDialog::Accepted)
        return;
    inviteRequestId =
        postForm("/invites/", Gui::inviteBody(QString(), dialog.invitee(), dialog.message()));
    std::printf("Invite sent!\n");
}

void Buildtool::doFeedback() {
    FeedbackDialog dialog;
    if (seams.dialogs->exec(dialog) != QDialog::Accepted)
        return;
    QByteArray body = Gui::feedbackBody(dialog.kindIndex(), QString(), dialog.message());
    std::printf("Trying to send: %s\n", body.constData());
    feedbackRequestId = postForm("/bugs/", body);
    std::printf("Feedback sent!\n");
}

void Buildtool::httpFinished(int id, bool error) {
    std::printf("An http request is DONE: %d\n", error ? 1 : 0);
    if (!error)
        return;
    if (id == inviteRequestId)
        seams.boxes->warning(tr("Your invite could not be sent"),
                             tr("Something went wrong with sending your invite. Check network "
                                "cables, firewalls and that sort of stuff."));
    else if (id == feedbackRequestId)
        seams.boxes->warning(tr("Your feedback could not be sent"),
                             tr("Something went wrong with sending your feedback. Check network "
                                "cables, firewalls and that sort of stuff."));
}

void Buildtool::phoneSend() {
    // obexpush would only print its usage for an empty address; say what is missing instead.
    const Config* config = manager.getConfig();
    if (config->phoneAddress.isEmpty() || config->phonePort <= 0) {
        seams.boxes->warning(tr("Bluetooth"),
                             tr("No phone is chosen. Choose one with Select phone first."));
        return;
    }
    VLUtil::String runtime =
        targetDevice != nullptr ? targetDevice->getRuntime() : "profiles\\runtimes\\1";
    if (manager.sendToPhone(runtime) != 0)
        seams.boxes->warning(tr("Bluetooth"), tr("Sending to phone failed!"));
}

void Buildtool::phoneSelect() {
    if (manager.selectPhone() == 0)
        seams.boxes->warning(tr("Bluetooth"), tr("Failed selecting phone"));
}
