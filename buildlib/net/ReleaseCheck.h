// The release check behind the window's "Check for Velora updates": asks the service host for
// the newest kit release and decides which message box, if any, the window shows. The window
// only displays the box; nothing here touches the user interface. Blocking; one thread.
#pragma once

#include "net/UpdateManager.h"
#include "util/String.h"

#include <cstdint>

namespace Brenn {

struct ReleaseBox {
    enum class Kind { None, Information, Warning };
    Kind kind = Kind::None;
    VLUtil::String title;
    VLUtil::String text;
};

// The box for the answer: `received` is getLatestVersion's result, `serverVersion` its reply
// read as a decimal number (0 when empty), `installedVersion` the package revision.
// `downloadPage` completes the "New update available" text.
ReleaseBox releaseBoxFor(int32_t received,
                         int32_t serverVersion,
                         int32_t installedVersion,
                         bool silent,
                         const VLUtil::String& downloadPage);

// Asks (getLatestVersion, then the manager's package revision), prints "serverVersion: %d"
// when the server names an older release than the installed one, and returns the box.
ReleaseBox releaseCheck(const UpdateManager& manager, bool silent);

} // namespace Brenn
