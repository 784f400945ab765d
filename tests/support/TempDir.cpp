/*
 * Gives tests their own place on disk: a uniquely named folder that lives as long as its object,
 * helpers to write and read files byte for byte, and a switch of current directory that is undone
 * on destruction. copyBuildTreeKit fills a folder with a kit and strips leftovers from it.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace TestSupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/vltest.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern itself becomes the real folder name.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr)
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    // A name such as "a/b.txt" needs folder "a" first, as ofstream creates no folders.
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out << bytes;
    if (!out)
        ADD_FAILURE() << "could not write " << full;
    return full;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path)
    : previous_(fs::current_path().string()) {
    fs::current_path(path);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() { fs::current_path(previous_); }

std::string copyBuildTreeKit(const std::string& to) {
    const char* kit = std::getenv("VL_KIT_DIR");
    if (kit == nullptr) {
        ADD_FAILURE() << "VL_KIT_DIR is not set";
        return to;
    }
    // Without an overwrite option, a file already present in the target makes this throw.
    fs::copy(kit, to, fs::copy_options::recursive);
    fs::remove_all(to + "/projects/Demo/Output");
    fs::remove(to + "/bin/config.xml");
    fs::remove(to + "/update.zip");
    return to;
}

} // namespace TestSupport
