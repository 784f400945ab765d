// VeloraBuild: the kit's build tool window. Usage: VeloraBuild [--verbose] [PROJECT.vlp]
#include "Buildtool.h"
#include "StartUp.h"

#include "platform/TraceLines.h"
#include "util/Paths.h"

#include <QApplication>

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
    Gui::setUpApplication(application);
    std::unique_ptr<Buildtool> window = Gui::openMainWindow(projectPath);
    return application.exec();
}
