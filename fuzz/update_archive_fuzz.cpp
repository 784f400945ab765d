// Any bytes as a downloaded profile update: the first check and, when it lets the archive pass,
// the unpacking into a staging folder, the walk of what was written and the move into a kit of
// a few files. Every input must end in success or a refusal, never in a crash, a leak (of
// memory or descriptors), a file outside the folders of this run, or a walk that finds what the
// unpacking should never have made.
//
// The run's folders: OUTER/work is the installation folder (the staging folders go there) and
// OUTER/work/kit the kit each update is moved into, made again for every input. OUTER holds
// nothing else, so anything new in it was written through a name that left the staging folder.
#include "FuzzInput.h"

#include "net/UpdateArchive.h"
#include "net/UpdateStaging.h"
#include "net/UpdateUnpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Small, so that an archive that inflates to much is stopped in a moment.
constexpr int64_t kSizeLimit = 4 << 20;

struct Folders {
    std::string outer;
    std::string work;
    std::string kit;
};

// The names in `folder` apart from "." and "..", at most `most` of them.
std::vector<std::string> namesIn(const std::string& folder, size_t most) {
    std::vector<std::string> names;
    DIR* open = opendir(folder.c_str());
    if (open == nullptr)
        Fuzz::fail("a folder of the run cannot be read");
    while (const dirent* entry = readdir(open)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        if (names.size() > most)
            break;
    }
    closedir(open);
    return names;
}

void makeKit(const std::string& kit) {
    if (mkdir(kit.c_str(), 0777) != 0 || mkdir((kit + "/profiles").c_str(), 0777) != 0 ||
        mkdir((kit + "/profiles/a").c_str(), 0777) != 0)
        Fuzz::fail("the kit cannot be made");
    for (const char* name : {"/profiles/version.dat", "/profiles/a/b"}) {
        const int fd = open((kit + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "1\n", 2) != 2 || close(fd) != 0)
            Fuzz::fail("the kit cannot be made");
    }
}

std::string sOuter;

// At the end of an orderly run; after a finding the folders stay for a look.
void removeFolders() {
    std::error_code ignored;
    fs::remove_all(sOuter, ignored);
}

// Counted, not the lowest free number taken: a leak above a descriptor that closes later (the
// staging folder's lock) leaves the lowest free number as it was.
size_t openDescriptors() { return namesIn("/proc/self/fd", 4096).size(); }

const Folders& folders() {
    static const Folders made = [] {
        Folders f;
        char outer[] = "/tmp/vl-update-fuzz-XXXXXX";
        if (mkdtemp(outer) == nullptr)
            Fuzz::fail("mkdtemp");
        f.outer = outer;
        sOuter = f.outer;
        f.work = f.outer + "/work";
        f.kit = f.work + "/kit";
        if (mkdir(f.work.c_str(), 0777) != 0)
            Fuzz::fail("mkdir");
        Fuzz::silenceStdout();
        std::atexit(removeFolders);
        return f;
    }();
    return made;
}

int64_t stagedBytes(const std::string& staging, const std::vector<Brenn::StagedEntry>& entries) {
    int64_t bytes = 0;
    for (const Brenn::StagedEntry& entry : entries) {
        struct stat status {};
        if (!entry.folder && lstat((staging + "/" + entry.path).c_str(), &status) == 0)
            bytes += status.st_size;
    }
    return bytes;
}

// Everything the unpacking made must pass the walk: it makes only files and folders, and the
// first check lets only names below profiles/ through.
void unpackAndPlace(const char* bytes, int32_t size, const Folders& f) {
    Brenn::StagingFolder staging(f.work);
    if (staging.path().empty())
        Fuzz::fail("no staging folder");
    const Brenn::UpdateStep unpacked =
        Brenn::unpackUpdateArchive(bytes, size, staging.path(), kSizeLimit);
    if (unpacked.kind == Brenn::UpdateStep::Kind::Failed)
        std::fprintf(stderr, "unpacking failed: %s\n", unpacked.problem.c_str());
    if (!unpacked.ok())
        return;
    std::vector<Brenn::StagedEntry> entries;
    const Brenn::UpdateStep listed = Brenn::listStaged(staging.path(), entries);
    if (!listed.ok()) {
        std::fprintf(stderr, "walk: %s\n", listed.problem.c_str());
        Fuzz::fail("the walk refused what the unpacking made");
    }
    if (stagedBytes(staging.path(), entries) > kSizeLimit)
        Fuzz::fail("more bytes were unpacked than the limit");
    makeKit(f.kit);
    const Brenn::UpdateStep placed = Brenn::placeStaged(staging.path(), entries, f.kit);
    if (placed.kind == Brenn::UpdateStep::Kind::Mixed ||
        placed.kind == Brenn::UpdateStep::Kind::Failed)
        Fuzz::fail("the move into the kit failed");
    std::error_code error;
    fs::remove_all(f.kit, error);
    if (error)
        Fuzz::fail("the kit cannot be removed");
}

void checkNothingLeft(const Folders& f, size_t openBefore) {
    const std::vector<std::string> outer = namesIn(f.outer, 1);
    if (outer.size() != 1 || outer[0] != "work")
        Fuzz::fail("something was written outside the installation folder");
    if (!namesIn(f.work, 0).empty())
        Fuzz::fail("the staging folder or the kit was left behind");
    // Counted again for every input: the fuzzer's own symbolizer keeps pipes between inputs.
    if (openDescriptors() != openBefore)
        Fuzz::fail("a descriptor was left open");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Folders& f = folders();
    const size_t openBefore = openDescriptors();
    const char* bytes = reinterpret_cast<const char*>(data);
    const int32_t length = static_cast<int32_t>(size);
    int64_t declared = 0;
    std::string problem;
    if (Brenn::checkUpdateArchive(bytes, length, kSizeLimit, declared, problem))
        unpackAndPlace(bytes, length, f);
    checkNothingLeft(f, openBefore);
    return 0;
}
