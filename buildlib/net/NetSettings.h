// The network settings of the build tool: where its web service lives, the pages it points the
// user to, and how long a silent server may hold a request. A plain value; copy it freely.
#pragma once

#include "net/HttpGet.h"
#include "util/String.h"

#include <cstdint>

namespace Brenn {

constexpr int64_t kDefaultUpdateSizeLimit = int64_t(1) << 30;

struct NetSettings {
    // host[:port] of the kit's web service; requests append their path to it.
    VLUtil::String serviceHost;
    // Where a newer kit release can be downloaded, named in the "New update available" box.
    VLUtil::String downloadPage;
    // The kit's web site, named in invitations.
    VLUtil::String webSite;
    // Time limit of each connect, send and receive of a request; a whole request gets
    // kHttpDeadlineFactor times as long.
    int32_t timeoutSeconds = kDefaultHttpTimeoutSeconds;
    // The most bytes the entries of a profile update may declare in all, and the most its
    // unpacking may write.
    int64_t updateSizeLimit = kDefaultUpdateSizeLimit;

    static NetSettings defaults();
    // The defaults, each replaced by its environment variable when that is set and not empty:
    // VELORA_SERVICE_HOST, VELORA_DOWNLOAD_PAGE, VELORA_WEB_SITE, VELORA_NET_TIMEOUT (whole
    // seconds, 1 to 3600), VELORA_UPDATE_MAX_BYTES (whole bytes, 1 or more). A number out of
    // range or with anything after it keeps the default.
    static NetSettings fromEnvironment();
};

} // namespace Brenn
