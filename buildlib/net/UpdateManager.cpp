/*
 * Asks the service whether a newer profile database exists, downloads it and installs it into the
 * kit folder, telling the user the outcome through the interface. profileUpdateIsAvailable drives
 * the sequence: checkProfileUpdate, then doProfileUpdate, which checks the archive and the disk
 * space before it writes the archive and calls install. install unpacks into a staging folder and
 * places the files in the kit as its last step. failureMessage_ carries the reason from
 * doProfileUpdate back to the message box, and report sends the technical line to the executor or
 * to standard output.
 */
#include "net/UpdateManager.h"

#include "net/HttpGet.h"
#include "net/UpdateArchive.h"
#include "net/UpdateUnpack.h"
#include "platform/Disk.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "util/Vector.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Brenn {

namespace {

const char kUpToDate[] = "Nothing to update - you are using the latest profile database";
const char kCheckFailed[] = "Could not check for updates, probably because of a network error. "
                            "Check your connection, firewalls etc.";
const char kUpdateReady[] = "A new profile database is ready for download.";
const char kInstalled[] = "The profile update was successfully installed.";
const char kUpdateFailed[] = "The profile update failed, probably because of a network error. "
                             "Check your connection, firewalls etc.";
const char kNoPackage[] = "The server had no profile update to send. Please try again later.";

// A path as one argument of a command line: no character of the installation folder can split
// or end it.
VLUtil::String quoted(const VLUtil::String& path) {
    return Platform::quoteArgument(path.c_str()).c_str();
}

VLUtil::String textOf(const VLUtil::Vector<char>& body) {
    return VLUtil::String(body.data(), body.size());
}

// Writes the whole body or nothing: a partial file is removed. On failure `error` is errno.
bool writeArchive(const VLUtil::String& path, const VLUtil::Vector<char>& body, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = errno;
        return false;
    }
    size_t size = static_cast<size_t>(body.size());
    bool written = std::fwrite(body.data(), 1, size, file) == size;
    // Kept before fclose, which may change errno.
    error = errno;
    // fclose flushes what is still buffered, so a full disk may show only here. An earlier fwrite
    // error is not overwritten, because `written` is then already false.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        std::remove(path.c_str());
    return written;
}

} // namespace

// Gives -1 when the head of the file cannot be read. A file holding "412\r\n" gives 412.
int32_t readVersionFile(const VLUtil::String& path) {
    // The first line counts, up to 31 characters of it; a longer file is read only that far.
    const size_t kLongestLine = 31;
    std::string head;
    if (!Platform::readRegularFileHead(path.c_str(), kLongestLine, head))
        return -1;
    // Without a line end find_first_of returns npos, and substr then takes the whole head.
    std::string line = head.substr(0, head.find_first_of("\r\n"));
    std::printf("read version: '%s'\n", line.c_str());
    return VLUtil::stringToInteger(line.c_str());
}

// Returns -2 when no connection could be opened, leaving `reply` as the caller passed it;
// otherwise returns httpReadBody's result with whatever arrived in `reply`. Interpreting the
// number is left to the caller.
int32_t
getLatestVersion(const NetSettings& settings, VLUtil::String& reply, const Platform::StopFlag* stop) {
    int32_t contentLength = 0;
    // One deadline covers both opening the connection and reading the body, so the two share a
    // single time budget and the same stop flag.
    const HttpDeadline deadline = HttpDeadline(settings.timeoutSeconds).stoppedBy(stop);
    int32_t socket = httpOpen(settings.serviceHost + "/latest/", contentLength, deadline);
    if (socket == 0)
        return -2;
    VLUtil::Vector<char> body;
    int32_t result = httpReadBody(body, contentLength, socket, deadline);
    reply = textOf(body);
    httpClose(socket);
    return result;
}

// The version files are found through the parameter `veloraDir`, not the member veloraDir_, so
// these initializers do not depend on the order in which the members are declared.
UpdateManager::UpdateManager(const VLUtil::String& veloraDir,
                             const NetSettings& settings,
                             CommandExecutor* executor)
    : settings_(settings), veloraDir_(veloraDir), executor_(executor),
      profileRevision_(readVersionFile(veloraDir + "/profiles/version.dat")),
      packageRevision_(readVersionFile(veloraDir + "/bin/version.dat")),
      freeSpace_(Platform::freeSpace) {}

// Takes both revisions from the caller and reads no version file.
UpdateManager::UpdateManager(const VLUtil::String& veloraDir,
                             const NetSettings& settings,
                             CommandExecutor* executor,
                             int32_t profileRevision,
                             int32_t packageRevision)
    : settings_(settings), veloraDir_(veloraDir), executor_(executor),
      profileRevision_(profileRevision), packageRevision_(packageRevision),
      freeSpace_(Platform::freeSpace) {}

// Built anew for each request, so the time spent on the check is not taken from the download that
// follows it.
HttpDeadline UpdateManager::requestDeadline() const {
    return HttpDeadline(settings_.timeoutSeconds).stoppedBy(stop_);
}

