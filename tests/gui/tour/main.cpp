// screenshot_tour: pictures of VeloraBuild's window for a person to look at.
//
//   VELORADIR=KIT screenshot_tour [--verbose] FOLDER [PROJECT.vlp]
//
// The scenes build the project, add sources to it and break one, so the tour never works on
// what it is given: the kit and the project's folder are copied into a temporary folder, which
// goes when the tour ends, and the window is started on the copies through the same start-up
// steps as VeloraBuild's main. The PNGs go to FOLDER; the exit code is the tour's (Tour.h), or 2
// when it cannot start.
#include "Buildtool.h"
#include "StartUp.h"
#include "Tour.h"

#include "platform/TraceLines.h"
#include "util/Paths.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A folder of its own below the system's temporary folder, or "" when none can be made.
fs::path makeWorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "velora-tour.XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}

bool copyFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        std::fprintf(stderr,
                     "screenshot_tour: cannot copy %s to %s: %s\n",
                     from.c_str(),
                     to.c_str(),
                     error.message().c_str());
    return !error;
}

// What the tour works on: copies in a temporary folder of its own.
struct Copies {
    fs::path kit;
    // The project file's copy and its folder; empty without a project.
    std::string project;
    QString projectFolder;
};

// Copies the kit and the folder of `project` (nullptr: none) below `work`; false, said on
// standard error, when a copy fails.
bool copyInputs(const fs::path& work, const char* project, Copies* copies) {
    copies->kit = work / "kit";
    if (!copyFolder(VLUtil::getEnv("VELORADIR").c_str(), copies->kit))
        return false;
    if (project == nullptr)
        return true;
    fs::path original = fs::absolute(project);
    if (!copyFolder(original.parent_path(), work / "project"))
        return false;
    copies->project = (work / "project" / original.filename()).string();
    copies->projectFolder = QString::fromLocal8Bit((work / "project").c_str());
    return true;
}

// The window on the copies, started by VeloraBuild's own start-up steps, and the tour over it;
// the tour's exit code.
int runTour(const QString& pictures, Copies& copies, char* program) {
    setenv("VELORADIR", copies.kit.c_str(), 1);
    char* arguments[] = {
        program, copies.project.empty() ? nullptr : copies.project.data(), nullptr};
    int argumentCount = copies.project.empty() ? 1 : 2;
    Gui::makeKitFolderAbsolute();
    VLUtil::String projectPath = Gui::projectPathFromArguments(argumentCount, arguments);
    Gui::enterKitFolder("bin");
    QApplication application(argumentCount, arguments);
    Gui::setUpApplication(application);
    Tour::ScreenshotTour tour(pictures, copies.projectFolder);
    std::unique_ptr<Buildtool> window = Gui::openMainWindow(projectPath);
    tour.start(*window);
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Platform::TraceLines trace(Gui::takeVerboseOption(&argc, argv));
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: screenshot_tour [--verbose] FOLDER [PROJECT.vlp]\n");
        return 2;
    }
    if (VLUtil::getEnv("VELORADIR").isEmpty()) {
        std::fprintf(stderr, "screenshot_tour: VELORADIR names no kit\n");
        return 2;
    }
    // Start-up changes the current folder; the pictures' folder is the one meant here.
    QString pictures = QString::fromLocal8Bit(fs::absolute(argv[1]).c_str());
    fs::path work = makeWorkFolder();
    if (work.empty()) {
        std::perror("screenshot_tour: cannot make a temporary folder");
        return 2;
    }
    Copies copies;
    int status = 2;
    if (copyInputs(work, argc == 3 ? argv[2] : nullptr, &copies))
        status = runTour(pictures, copies, argv[0]);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
