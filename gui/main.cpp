// VeloraBuild: the kit's build tool window. Usage: VeloraBuild [--verbose] [PROJECT.vlp]
#include "Buildtool.h"
#include "Screenshots.h"
#include "StartUp.h"

#include "platform/TraceLines.h"
#include "util/Paths.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv) {
    // The trace on standard output reaches a log or a pipe as it happens, also when the program
    // is ended by a signal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Platform::TraceLines trace(Gui::takeVerboseOption(&argc, argv));
    if (VLUtil::getEnv("VELORADIR").isEmpty())
        return Gui::refuseToStart(argc, argv);
    Gui::makeKitFolderAbsolute();
    VLUtil::String projectPath = Gui::projectPathFromArguments(argc, argv);
    // The window's icons are named relative to the kit's bin folder.
    Gui::enterKitFolder("bin");
    QApplication application(argc, argv);
    // Quit decides, after saving, whether the program ends; the last window closing must not
    // end it behind Quit's back.
    application.setQuitOnLastWindowClosed(false);
    // Docks and task bars match the window to the menu entry velora.desktop by this name.
    QGuiApplication::setDesktopFileName("velora");
    // Boxes and dialogs without a parent show the kit's icon too, not a blank one.
    application.setWindowIcon(QIcon("gfx/ikon16x16.png"));
    // VL_SCREENSHOTS=folder: pictures of the window's scenes instead of a session.
    std::unique_ptr<Gui::ScreenshotTour> tour = Gui::screenshotTourFromEnvironment();
    std::unique_ptr<Buildtool> window = Gui::openMainWindow(projectPath);
    if (tour)
        tour->start(*window);
    return application.exec();
}
