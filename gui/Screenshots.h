// The screenshot tour: with VL_SCREENSHOTS set to a folder, VeloraBuild shows, once it has
// started, each scene a person should look at (both tabs, the context menus, the criterion
// dialogs and the preferences, the warning boxes, the about box), saves a PNG of the screen for
// each into that folder and ends; started without a project, it takes that state alone. Boxes and
// menus come from the window's own slots, as a user would get them; the dialogs are constructed
// here, as the window would construct them.
//
// Each written picture is reported on standard error as "screenshots: wrote PATH", each scene
// that could not be taken as "screenshots: missing NAME: REASON", and a box nobody asked for as
// "screenshots: unexpected \"TITLE\": TEXT" (saved as "unexpected-N", then closed). The program's
// exit code is 0 when every scene was written and nothing unexpected appeared, 1 otherwise. A box
// shown while the window is being built (an update check that failed) is saved as
// "box-at-start-up-N" and reported, and is no failure.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Buildtool;
class QRect;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace Gui {

class ScreenshotTour : public QObject {
    Q_OBJECT

public:
    // Starts watching for boxes at once, so that a box shown while the window is being built
    // is recorded and closed instead of blocking start-up.
    explicit ScreenshotTour(const QString& folder);
    ~ScreenshotTour() override;

    // Walks the scenes on `window` once the event loop runs, then ends the application.
    void start(Buildtool& window);

private:
    void run();
    void takeWindowScenes();
    void takeMenuScenes();
    void takeDialogScenes();
    void takeServiceDialogScenes();
    void takeBoxScenes();
    void takeBuildScenes();
    // Gives the sample project sources enough to compile that a build can be seen running.
    void addSourcesToBuild();

    void mainWindow(const char* name);
    // Right-clicks `item` (nullptr: the scene is missing) and saves the menu the window shows.
    void treeMenu(const char* name, QTreeWidget& tree, QTreeWidgetItem* item);
    void menuBarMenu(const char* name, const char* menuName);
    void shootPopup(const char* name);
    void dialog(const char* name, QWidget& shown, bool hideAfter = true);
    // Runs `action`, which should show a modal box; the box is saved and closed.
    void expectBox(const char* name, const std::function<void()>& action);
    void useDeviceWithoutScreenSize();
    void excludeTargetVendor();

    void watchModal();
    bool save(const char* name, const QRect& area);
    void missing(const char* name, const QString& reason);

    QDir folder;
    Buildtool* window = nullptr;
    QElapsedTimer clock;
    QTimer* modalWatch = nullptr;
    // The scene whose box the watch waits for; nullptr when no box is expected.
    const char* boxScene = nullptr;
    bool boxSaved = false;
    // Whether the expected box is saved with the whole screen behind it, not just its frame.
    bool boxWithScreen = false;
    QWidget* seenModal = nullptr;
    qint64 seenSince = 0;
    int unexpected = 0;
    int startUpBoxes = 0;
    // Set once the start-up checks have ended and the scenes begin.
    bool scenesBegun = false;
    QStringList written;
    QStringList missed;
};

// The tour asked for by VL_SCREENSHOTS, or nullptr when it is not set.
std::unique_ptr<ScreenshotTour> screenshotTourFromEnvironment();

} // namespace Gui
