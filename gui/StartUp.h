// VeloraBuild's start-up steps, one function each so that main() reads as the list of steps and
// tests can run the same steps on their own QApplication.
#pragma once

#include "Dialogs.h"

#include "util/String.h"

#include <memory>

class Buildtool;
class QApplication;

namespace Gui {

// The refusal to run without VELORADIR: the error text on standard error, and the same text in
// a box when a display can be opened. Returns the exit code, 1.
int refuseToStart(int argc, char** argv);

// True when a window could be shown: the platform is not a headless one (offscreen, minimal)
// and the display the platform would use is there.
bool displayAvailable();

// True when the arguments hold --verbose (or -v), which are taken out of them, so that the project
// path stays the first argument: the build library's trace lines are then shown.
bool takeVerboseOption(int* argc, char** argv);

// The project path of the command line: "" without arguments; otherwise the first argument made
// absolute against the current directory. Later arguments are ignored.
VLUtil::String projectPathFromArguments(int argc, char** argv);

// Makes VELORADIR absolute (against the current directory) for the rest of the run: the
// window and the build library join it with relative paths after start-up has changed the
// current directory.
void makeKitFolderAbsolute();

// Makes $VELORADIR followed by "/" and `folder` the current directory.
void enterKitFolder(const char* folder);

// The application's settings of the window's program: Quit alone ends it (not the last window
// closing), and boxes without a parent show the kit's icon. After enterKitFolder("bin").
void setUpApplication(QApplication& application);

// Constructs the window on `projectPath`, makes $VELORADIR/projects current, shows the window
// maximised and lets the application's last closed window run its Quit. Needs a QApplication.
std::unique_ptr<Buildtool> openMainWindow(const VLUtil::String& projectPath,
                                          const Seams& seams = realDialogs());

} // namespace Gui
