// A fresh folder under $TMPDIR (or /tmp) for one test, removed with everything in it when the
// object goes. Also changes into it and back when asked.
#pragma once

#include <string>

namespace TestSupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;
    // Writes `bytes` to file(name), making the folders on the way; returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Reads a whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

// Copies the build tree's kit ($VL_KIT_DIR, as the build made it: runtime archives included) to
// `to`, without what runs may have left in it (the sample's output, bin/config.xml,
// update.zip). Returns `to`.
std::string copyBuildTreeKit(const std::string& to);

// Makes the given folder current for the life of the object.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& path);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::string previous_;
};

} // namespace TestSupport
