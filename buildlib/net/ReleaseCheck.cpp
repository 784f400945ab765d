/*
 * Turns the service's answer about the newest release into a message box. releaseCheck fetches the
 * reply, reads it as a number and hands it with the installed revision to releaseBoxFor, which
 * decides from its arguments alone. The tests there run in a fixed order, and the later ones rely
 * on what the earlier ones ruled out.
 */
#include "net/ReleaseCheck.h"

#include <cstdio>

namespace Brenn {

namespace {

ReleaseBox box(ReleaseBox::Kind kind, const VLUtil::String& title, const VLUtil::String& text) {
    ReleaseBox result;
    result.kind = kind;
    result.title = title;
    result.text = text;
    return result;
}

} // namespace

ReleaseBox releaseBoxFor(int32_t received,
                         int32_t serverVersion,
                         int32_t installedVersion,
                         bool silent,
                         const VLUtil::String& downloadPage) {
    using Kind = ReleaseBox::Kind;
    if (received == 0) {
        if (silent)
            return ReleaseBox();
        return box(Kind::Warning,
                   "The check for updates could not be performed",
                   "Something went wrong with checking for updates. Check network cables, "
                   "firewalls and that sort of stuff.");
    }
    // Decided without looking at `silent`, so a newer release is announced even in a silent check:
    // server 120 against installed 118 ends here.
    if (installedVersion < serverVersion)
        return box(Kind::Information,
                   "New update available",
                   "A new version of Velora is available for download at " + downloadPage);
    if (serverVersion == installedVersion) {
        if (silent)
            return ReleaseBox();
        return box(Kind::Information,
                   "There are no new updates",
                   "You are running the latest version of Velora.");
    }
    // By now the server's number is below the installed one. A failed connection lands here:
    // getLatestVersion returns -2 and leaves the reply empty, which reads as 0, so with revision
    // 118 installed the box says "Network error".
    if (serverVersion <= 0)
        return box(
            Kind::Information, "Network error", "Could not connect to server to check for updates");
    return box(Kind::Information,
               "Dude!",
               "You're running a future version of Velora, potentially doing serious damage to "
               "the spacetime continuum!");
}

ReleaseBox releaseCheck(const UpdateManager& manager, bool silent) {
    VLUtil::String reply;
    int32_t received = getLatestVersion(manager.settings(), reply, manager.stop());
    int32_t serverVersion = VLUtil::stringToInteger(reply);
    int32_t installedVersion = manager.getPackageRevision();
    if (received != 0 && serverVersion < installedVersion)
        std::printf("serverVersion: %d\n", serverVersion);
    return releaseBoxFor(
        received, serverVersion, installedVersion, silent, manager.settings().downloadPage);
}

} // namespace Brenn