int32_t UpdateManager::getPackageRevision() const {
    std::printf("packageRevision according to UpdateManager: %d\n", packageRevision_);
    return packageRevision_;
}

// `silent` suppresses just the "nothing to update" message; a failed check, a waiting update and
// the outcome of the installation are still shown. Without an interface the method returns before
// any request is made.
void UpdateManager::profileUpdateIsAvailable(bool silent) {
    profileUpdateTried_ = false;
    if (interface_ == nullptr)
        return;
    int32_t answer = checkProfileUpdate();
    if (answer == kProfileUpToDate) {
        if (!silent)
            interface_->showMessage(kUpToDate);
        return;
    }
    if (answer != kProfileUpdateAvailable) {
        std::printf("profileUpdateIsAvailable() returned BRENN_SERVER_ERROR\n");
        interface_->showMessage(kCheckFailed);
        return;
    }
    interface_->showMessage(kUpdateReady);
    // Set once a download is really about to start, so it stays false when the database is up to
    // date or the check failed.
    profileUpdateTried_ = true;
    switch (doProfileUpdate()) {
    case kProfileInstalled:
        // After a success doProfileUpdate leaves the archive on disk, and it is removed here;
        // after a failed installation it has already removed the archive itself.
        deleteArchive();
        interface_->showMessage(kInstalled);
        break;
    case kProfileNoPackage:
        interface_->showMessage(kNoPackage);
        break;
    default:
        // doProfileUpdate leaves failureMessage_ empty when the connection failed or the body came
        // up short, and those cases get the general network text.
        interface_->showMessage(failureMessage_.isEmpty() ? VLUtil::String(kUpdateFailed)
                                                          : failureMessage_);
        break;
    }
}

// Sends the installed profile revision and expects a one-character answer: "0" for up to date, "1"
// for an update waiting. If no connection opens, `reply` stays empty, matches neither and ends as
// BRENN_SERVER_ERROR, as does any other text.
int32_t UpdateManager::checkProfileUpdate() {
    VLUtil::String url = settings_.serviceHost + "/currentProfile/index.php?version=" +
                         VLUtil::integerToString(profileRevision_);
    int32_t contentLength = 0;
    VLUtil::String reply;
    const HttpDeadline deadline = requestDeadline();
    int32_t socket = httpOpen(url, contentLength, deadline);
    if (socket != 0) {
        VLUtil::Vector<char> body;
        int32_t received = httpReadBody(body, contentLength, socket, deadline);
        // A short answer is not compared at all: with 1 byte announced and 0 received the check
        // fails here.
        if (contentLength == -1 || received < contentLength) {
            httpClose(socket);
            return BRENN_SERVER_ERROR;
        }
        reply = textOf(body);
    }
    httpClose(socket);
    std::printf("Got this string from server: '%s'\n", reply.c_str());
    if (reply == "0")
        return kProfileUpToDate;
    if (reply == "1")
        return kProfileUpdateAvailable;
    std::printf("failed comparisons!\n");
    return BRENN_SERVER_ERROR;
}

// The steps go from harmless to lasting: download, check in memory, check the space, save the
// archive, install. A return before the archive is saved leaves no new file behind.
int32_t UpdateManager::doProfileUpdate() {
    // Cleared first, so that the reason of an earlier attempt cannot appear as the reason for this
    // one.
    failureMessage_ = VLUtil::String();
    removeAbandonedStaging(veloraDir_.c_str());
    int32_t contentLength = 0;
    const HttpDeadline deadline = requestDeadline();
    int32_t socket = httpOpen(settings_.serviceHost + "/update/index.php", contentLength, deadline);
    std::printf("Doing profile update...\n");
    if (socket == 0) {
        report("Could not download the profile update from " + settings_.serviceHost + "\n");
        return kProfileUpdateFailed;
    }
    VLUtil::Vector<char> body;
    int32_t received = httpReadBody(body, contentLength, socket, deadline);
    httpClose(socket);
    // The first test catches an empty or failed read even when no positive length was announced.
    // With a contentLength of -1 the second test cannot notice a cut body, and checkUpdateArchive
    // has to judge the bytes.
    if (received <= 0 || received < contentLength) {
        report("The profile update ended before the whole archive arrived\n");
        return kProfileUpdateFailed;
    }
    // A body of just "0" is the server's way of saying it has no package. It must be recognised
    // before the archive check, which would refuse it as not being a zip archive.
    if (textOf(body) == "0")
        return kProfileNoPackage;

    std::string problem;
    int64_t declared = 0;
    // The archive itself is written to the same disk before it is unpacked.
    if (!checkUpdateArchive(
            body.data(), body.size(), settings_.updateSizeLimit, declared, problem) ||
        !fitsOnDisk(declared + body.size(), problem)) {
        report(VLUtil::String("Refused the profile update: ") + problem.c_str() + "\n");
        failureMessage_ = refusal(problem);
        return kProfileUpdateFailed;
    }

    const VLUtil::String archive = archivePath();
    int error = 0;
    if (!writeArchive(archive, body, error)) {
        report("Could not write " + archive + ": " + std::strerror(error) + "\n");
        failureMessage_ = "The profile update could not be saved to " + archive + " (" +
                          std::strerror(error) +
                          "). Check that the installation folder may be written to.";
        return kProfileUpdateFailed;
    }
    std::printf("Saved the zip...\n");
    std::printf("about to unzip...\n");
    // Unpacks from the bytes in memory that were checked above; the saved file is not read back.
    const UpdateStep step = install(body);
    std::printf("after unzipping...\n");
    if (!step.ok()) {
        deleteArchive();
        failureMessage_ = messageFor(step);
        return kProfileUpdateFailed;
    }
    return kProfileInstalled;
}

