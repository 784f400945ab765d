// The staging folder of a profile update and the move of what it holds into the installation.
// A downloaded archive is unpacked into a fresh folder beside the profile database, on the
// same file system, so that nothing of it is in the kit until all of it has been written and
// looked at; only then are its files renamed into place, one by one, with each file they
// replace kept in the staging folder until the last one is in (and put back if a rename
// fails). Files of the kit that the update does not carry stay as they are.
//
// Plain functions and a scoped folder; use one thread per installation folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Brenn {

// The outcome of one step of an update after the download.
struct UpdateStep {
    enum class Kind {
        Done,
        Refused, // the archive is at fault: nothing of it reached the kit
        Failed,  // the machine is (a full disk, no right to write): nothing reached the kit
        Mixed,   // a rename failed and what it had replaced could not all be put back
    };
    Kind kind = Kind::Done;
    std::string problem; // a phrase that ends "because ..." or sits in brackets

    static UpdateStep refused(std::string why) { return {Kind::Refused, std::move(why)}; }
    static UpdateStep failed(std::string why) { return {Kind::Failed, std::move(why)}; }
    bool ok() const { return kind == Kind::Done; }
};

// The prefix of every staging folder's name in the installation folder.
constexpr char kStagingPrefix[] = ".profile-update-";

// Removes the staging folders in the installation folder that a stopped program left behind
// and that no living one holds. They lie beside profiles/, so none is ever read as part of the
// profile database.
void removeAbandonedStaging(const std::string& installation);

// A fresh staging folder in the installation folder, locked while the object lives (so that
// another program's clean-up leaves it alone) and removed with everything in it when it goes.
class StagingFolder {
public:
    explicit StagingFolder(const std::string& installation);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Empty when the folder could not be made; `error()` is then its errno.
    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_ = 0;
    int lock_ = -1;
};

// One thing in the staging folder: its path below the folder ("profiles/a/b") and whether it is
// a folder. Folders come before what they hold.
struct StagedEntry {
    std::string path;
    bool folder = false;
};

// Walks the staging folder without following links. Refused when anything in it is neither a
// regular file nor a folder, or lies outside `profiles/`; otherwise `entries` lists all of it.
UpdateStep listStaged(const std::string& staging, std::vector<StagedEntry>& entries);

// Moves the staged entries into the installation folder. Refused, with nothing moved, when the
// installation holds a symbolic link or a file where an entry needs a folder, or a folder where
// an entry is a file: a link is never written through. A replaced file (or link to a file) goes
// to the staging folder; when a rename fails, everything done so far is undone (Failed), and
// when that too fails the result is Mixed.
UpdateStep placeStaged(const std::string& staging,
                       const std::vector<StagedEntry>& entries,
                       const std::string& installation);

} // namespace Brenn
