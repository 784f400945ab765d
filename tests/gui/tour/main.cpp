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
    std::string projectCopy;
    bool copied = copyFolder(VLUtil::getEnv("VELORADIR").c_str(), work / "kit");
    if (copied && argc == 3) {
        fs::path project = fs::absolute(argv[2]);
        copied = copyFolder(project.parent_path(), work / "project");
        projectCopy = (work / "project" / project.filename()).string();
    }
    int status = 2;
    if (copied) {
        setenv("VELORADIR", (work / "kit").c_str(), 1);
        char* windowArguments[] = {argv[0], projectCopy.data(), nullptr};
        int windowArgumentCount = projectCopy.empty() ? 1 : 2;
        if (projectCopy.empty())
            windowArguments[1] = nullptr;
        Gui::makeKitFolderAbsolute();
        VLUtil::String projectPath =
            Gui::projectPathFromArguments(windowArgumentCount, windowArguments);
        Gui::enterKitFolder("bin");
        QApplication application(windowArgumentCount, windowArguments);
        Gui::setUpApplication(application);
        Tour::ScreenshotTour tour(
            pictures,
            projectCopy.empty() ? QString() : QString::fromLocal8Bit((work / "project").c_str()));
        std::unique_ptr<Buildtool> window = Gui::openMainWindow(projectPath);
        tour.start(*window);
        status = application.exec();
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
