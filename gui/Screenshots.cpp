/*
 * Leads the running window through a series of scenes and saves a picture of the screen for each.
 * start() queues run(), which waits for the window and its update checks and then takes the scenes
 * in a fixed order. Since a modal box blocks the call that opened it, the timer slot watchModal()
 * works from inside the box's own event loop, saving its picture and closing it. expectBox() names
 * the awaited box through boxScene; boxes nobody awaits are counted by when they appear. The exit
 * code is 0 only without missing scenes and unexpected boxes.
 */
#include "Screenshots.h"

#include "Buildtool.h"
#include "ConfigDialog.h"
#include "ConstantDialog.h"
#include "CriteriaDialog.h"
#include "FeatureDialog.h"
#include "FeedbackDialog.h"
#include "InviteDialog.h"
#include "PhoneChooserDialog.h"
#include "QtText.h"
#include "VendorDeviceDialog.h"

#include "profiles/Criterion.h"
#include "profiles/ProfileDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>

namespace Gui {

namespace {

// After a window shows: time for the window manager to frame and place it and for Qt to paint.
constexpr int kSettleMs = 400;
// The longest wait for a window, menu or box to show.
constexpr int kAppearMs = 5000;
// Room around a dialog's frame in its picture, so that the frame's shadow and edge show whole.
constexpr int kMargin = 24;
const char kScreenWidth[] = "ScreenSize/X,pixels";

// Waits in a local event loop instead of sleeping, so that windows go on painting and timers,
// watchModal()'s included, keep firing.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the clock, so one that already holds returns at once, even with
// no time allowed. Events are handled between the tests.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        pause(20);
    }
    return true;
}

// isVisible() is true as soon as a widget is shown, while isExposed() waits for the window system
// to have it on screen. Null is accepted because there may be no active popup or modal widget to
// pass.
bool exposed(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->windowHandle() != nullptr &&
           widget->windowHandle()->isExposed();
}

QRect screenArea() { return QGuiApplication::primaryScreen()->geometry(); }

// Clipped to the screen, as there is nothing to grab beyond it: a frame starting at x = 10 would
// begin at 10 - 24 = -14, and on a screen starting at 0 the picture begins at 0.
QRect aroundFrame(const QWidget& window) {
    return window.frameGeometry()
        .adjusted(-kMargin, -kMargin, kMargin, kMargin)
        .intersected(screenArea());
}

