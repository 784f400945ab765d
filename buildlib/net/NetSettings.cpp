#include "net/NetSettings.h"

#include <cstdlib>

namespace Brenn {

namespace {

// The ".example" names are reserved and never resolve, so an installation that has not been
// pointed at a service fails its checks at once instead of asking a stranger's host.
const char kDefaultServiceHost[] = "service.velora.example";
const char kDefaultDownloadPage[] = "http://www.velora.example/download/";
const char kDefaultWebSite[] = "http://www.velora.example/";

void override(VLUtil::String& setting, const char* variable) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
        setting = value;
}

} // namespace

NetSettings NetSettings::defaults() {
    NetSettings settings;
    settings.serviceHost = kDefaultServiceHost;
    settings.downloadPage = kDefaultDownloadPage;
    settings.webSite = kDefaultWebSite;
    return settings;
}

NetSettings NetSettings::fromEnvironment() {
    NetSettings settings = defaults();
    override(settings.serviceHost, "VELORA_SERVICE_HOST");
    override(settings.downloadPage, "VELORA_DOWNLOAD_PAGE");
    override(settings.webSite, "VELORA_WEB_SITE");
    if (const char* timeout = std::getenv("VELORA_NET_TIMEOUT")) {
        char* end = nullptr;
        long seconds = std::strtol(timeout, &end, 10);
        if (end != timeout && *end == '\0' && seconds >= 1 && seconds <= 3600)
            settings.timeoutSeconds = static_cast<int32_t>(seconds);
    }
    return settings;
}

} // namespace Brenn
