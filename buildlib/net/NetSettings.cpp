#include "net/NetSettings.h"

#include <cerrno>
#include <cstdint>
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

// A whole decimal number from `minimum` to `maximum`; anything else leaves `setting` alone.
void overrideNumber(int64_t& setting, const char* variable, int64_t minimum, int64_t maximum) {
    const char* text = std::getenv(variable);
    if (text == nullptr)
        return;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && value >= minimum && value <= maximum)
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
    int64_t timeout = settings.timeoutSeconds;
    overrideNumber(timeout, "VELORA_NET_TIMEOUT", 1, 3600);
    settings.timeoutSeconds = static_cast<int32_t>(timeout);
    overrideNumber(settings.updateSizeLimit, "VELORA_UPDATE_MAX_BYTES", 1, INT64_MAX);
    return settings;
}

} // namespace Brenn
