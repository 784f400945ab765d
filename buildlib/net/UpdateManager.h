// UpdateManager: the profile database update. It asks the service host whether a newer profile
// database than the installed one exists, downloads it as one zip archive, checks the archive,
// unpacks it into a staging folder in this process, looks at what was written, moves the
// profiles into place over the installation and deletes the archive, telling the user through
// a Brenn::UpdateInterface. It also answers the release question (getLatestVersion).
//
// The installed revisions are read once, at construction, from the installation folder
// (VELORADIR): a database installed during the run does not change what later questions send.
// The interface and the executor are not owned and must outlive the manager; the settings and
// the folder are copied. Everything blocks the calling thread; use one thread. A manager may
// live on a worker thread of its own (the window's checks do): made there from copies, with a
// stop that ends its requests when the window closes.
#pragma once

#include "net/CommandExecutor.h"
#include "net/NetSettings.h"
#include "net/UpdateInterface.h"
#include "net/UpdateStaging.h"
#include "util/String.h"
#include "util/Vector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace Platform {
class StopFlag;
}

namespace Brenn {

// Results of checkProfileUpdate.
constexpr int32_t kProfileUpdateAvailable = 0;
constexpr int32_t kProfileUpToDate = 1;
constexpr int32_t BRENN_SERVER_ERROR = 2;

// Results of doProfileUpdate.
constexpr int32_t kProfileInstalled = 0;
constexpr int32_t kProfileNoPackage = 1;
constexpr int32_t kProfileUpdateFailed = 2;

// The first line of a version file (at most 31 characters, line end dropped), printed as
// "read version: '...'" and read as strtoul does (0 without digits); -1 when it cannot be opened
// or is no regular file (a folder, a pipe, a device).
int32_t readVersionFile(const VLUtil::String& path);

// The release question: GET service host + "/latest/". -2 when the request fails; otherwise
// `reply` holds the body and the result is httpReadBody's.
// A request called off through `stop` fails like any other.
int32_t getLatestVersion(const NetSettings& settings,
                         VLUtil::String& reply,
                         const Platform::StopFlag* stop = nullptr);

// How many bytes the file system holding `folder` can still take; false, with `error` an errno,
// when that cannot be told.
using FreeSpaceProbe = std::function<bool(const std::string& folder, int64_t& bytes, int& error)>;

class UpdateManager {
public:
    // `veloraDir` is the installation folder; `executor` may be null (every command then fails).
    UpdateManager(const VLUtil::String& veloraDir,
                  const NetSettings& settings,
                  CommandExecutor* executor);
    // With the revisions another manager read at its construction, not the files' of now: a
    // second manager for a worker asks as the first would.
    UpdateManager(const VLUtil::String& veloraDir,
                  const NetSettings& settings,
                  CommandExecutor* executor,
                  int32_t profileRevision,
                  int32_t packageRevision);
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Until it is set, profileUpdateIsAvailable does nothing.
    void setInterface(UpdateInterface* interface) { interface_ = interface; }
    // Platform::freeSpace until it is replaced (tests stand in a disk of any size).
    void setFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }
    // Every request from now on fails once `stop` is requested (not owned; null for none).
    void setStop(const Platform::StopFlag* stop) { stop_ = stop; }
    const Platform::StopFlag* stop() const { return stop_; }

    // Prints "packageRevision according to UpdateManager: %d".
    int32_t getPackageRevision() const;
    int32_t getProfileRevision() const { return profileRevision_; }
    // The package revision without the trace line.
    int32_t packageRevision() const { return packageRevision_; }
    const NetSettings& settings() const { return settings_; }

    // The whole profile update with its messages. `silent` only keeps quiet about being up to
    // date: failures and an available update are always shown, and the update is installed.
    void profileUpdateIsAvailable(bool silent);
    // Whether the last profileUpdateIsAvailable went as far as the download, so that the
    // installed profile database may have changed.
    bool profileUpdateTried() const { return profileUpdateTried_; }

    // kProfileUpdateAvailable, kProfileUpToDate or BRENN_SERVER_ERROR.
    int32_t checkProfileUpdate();

    // Downloads, checks and unpacks the update: kProfileInstalled, kProfileNoPackage or
    // kProfileUpdateFailed. On a failure other than the network, failureMessage() says what
    // went wrong; the archive is left in place only on kProfileInstalled. An archive that
    // checkUpdateArchive refuses (settings().updateSizeLimit is its limit), or whose entries and
    // itself would not fit in the free space of the installation folder's disk, is refused
    // before anything is written. Past that, an archive that unpacks to more than the limit,
    // holds anything but files and folders below profiles/, or meets a link or a file in the
    // way in the installation is refused after unpacking, with nothing of it left in the kit.
    int32_t doProfileUpdate();
    const VLUtil::String& failureMessage() const { return failureMessage_; }

private:
    int32_t run(const VLUtil::String& commandLine);
    HttpDeadline requestDeadline() const;
    // Unpacks `body` into a staging folder and moves the profiles into place.
    UpdateStep install(const VLUtil::Vector<char>& body);
    void reportInstall(const UpdateStep& step, size_t entries);
    static VLUtil::String messageFor(const UpdateStep& step);
    static VLUtil::String refusal(const std::string& problem);
    // A failure the user must see goes to the output box, not to standard output only.
    void report(const VLUtil::String& text);
    bool fitsOnDisk(int64_t needed, std::string& problem) const;
    void deleteArchive();
    VLUtil::String archivePath() const;

    UpdateInterface* interface_ = nullptr;
    NetSettings settings_;
    VLUtil::String veloraDir_;
    CommandExecutor* executor_;
    int32_t profileRevision_;
    int32_t packageRevision_;
    VLUtil::String failureMessage_;
    FreeSpaceProbe freeSpace_;
    const Platform::StopFlag* stop_ = nullptr;
    bool profileUpdateTried_ = false;
};

} // namespace Brenn
