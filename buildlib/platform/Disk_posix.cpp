#include "platform/Disk.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>

namespace Platform {

bool freeSpace(const std::string& folder, int64_t& bytes, int& error) {
    struct statvfs status {};
    if (statvfs(folder.c_str(), &status) != 0) {
        error = errno;
        return false;
    }
    // Blocks kept for the superuser do not count: the kit runs as an ordinary user.
    const uint64_t available = static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
    bytes =
        available > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(available);
    return true;
}

} // namespace Platform
