#include "StartUp.h"

#include "Buildtool.h"
#include "KitIcon.h"

#include "platform/Path.h"
#include "util/Paths.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Gui {

namespace {

const char kNoKitText[] = "Error: The VELORADIR has not been set. Please reinstall Velora.";

// A local X display (":N" or ":N.S") is there when its socket accepts a connection; without
// this check Qt would end the process on an unreachable display instead of letting it exit 1.
bool localXDisplayAnswers(const std::string& display) {
    if (display.empty() || display[0] != ':')
        return !display.empty();
    std::string number = display.substr(1, display.find('.') - 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

bool displayAvailable() {
    std::string platform = environment("QT_QPA_PLATFORM");
    if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0 ||
        platform.rfind("vnc", 0) == 0)
        return false;
    if (platform.rfind("wayland", 0) == 0)
        return !environment("WAYLAND_DISPLAY").empty();
    if (platform.empty() && !environment("WAYLAND_DISPLAY").empty())
        return true;
    return localXDisplayAnswers(environment("DISPLAY"));
}

int refuseToStart(int argc, char** argv) {
    std::fprintf(stderr, "%s\n", kNoKitText);
    if (displayAvailable()) {
        QApplication application(argc, argv);
        QMessageBox box(QMessageBox::Critical, "Error!", kNoKitText, QMessageBox::Ok);
        box.exec();
    }
    return 1;
}

bool takeVerboseOption(int* argc, char** argv) {
    bool verbose = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0 || std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    argv[kept] = nullptr;
    return verbose;
}

VLUtil::String projectPathFromArguments(int argc, char** argv) {
    if (argc < 2)
        return "";
    return VLUtil::getAbsoluteDirectory(argv[1]) + VLUtil::getFileName(argv[1]);
}

void makeKitFolderAbsolute() {
    std::string kit = Platform::absolutePath(VLUtil::getEnv("VELORADIR").c_str());
    setenv("VELORADIR", kit.c_str(), 1);
}

void enterKitFolder(const char* folder) {
    QDir::setCurrent(QString::fromLocal8Bit(VLUtil::getEnv("VELORADIR").c_str()) + "/" + folder);
}

void setUpApplication(QApplication& application) {
    // Quit decides, after saving, whether the program ends; the last window closing must not
    // end it behind Quit's back.
    application.setQuitOnLastWindowClosed(false);
    // Docks and task bars match the window to the menu entry velora.desktop by this name.
    QGuiApplication::setDesktopFileName("velora");
    // Boxes and dialogs without a parent show the kit's icon too, not a blank one.
    application.setWindowIcon(kitIcon("gfx/ikon16x16.png"));
}

std::unique_ptr<Buildtool> openMainWindow(const VLUtil::String& projectPath, const Seams& seams) {
    auto window = std::make_unique<Buildtool>(projectPath, seams);
    enterKitFolder("projects");
    window->showMaximized();
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, window.get(), &Buildtool::doQuit);
    return window;
}

} // namespace Gui
