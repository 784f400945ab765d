#include "net/UpdateStaging.h"

#include "net/UpdateArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Brenn {

namespace {

bool hasPrefix(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string because(const std::string& path, int error) {
    return path + " (" + std::strerror(error) + ")";
}

// An archive's folders can go nearly 2,000 deep within a path's length; a walk holding one
// descriptor per level (as std::filesystem's does) runs out at the usual limit of 1,024 open
// files, and a staging folder it cannot remove would stay for good. nftw keeps this many open
// however deep it goes.
constexpr int kOpenFolders = 16;

int removeOne(const char* path, const struct stat*, int, FTW*) {
    std::remove(path);
    return 0; // remove what can be removed
}

void removeTree(const std::string& path) {
    nftw(path.c_str(), removeOne, kOpenFolders, FTW_PHYS | FTW_DEPTH);
}

} // namespace

// A folder another program still holds keeps its lock; one a stopped program left has none.
void removeAbandonedStaging(const std::string& installation) {
    DIR* folder = opendir(installation.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        if (!hasPrefix(entry->d_name, kStagingPrefix))
            continue;
        const std::string path = installation + "/" + entry->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeTree(path);
        close(fd);
    }
    closedir(folder);
}

namespace {

bool isInsideProfiles(const std::string& path) {
    const std::string folder(kUpdateFolder, sizeof kUpdateFolder - 2); // without its "/"
    return path == folder || hasPrefix(path, kUpdateFolder);
}

// What placeStaged did, in order, so that it can be undone.
struct Move {
    enum class Kind { MadeFolder, Added, Swapped, MovedAside };
    Kind kind;
    std::string target;
    std::string other; // Swapped: the staged path, now holding the old file; MovedAside: where
                       // the old file went
};

bool undo(const Move& move) {
    switch (move.kind) {
    case Move::Kind::MadeFolder:
        return rmdir(move.target.c_str()) == 0;
    case Move::Kind::Added:
        return unlink(move.target.c_str()) == 0;
    case Move::Kind::Swapped:
    case Move::Kind::MovedAside:
        return rename(move.other.c_str(), move.target.c_str()) == 0;
    }
    return false;
}

// The kit's file is replaced in one step where the file system can swap two names; elsewhere
// it is first moved aside.
bool replaceFile(const std::string& staged,
                 const std::string& target,
                 const std::string& aside,
                 std::vector<Move>& done) {
    if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        done.push_back({Move::Kind::Swapped, target, staged});
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (rename(target.c_str(), aside.c_str()) != 0)
        return false;
    done.push_back({Move::Kind::MovedAside, target, aside});
    if (rename(staged.c_str(), target.c_str()) != 0)
        return false;
    done.push_back({Move::Kind::Added, target, ""});
    return true;
}

// Refused when the kit has something in the way of `entry`; `exists` tells whether the kit
// already has it.
UpdateStep checkTarget(const StagedEntry& entry, const std::string& target, bool& exists) {
    struct stat status {};
    exists = lstat(target.c_str(), &status) == 0;
    if (!exists)
        return errno == ENOENT ? UpdateStep() : UpdateStep::failed(because(target, errno));
    const bool folder = S_ISDIR(status.st_mode);
    if (entry.folder && S_ISLNK(status.st_mode))
        return UpdateStep::refused("the kit's " + entry.path +
                                   " is a symbolic link, which the update would write through");
    if (entry.folder && !folder)
        return UpdateStep::refused("the kit's " + entry.path +
                                   " is a file where the update brings a folder");
    if (!entry.folder && folder)
        return UpdateStep::refused("the kit's " + entry.path +
                                   " is a folder where the update brings a file");
    return UpdateStep();
}

UpdateStep undoAll(const std::vector<Move>& done, const std::string& why) {
    bool whole = true;
    for (auto move = done.rbegin(); move != done.rend(); ++move)
        whole = undo(*move) && whole;
    if (whole)
        return UpdateStep::failed(why);
    return {UpdateStep::Kind::Mixed, why};
}

} // namespace

StagingFolder::StagingFolder(const std::string& installation) {
    std::string name = installation + "/" + kStagingPrefix + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        error_ = errno;
        return;
    }
    path_ = name;
    lock_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_ >= 0)
        flock(lock_, LOCK_EX | LOCK_NB);
}

StagingFolder::~StagingFolder() {
    if (!path_.empty())
        removeTree(path_);
    if (lock_ >= 0)
        close(lock_);
}

namespace {

// nftw's callback takes no argument of the caller's.
struct Walk {
    size_t skip; // the staging folder's path and its "/"
    std::vector<StagedEntry>* entries;
    UpdateStep step;
};
thread_local Walk* tWalk = nullptr;

UpdateStep lookAt(const char* fullPath, const struct stat& status, int type) {
    const std::string path = fullPath + tWalk->skip;
    if (type == FTW_SL)
        return UpdateStep::refused("the entry '" + path + "' would be a symbolic link");
    if (type == FTW_NS || type == FTW_DNR)
        return UpdateStep::failed(because(fullPath, errno));
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))
        return UpdateStep::refused("the entry '" + path + "' is neither a file nor a folder");
    if (!isInsideProfiles(path))
        return UpdateStep::refused("the entry '" + path + "' lies outside the folder " +
                                   kUpdateFolder);
    tWalk->entries->push_back({path, S_ISDIR(status.st_mode)});
    return UpdateStep();
}

int listOne(const char* path, const struct stat* status, int type, FTW* where) {
    if (where->level == 0)
        return 0; // the staging folder itself
    tWalk->step = lookAt(path, *status, type);
    return tWalk->step.ok() ? 0 : 1;
}

} // namespace

UpdateStep listStaged(const std::string& staging, std::vector<StagedEntry>& entries) {
    entries.clear();
    Walk walk{staging.size() + 1, &entries, UpdateStep()};
    tWalk = &walk;
    const int walked = nftw(staging.c_str(), listOne, kOpenFolders, FTW_PHYS);
    const int error = errno;
    tWalk = nullptr;
    if (walked < 0)
        return UpdateStep::failed(because(staging, error));
    if (!walk.step.ok())
        return walk.step;
    // A folder's path sorts before everything below it, and the order no longer depends on
    // the file system.
    std::sort(entries.begin(), entries.end(), [](const StagedEntry& a, const StagedEntry& b) {
        return a.path < b.path;
    });
    return UpdateStep();
}

UpdateStep placeStaged(const std::string& staging,
                       const std::vector<StagedEntry>& entries,
                       const std::string& installation) {
    std::vector<bool> present(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        bool exists = false;
        UpdateStep step = checkTarget(entries[i], installation + "/" + entries[i].path, exists);
        if (!step.ok())
            return step;
        present[i] = exists;
    }
    std::vector<Move> done;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string target = installation + "/" + entries[i].path;
        const std::string staged = staging + "/" + entries[i].path;
        bool moved = true;
        if (entries[i].folder && !present[i]) {
            moved = mkdir(target.c_str(), 0777) == 0;
            if (moved)
                done.push_back({Move::Kind::MadeFolder, target, ""});
        } else if (!entries[i].folder && present[i]) {
            moved = replaceFile(staged, target, staging + "/.replaced-" + std::to_string(i), done);
        } else if (!entries[i].folder) {
            moved = rename(staged.c_str(), target.c_str()) == 0;
            if (moved)
                done.push_back({Move::Kind::Added, target, ""});
        }
        if (!moved)
            return undoAll(done, because(target, errno));
    }
    return UpdateStep();
}

} // namespace Brenn
