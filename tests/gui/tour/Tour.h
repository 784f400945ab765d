// The screenshot tour: drives VeloraBuild's real main window from outside, as a user would,
// through its actions, menus, buttons and fields found by object name, and saves a PNG of the
// screen for each scene a person should look at (both tabs, the context menus, the criterion
// dialogs and the preferences, the service dialogs, a build running and failing, the warning
// boxes, the about box); started without a project, it takes that state alone. Dialogs and boxes
// are the window's own, shown by its own slots; the tour answers each one it expects when it has
// taken its picture.
//
// Each written picture is reported on standard error as "screenshots: wrote PATH", each scene
// that could not be taken as "screenshots: missing NAME: REASON", and a box nobody asked for as
// "screenshots: unexpected \"TITLE\": TEXT" (saved as "unexpected-N", then closed). A box shown
// before the first scene (an update check that failed while the window started) is saved as
// "box-at-start-up-N" and reported, and is no failure.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class Buildtool;
class QRect;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace Tour {

// One modal window the tour expects an action to show: its picture (when `scene` is set) and how
// it is answered.
struct ModalStep {
    // nullptr: answered without a picture.
    const char* scene = nullptr;
    // The whole screen behind it rather than its frame alone.
    bool withScreen = false;
    // Whether the window is ready for its picture; the tour waits for it up to a limit.
    std::function<bool(QWidget&)> ready;
    // Fills the window in before its picture.
    std::function<void(QWidget&)> fill;
    // Fills the window in and closes it; without one it is cancelled.
    std::function<void(QWidget&)> answer;
};

class ScreenshotTour : public QObject {
    Q_OBJECT

public:
    // Starts watching for boxes at once, so that a box shown while the window is being built
    // is recorded and closed instead of blocking start-up. `projectFolder`: the folder of the
    // project copy the window opens, where the build scenes write their sources ("" without).
    ScreenshotTour(const QString& folder, const QString& projectFolder);
    ~ScreenshotTour() override;

    // Walks the scenes on `window` once the event loop runs, then ends the application with 0
    // when every scene was taken and nothing unexpected showed, 1 otherwise.
    void start(Buildtool& window);

private:
    void run();
    void takeWindowScenes();
    void takeMenuScenes();
    void takeCriterionDialogScenes();
    void takeServiceDialogScenes();
    void takeBoxScenes();
    void takeBuildScenes();
    // Adds sources to the sample project through Add existing item, enough to compile that a
    // build can be seen running.
    void addSourcesToBuild();
    void useDeviceWithoutScreenSize();
    void excludeTargetVendor();

    void showTab(int index);
    // Shows the tab of the window's tab pane that holds `widget`.
    void showTabOf(const QWidget& widget);
    void mainWindow(const char* name);
    // Right-clicks `item`; false (and the scene missing) when no menu shows.
    bool openTreeMenu(const char* name, QTreeWidget& tree, QTreeWidgetItem* item);
    // Right-clicks `item` (nullptr: the scene is missing) and saves the menu the window shows.
    void treeMenu(const char* name, QTreeWidget& tree, QTreeWidgetItem* item);
    // Chooses the entry `text` of the menu shown, by keyboard.
    bool chooseFromPopup(const char* name, const QString& text);
    void menuBarMenu(const char* name, const char* menuName);
    void shootPopup(const char* name);
    // Triggers the window's action of that object name, with `steps` for what it shows.
    void triggerAction(const char* name, const char* actionName, std::deque<ModalStep> steps);
    // Runs `action`, which should show the modal windows of `steps` in turn; each one expected
    // with a scene that does not show is reported missing.
    void expectModals(const std::function<void()>& action, std::deque<ModalStep> steps);
    void typeInto(const char* name, const char* lineName, const QString& text);

    void watchModal();
    void answerExpected(QWidget& modal);
    void answerUnexpected(QWidget& modal);
    bool save(const char* name, const QRect& area);
    bool saveAround(const char* name, const QWidget& window);
    void missing(const char* name, const QString& reason);

    QDir folder;
    QString projectFolder;
    Buildtool* window = nullptr;
    QElapsedTimer clock;
    QTimer* modalWatch = nullptr;
    // The modal windows the running action should show, first first.
    std::deque<ModalStep> expected;
    // True while a modal window is being answered: answers run event loops of their own.
    bool answering = false;
    // Boxes before the first scene belong to starting, later ones are faults.
    bool starting = true;
    QWidget* seenModal = nullptr;
    qint64 seenSince = 0;
    int unexpected = 0;
    int startUpBoxes = 0;
    QStringList written;
    QStringList missed;
};

} // namespace Tour
