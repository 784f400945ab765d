/*
 * Describes folder trees as comparable text and makes archives to order for the update tests. A
 * walk turns what lies below a root into a map of strings, so two states can be compared with ==.
 * Archives come from a Python script, or from bytes already made in which one byte is flipped.
 */
#include "UpdateFixtures.h"

#include "RunningExecutor.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace NetTest {

namespace fs = std::filesystem;

namespace {

// Short text stays readable in a failure; a program is told by its size and hash.
std::string contents(const std::string& path) {
    const std::string bytes = TestSupport::readFile(path);
    if (bytes.size() <= 64)
        return bytes;
    return std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>()(bytes));
}

} // namespace

std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat status {};
        // lstat describes a link itself, so a link whose target is gone is still recorded.
        if (lstat(path.c_str(), &status) != 0) {
            ADD_FAILURE() << "cannot look at " << path;
            continue;
        }
        std::string what = std::to_string(status.st_mode);
        if (S_ISLNK(status.st_mode))
            what += " -> " + fs::read_symlink(path).string();
        else if (S_ISREG(status.st_mode))
            what += " " + std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec) + " " + contents(path);
        // The 1 drops the separator, so `folder` comes without a trailing slash: "/t/kit/bin/x"
        // below "/t/kit" gives "bin/x".
        found[path.substr(folder.size() + 1)] = what;
    }
    return found;
}

std::string makeSizedArchive(const std::string& path, const std::vector<std::string>& specs) {
    std::vector<std::string> command = {"python3", MAKE_ZIP_SCRIPT, path};
    command.insert(command.end(), specs.begin(), specs.end());
    std::string output;
    EXPECT_EQ(runProgram(command, output), 0) << output;
    return TestSupport::readFile(path);
}

std::string damaged(std::string archive, int index) {
    auto u16 = [&](size_t at) {
        // Little-endian. Without the uint8_t casts a byte of 0x80 or more could sign-extend and
        // spoil the OR.
        return static_cast<size_t>(static_cast<uint8_t>(archive[at]) |
                                   static_cast<uint8_t>(archive[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t header = 0;
    // A local header is 30 bytes plus name and extra field, and the data follows. This needs the
    // compressed size in the header itself, not after the data.
    for (int i = 0; i < index; ++i)
        header += 30 + u16(header + 26) + u16(header + 28) + u32(header + 18);
    archive.at(header + 30 + u16(header + 26) + u16(header + 28)) ^= 0x55;
    return archive;
}

std::vector<std::string> stagingFolders(const std::string& installation) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(installation)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".profile-update-", 0) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace NetTest