// Runs unpack, list and place in that order, each only if the step before it succeeded. Since the
// kit is the target of placeStaged alone, an archive that fails while unpacking or listing does
// not reach the profile database.
UpdateStep UpdateManager::install(const VLUtil::Vector<char>& body) {
    const std::string kit = veloraDir_.c_str();
    StagingFolder staging(kit);
    if (staging.path().empty())
        return UpdateStep::failed("no staging folder could be made in " + kit + " (" +
                                  std::strerror(staging.error()) + ")");
    std::printf("unpacking into %s\n", staging.path().c_str());
    // The size limit is passed on again because the sizes checked earlier are merely what the
    // entries declare.
    UpdateStep step =
        unpackUpdateArchive(body.data(), body.size(), staging.path(), settings_.updateSizeLimit);
    std::vector<StagedEntry> entries;
    if (step.ok())
        step = listStaged(staging.path(), entries);
    if (step.ok())
        step = placeStaged(staging.path(), entries, kit);
    reportInstall(step, entries.size());
    return step;
}

void UpdateManager::reportInstall(const UpdateStep& step, size_t entries) {
    if (step.ok()) {
        report("Installed the profile update: " +
               VLUtil::integerToString(static_cast<int32_t>(entries)) + " files and folders\n");
        return;
    }
    const char* what = step.kind == UpdateStep::Kind::Refused
                           ? "Refused the profile update: "
                           : "Could not install the profile update: ";
    report(VLUtil::String(what) + step.problem.c_str() + "\n");
}

// Meant for a step that failed. Mixed has its own text because the kit has already been changed
// and the user must run the update again; the default text promises that nothing was installed, so
// a new kind that leaves files behind needs its own case.
VLUtil::String UpdateManager::messageFor(const UpdateStep& step) {
    switch (step.kind) {
    case UpdateStep::Kind::Refused:
        return refusal(step.problem);
    case UpdateStep::Kind::Mixed:
        return VLUtil::String("The profile update could not be installed: ") +
               step.problem.c_str() +
               ". Some of its files are in place and some are not, so the profile database is "
               "mixed; run the update again.";
    default:
        return VLUtil::String("The profile update could not be installed and nothing was "
                              "installed: ") +
               step.problem.c_str() + ".";
    }
}

// `problem` has to be a clause without a full stop, since it is set after "because": "it is not a
// zip archive" completes the sentence.
VLUtil::String UpdateManager::refusal(const std::string& problem) {
    return VLUtil::String("The profile update was refused and nothing was installed, because ") +
           problem.c_str() + ".";
}

// The text is passed as an argument to "%s", so a percent sign in a path or entry name is printed
// as it stands.
void UpdateManager::report(const VLUtil::String& text) {
    if (executor_ != nullptr)
        executor_->print(text);
    else
        std::printf("%s", text.c_str());
}

// Gives -1 without running anything when there is no executor.
int32_t UpdateManager::run(const VLUtil::String& commandLine) {
    return executor_ == nullptr ? -1 : executor_->execute(commandLine, true);
}

// With -f a missing archive is no error, and the command's result is not looked at, so a failed
// removal does not change the outcome of the update.
void UpdateManager::deleteArchive() { run("rm -f " + quoted(archivePath())); }

// Free space that cannot be determined counts as a refusal, with the reason in `problem`. A need
// exactly equal to the free space passes.
bool UpdateManager::fitsOnDisk(int64_t needed, std::string& problem) const {
    const std::string folder = veloraDir_.c_str();
    int64_t available = 0;
    int error = 0;
    if (!freeSpace_(folder, available, error)) {
        problem =
            "the free space of " + folder + " could not be found (" + std::strerror(error) + ")";
        return false;
    }
    if (needed > available) {
        problem = "it needs " + std::to_string(needed) + " bytes, more than the " +
                  std::to_string(available) + " bytes free on the disk of " + folder;
        return false;
    }
    return true;
}

VLUtil::String UpdateManager::archivePath() const { return veloraDir_ + "/update.zip"; }

} // namespace Brenn
