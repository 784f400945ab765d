// The web service and phone commands: release check, feedback and invitations, selecting a
// phone and sending the package to it.
#include "Buildtool.h"

void Buildtool::updateCheck(bool silent) {
    // The silent check at start-up stays silent until it can really ask.
    if (!silent)
        notAvailableYet("Check for Velora updates");
}

void Buildtool::doInvite() { notAvailableYet("Invite"); }

void Buildtool::doFeedback() { notAvailableYet("Send feedback"); }

void Buildtool::httpFinished(int id, bool error) {
    (void)id;
    (void)error;
    notAvailableYet("Handling a web service reply");
}

void Buildtool::phoneSend() { notAvailableYet("Send to phone"); }

void Buildtool::phoneSelect() { notAvailableYet("Select phone"); }