void report(const QString& line) {
    std::fprintf(stderr, "screenshots: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A null parent gives null, so the result of another lookup can be passed in unchecked. The text
// must match column 0 exactly.
QTreeWidgetItem* findChildItem(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

// Both levels are matched by shown name. The first vendor item with the right name decides, and
// null comes back when the device is not listed under it.
QTreeWidgetItem* findDeviceItem(QTreeWidget& tree, const Brenn::Device& device) {
    QString vendor = toQString(device.getVendor()->getName());
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == vendor)
            return findChildItem(tree.topLevelItem(i), toQString(device.getName()));
    return nullptr;
}

// The first folder below the project's top item that holds something, and its first child.
QTreeWidgetItem* firstFilledFolder(QTreeWidgetItem* root) {
    for (int i = 0; root != nullptr && i < root->childCount(); ++i)
        if (root->child(i)->childCount() > 0)
            return root->child(i);
    return nullptr;
}

// The row of the sample project's screen width criterion in the criteria list, or -1.
int screenWidthCriterionRow(Brenn::Project* project) {
    if (project == nullptr)
        return -1;
    const VLUtil::Vector<Brenn::Criterion*>& criteria = project->getCriteria();
    // The index among the project's criteria is returned as the row, so the list in the window has
    // to show them in the same order.
    for (int32_t i = 0; i < criteria.size(); ++i) {
        auto* constant = dynamic_cast<const Brenn::Constant*>(criteria[i]);
        if (constant != nullptr && constant->getName() == kScreenWidth)
            return i;
    }
    return -1;
}

// A device qualifies when constantValue() gives -1 for the screen width. The first one in database
// order is taken, or null if there is none.
Brenn::Device* deviceWithoutScreenWidth(const Brenn::ProfileDatabase& database) {
    for (Brenn::Vendor* vendor : database.vendors())
        for (Brenn::Device* device : vendor->getDevices())
            if (device->constantValue(kScreenWidth) == -1)
                return device;
    return nullptr;
}

// A dialog is rejected, so the code that opened it sees a refusal and not an accepted choice.
void closeModal(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

ScreenshotTour::ScreenshotTour(const QString& folderPath) : folder(folderPath) {
    folder.mkpath(".");
    // The clock has to run before the watch starts, as watchModal() times boxes by it. Watching
    // from construction on also covers boxes shown before start() is called.
    clock.start();
    modalWatch = new QTimer(this);
    modalWatch->setInterval(50);
    connect(modalWatch, &QTimer::timeout, this, &ScreenshotTour::watchModal);
    modalWatch->start();
}

ScreenshotTour::~ScreenshotTour() = default;

void ScreenshotTour::start(Buildtool& shownWindow) {
    window = &shownWindow;
    // run() stays busy for the whole tour, so it is started from the event loop and start()
    // returns at once. The window must exist until the tour ends.
    QTimer::singleShot(0, this, &ScreenshotTour::run);
}

void ScreenshotTour::run() {
    // Running out of time is reported but does not end the tour; scenes that cannot be taken are
    // recorded one by one later.
    if (!waitUntil([this] { return exposed(window); }, kAppearMs))
        report("the main window did not show within the time allowed");
    // A maximised window is placed and framed by the window manager after it first shows.
    pause(1000);
    // The start-up checks answer after the window shows; their boxes belong to starting.
    if (!waitUntil([this] { return !window->isCheckingForUpdates(); }, 6 * kAppearMs))
        report("the update checks did not end within the time allowed");
    pause(2 * kSettleMs);
    // From here on watchModal() counts a box nobody awaits as unexpected, where before it belonged
    // to starting.
    scenesBegun = true;
    if (window->projectManager().getProject() == nullptr) {
        // Started without a project: the disabled state is the one scene.
        mainWindow("window-no-project");
    } else {
        // The order matters: the build scenes add sources and put an error into src/main.c, and
        // the box scenes delete and add criteria, so the pictures of the project as opened come
        // first.
        takeWindowScenes();
        takeMenuScenes();
        takeDialogScenes();
        takeBuildScenes();
        takeBoxScenes();
    }
    modalWatch->stop();
    report(QString("%1 pictures written, %2 scenes missing, %3 unexpected boxes, %4 boxes at "
                   "start-up")
               .arg(written.size())
               .arg(missed.size())
               .arg(unexpected)
               .arg(startUpBoxes));
    // Boxes at start-up are reported but do not affect the exit code.
    QCoreApplication::exit(missed.isEmpty() && unexpected == 0 ? 0 : 1);
}

void ScreenshotTour::takeWindowScenes() {
    auto* tabs = window->findChild<QTabWidget*>("tabPane");
    if (tabs == nullptr) {
        missing("window-profiles", "the window has no tabPane");
        return;
    }
    tabs->setCurrentIndex(0);
    mainWindow("window-profiles");
    tabs->setCurrentIndex(1);
    mainWindow("window-settings");
    // Goes back to the first tab, so that the menu scenes start from the same view as the first
    // picture.
    tabs->setCurrentIndex(0);
    pause(kSettleMs);
}

void ScreenshotTour::takeMenuScenes() {
    menuBarMenu("menu-bar-file", "menuFile");
    menuBarMenu("menu-bar-services", "menuInvite_a_friend");
    auto* projectTree = window->findChild<QTreeWidget*>("projectTree");
    auto* profileTree = window->findChild<QTreeWidget*>("profileTree");
    if (projectTree == nullptr || profileTree == nullptr) {
        missing("menu-project-root", "the window has no projectTree or profileTree");
        return;
    }
    QTreeWidgetItem* root = projectTree->topLevelItem(0);
    QTreeWidgetItem* folderItem = firstFilledFolder(root);
    treeMenu("menu-project-root", *projectTree, root);
    treeMenu("menu-folder", *projectTree, folderItem);
    // Without a filled folder null is passed on, which treeMenu() records as a missing scene; the
    // device menu below relies on the same.
    treeMenu("menu-file", *projectTree, folderItem ? folderItem->child(0) : nullptr);
    QTreeWidgetItem* vendor = profileTree->topLevelItem(0);
    treeMenu("menu-device", *profileTree, vendor ? vendor->child(0) : nullptr);
    // Clears what the menu scenes selected, so it does not show in later pictures.
    projectTree->clearSelection();
    profileTree->clearSelection();
}

void ScreenshotTour::takeDialogScenes() {
    const Brenn::ProfileDatabase& database = window->projectManager().getProfileDatabase();
    {
        // Each dialog has a block of its own, so it is destroyed before the next one is made.
        CriteriaDialog criteria;
        dialog("dialog-criteria", criteria);
    }
    {
        FeatureDialog feature(database);
        dialog("dialog-feature", feature);
    }
    {
        ConstantDialog constant(database);
        dialog("dialog-constant", constant);
    }
    {
        VendorDeviceDialog vendorDevice(database);
        // Kept open for the second picture, as a user would switch modes.
        dialog("dialog-vendordevice-vendor", vendorDevice, false);
        auto* deviceRadio = vendorDevice.findChild<QRadioButton*>("deviceRadio");
        if (deviceRadio == nullptr) {
            missing("dialog-vendordevice-device", "the dialog has no deviceRadio");
        } else {
            // The mode is switched on the dialog already on screen; the second call then pictures
            // the same window and hides it.
            deviceRadio->setChecked(true);
            dialog("dialog-vendordevice-device", vendorDevice);
        }
    }
    {
        ConfigDialog config(window->projectManager().getConfig());
        dialog("dialog-config", config);
    }
    takeServiceDialogScenes();
}

// The web service and phone dialogs as a user meets them; the device dialog on a machine
// without a Bluetooth adapter.
void ScreenshotTour::takeServiceDialogScenes() {
    {
        FeedbackDialog feedback;
        // Takes the fourth entry when there is one and the first otherwise. A field that is not
        // found is skipped, and the dialog is pictured without that text.
        if (auto* kind = feedback.findChild<QComboBox*>("comboId"))
            kind->setCurrentIndex(kind->count() > 3 ? 3 : 0);
        if (auto* message = feedback.findChild<QTextEdit*>("lineMessage"))
            message->setPlainText("The emulator window stays black after Build and Run when "
                                  "the project has no resource list.\n\nSteps: new project, "
                                  "add main.c, press F5.");
        dialog("dialog-feedback", feedback);
    }
    {
        const VLUtil::String& site =
            window->projectManager().getUpdateManager()->settings().webSite;
        InviteDialog invite(toQString(site));
        if (auto* email = invite.findChild<QLineEdit*>("lineEmail"))
            email->setText("friend@example.org");
        dialog("dialog-invite", invite);
    }
    {
        PhoneChooserDialog chooser;
        chooser.show();
        // The picture is meant to show the failure, so it waits until one is set. The result is
        // not checked: if no failure comes within 5 seconds, the dialog is pictured as it stands.
        waitUntil([&chooser] { return chooser.failure() != 0; }, kAppearMs);
        dialog("dialog-phone-no-adapter", chooser);
    }
}

void ScreenshotTour::takeBoxScenes() {
    auto* width = window->findChild<QLineEdit*>("lineScreenWidth");
    auto* height = window->findChild<QLineEdit*>("lineScreenHeight");
    if (width == nullptr || height == nullptr) {
        missing("box-screen-width", "the window has no lineScreenWidth or lineScreenHeight");
    } else {
        // What a user gets by typing a width too small and a height that is no number.
        expectBox("box-screen-width", [&] {
            width->setText("100");
            // setText() does not emit editingFinished(), so the window's handler is called
            // directly.
            window->screenWidthChanged();
        });
        expectBox("box-screen-height", [&] {
            height->setText("abc");
            window->screenHeightChanged();
        });
    }
    expectBox("box-about", [this] { window->showAbout(); });
    // Chooses the target device that the next two scenes need. The vendor is excluded last,
    // because that criterion rules out the very target pictured before it.
    useDeviceWithoutScreenSize();
    if (window->getTargetDevice() != nullptr)
        mainWindow("window-profiles-target");
    else
        missing("window-profiles-target", "no target device was chosen");
    excludeTargetVendor();
}

void ScreenshotTour::addSourcesToBuild() {
    Brenn::Project* project = window->projectManager().getProject();
    // New sources go into the root's first child if that is a folder. The cast gives null for
    // anything else, and the root itself is used then.
    auto* folderItem = project->getRoot()->getChildren().isEmpty()
                           ? nullptr
                           : dynamic_cast<Brenn::Folder*>(project->getRoot()->getChildren()[0]);
    Brenn::Folder* parent = folderItem != nullptr ? folderItem : project->getRoot();
    // The directory is joined without a separator, so its text has to end with one.
    QDir sources(toQString(project->getDirectory()) + "src/parts");
    sources.mkpath(".");
    for (int i = 1; i <= 10; ++i) {
        // Two digits padded with zeros: part01.c to part10.c.
        QString name = QString("part%1.c").arg(i, 2, 10, QChar('0'));
        QFile file(sources.filePath(name));
        // A file that cannot be written is left out of the project too, so the build is not given
        // a source that does not exist.
        if (!file.open(QIODevice::WriteOnly))
            continue;
        // Enough for the compiler to take a moment over each file.
        QByteArray text;
        // File and function number both go into the name, as in part3_0, so the 10 * 150 = 1500
        // functions do not clash when linked together.
        for (int f = 0; f < 150; ++f)
            text += QString("int part%1_%2(int x) { int s = 0; for (int i = 0; i < x; ++i) "
                            "s += i * %2 % 7; return s; }\n")
                        .arg(i)
                        .arg(f)
                        .toLatin1();
        file.write(text);
        new Brenn::Sourcefile(fromQString(".\\src\\parts\\" + name), parent);
    }
    // The items were added to the project directly, so the window's tree has to be rebuilt to show
    // them.
    window->buildProjectTree();
}

void ScreenshotTour::takeBuildScenes() {
    const char* running = "window-build-running";
    if (window->projectManager().getProject() == nullptr) {
        missing(running, "no project is open");
        return;
    }
    addSourcesToBuild();
    auto* progress = window->findChild<QProgressBar*>("buildProgress");
    bool shot = false;
    QTimer watch;
    watch.setInterval(20);
    // Once a few steps are done, while the rest still run.
    connect(&watch, &QTimer::timeout, this, [&] {
        // Only the first moment that fits is pictured: a build under way with at least 4 on its
        // progress bar. Without a progress bar none fits, and the scene is recorded as missing
        // after the build.
        if (shot || !window->isBuilding() || progress == nullptr || progress->value() < 4)
            return;
        shot = true;
        save(running, screenArea());
    });
    // Both this timer and watchModal() fire inside the build() call below, so build() has to keep
    // events running and not return before its box is closed. The timer is stopped before the
    // locals its slot refers to go away.
    watch.start();
    expectBox("box-build-complete", [this] { window->build(); });
    watch.stop();
    if (!shot)
        missing(running, "the build ended before a picture could be taken");

    // A compile error and a warning in the sample's main source.
    QFile source(toQString(window->projectManager().getProject()->getDirectory()) + "src/main.c");
    if (!source.open(QIODevice::Append)) {
        missing("window-build-failed", "cannot change " + source.fileName());
        return;
    }
    // The leading newline keeps the function off the file's last line in case that has no line
    // end.
    source.write("\nint broken(void) { int unused = 1; return undeclared_name; }\n");
    // Closing writes the buffered text out before the build reads the file.
    source.close();
    // The box is pictured with the whole screen, so the window behind it shows too; the scene
    // after it shows the window once the box is gone.
    boxWithScreen = true;
    expectBox("window-build-error-box", [this] { window->build(); });
    boxWithScreen = false;
    mainWindow("window-build-failed");
}

void ScreenshotTour::useDeviceWithoutScreenSize() {
    const char* name = "box-screen-size-unavailable";
    Brenn::Device* device = deviceWithoutScreenWidth(window->projectManager().getProfileDatabase());
    auto* criteria = window->findChild<QListWidget*>("criteriaList");
    auto* tree = window->findChild<QTreeWidget*>("profileTree");
    if (device == nullptr || criteria == nullptr || tree == nullptr) {
        missing(name, "no device without a screen width in the profile database");
        return;
    }
    // The sample project asks for a screen width, which keeps such a device out of the tree;
    // the user deletes that criterion first.
    int row = screenWidthCriterionRow(window->projectManager().getProject());
    // No criterion gives -1, and the count guards against a list shorter than the project's
    // criteria; in both cases nothing is deleted.
    if (row >= 0 && row < criteria->count()) {
        criteria->clearSelection();
        criteria->item(row)->setSelected(true);
        window->deleteCriterionClicked(false);
        pause(kSettleMs);
    }
    // Looked up only after the criterion is gone, because until then the tree leaves the device
    // out.
    QTreeWidgetItem* item = findDeviceItem(*tree, *device);
    if (item == nullptr) {
        missing(name,
                "the profile tree does not list " + toQString(device->getVendor()->getName()) +
                    " " + toQString(device->getName()));
        return;
    }
    tree->clearSelection();
    tree->setCurrentItem(item);
    expectBox(name, [this] { window->useAsTarget(); });
}

void ScreenshotTour::excludeTargetVendor() {
    const char* name = "box-target-unavailable";
    Brenn::Device* target = window->getTargetDevice();
    Brenn::Project* project = window->projectManager().getProject();
    if (target == nullptr || project == nullptr) {
        missing(name, "no target device was chosen");
        return;
    }
    // What the window does once the criterion dialogs have built "Vendor isn't <target's>".
    project->addCriterion(new Brenn::Not(true, target->getVendor()->getName()));
    // The current target now breaks the project's own criteria, and the window is told of the
    // change directly.
    expectBox(name, [this] { window->criteriaChanged(); });
}

void ScreenshotTour::mainWindow(const char* name) {
    pause(kSettleMs);
    save(name, screenArea());
}

void ScreenshotTour::treeMenu(const char* name, QTreeWidget& tree, QTreeWidgetItem* item) {
    if (item == nullptr) {
        missing(name, "the tree " + tree.objectName() + " has no such item");
        return;
    }
    tree.clearSelection();
    tree.setCurrentItem(item);
    // The item must be in view before visualItemRect() is asked for the place to click; the pause
    // lets the tree settle first.
    tree.scrollToItem(item);
    pause(100);
    // As a right click on the item would: the position is in the viewport's coordinates.
    emit tree.customContextMenuRequested(tree.visualItemRect(item).center());
    // Reached only once the slot for the signal has returned, so the menu must be opened without
    // waiting for it to close.
    shootPopup(name);
}

void ScreenshotTour::menuBarMenu(const char* name, const char* menuName) {
    auto* menu = window->findChild<QMenu*>(menuName);
    if (menu == nullptr) {
        missing(name, QString("the window has no menu %1").arg(menuName));
        return;
    }
    // Opens the menu under its title as a click would, and returns while it is still open.
    window->menuBar()->setActiveAction(menu->menuAction());
    shootPopup(name);
}

void ScreenshotTour::shootPopup(const char* name) {
    if (!waitUntil([] { return exposed(QApplication::activePopupWidget()); }, kAppearMs)) {
        missing(name, "the window showed no menu");
        return;
    }
    pause(kSettleMs);
    save(name, screenArea());
    // Asked for again because the menu may have closed by itself during the wait.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    pause(100);
}

void ScreenshotTour::dialog(const char* name, QWidget& shown, bool hideAfter) {
    shown.show();
    // The picture is cut from the screen, so a window lying over the dialog would be in it.
    shown.raise();
    shown.activateWindow();
    if (!waitUntil([&shown] { return exposed(&shown); }, kAppearMs)) {
        missing(name, "the dialog did not show");
        shown.hide();
        return;
    }
    pause(kSettleMs);
    save(name, aroundFrame(shown));
    if (hideAfter)
        shown.hide();
    pause(100);
}

void ScreenshotTour::expectBox(const char* name, const std::function<void()>& action) {
    boxScene = name;
    boxSaved = false;
    // The action must not return before its box is closed, because the picture is taken while it
    // waits. Once boxScene is null again, a later box counts as unexpected, as does a second one
    // within the same action after the first was saved.
    action();
    boxScene = nullptr;
    if (!boxSaved)
        missing(name, "the window showed no box");
}

void ScreenshotTour::watchModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        seenModal = nullptr;
        return;
    }
    // A modal widget seen for the first time is only noted with its time; later ticks measure its
    // age from there. The pointer is just compared, so a box that has gone in the meantime does no
    // harm.
    if (modal != seenModal) {
        seenModal = modal;
        seenSince = clock.elapsed();
        return;
    }
    qint64 age = clock.elapsed() - seenSince;
    // The box gets 400 ms to be painted. One that is not yet exposed is waited for up to 5000 ms
    // and then handled anyway, so the tour does not hang on it.
    if (age < kSettleMs || (!exposed(modal) && age < kAppearMs))
        return;
    // Forgotten before it is closed, so that a next box, even at the same address, gets its own
    // settling time.
    seenModal = nullptr;
    if (boxScene != nullptr && !boxSaved) {
        boxSaved = save(boxScene, boxWithScreen ? screenArea() : aroundFrame(*modal));
    } else {
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        // A box before the first scene is part of starting; one during a scene is a fault.
        bool starting = window == nullptr || !scenesBegun;
        QString kind = starting ? "box-at-start-up" : "unexpected";
        // The counter and the file number can part: with unexpected-1.png left by an earlier run,
        // the first such box counts as 1 but is saved as unexpected-2.png.
        int number = starting ? ++startUpBoxes : ++unexpected;
        report(QString("%1 \"%2\": %3").arg(kind, modal->windowTitle(), text));
        // Numbered on from the pictures of an earlier run into the same folder.
        while (folder.exists(QString("%1-%2.png").arg(kind).arg(number)))
            ++number;
        save(QString("%1-%2").arg(kind).arg(number).toLatin1().constData(), aroundFrame(*modal));
    }
    // Ends the box's event loop, which lets the call that opened it, and the scene waiting on it,
    // go on.
    closeModal(modal);
}

bool ScreenshotTour::save(const char* name, const QRect& area) {
    // Window 0 stands for the whole screen, so menus, window frames and whatever else lies in the
    // area are in the picture.
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
        0, area.x(), area.y(), area.width(), area.height());
    QString path = folder.absoluteFilePath(QString(name) + ".png");
    // A failed grab or write is recorded as a missing scene here, so callers that ignore the
    // result still affect the exit code.
    if (picture.isNull() || !picture.save(path, "PNG")) {
        missing(name, "could not grab the screen into " + path);
        return false;
    }
    written << path;
    report("wrote " + path);
    return true;
}

void ScreenshotTour::missing(const char* name, const QString& reason) {
    missed << QString(name) + ": " + reason;
    report(QString("missing %1: %2").arg(name, reason));
}

// An unset and an empty variable both mean no tour and give null. The caller owns the tour and has
// to call start() on it; until then it only watches for boxes.
std::unique_ptr<ScreenshotTour> screenshotTourFromEnvironment() {
    QString folder = qEnvironmentVariable("VL_SCREENSHOTS");
    if (folder.isEmpty())
        return nullptr;
    return std::make_unique<ScreenshotTour>(folder);
}

} // namespace Gui
