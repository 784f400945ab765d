#include "Tour.h"

#include "Buildtool.h"
#include "PhoneChooserDialog.h"
#include "QtText.h"

#include "profiles/Criterion.h"
#include "profiles/ProfileDatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>

namespace Tour {

namespace {

// After a window shows: time for the window manager to frame and place it and for Qt to paint.
constexpr int kSettleMs = 400;
// The longest wait for a window, menu or box to show.
constexpr int kAppearMs = 5000;
// Room around a dialog's frame in its picture, so that the frame's shadow and edge show whole.
constexpr int kMargin = 24;
const char kScreenWidth[] = "ScreenSize/X,pixels";

using Answer = std::function<void(QWidget&)>;

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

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

bool exposed(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->windowHandle() != nullptr &&
           widget->windowHandle()->isExposed();
}

QRect screenArea() { return QGuiApplication::primaryScreen()->geometry(); }

QRect aroundFrame(const QWidget& window) {
    return window.frameGeometry()
        .adjusted(-kMargin, -kMargin, kMargin, kMargin)
        .intersected(screenArea());
}

void report(const QString& line) {
    std::fprintf(stderr, "screenshots: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

ModalStep picture(const char* scene, Answer answer = {}) {
    ModalStep step;
    step.scene = scene;
    step.answer = std::move(answer);
    return step;
}

ModalStep reply(Answer answer) { return picture(nullptr, std::move(answer)); }

// The button of a dialog's button box, as a user would press it; a box without one is closed.
void press(QWidget& modal, QDialogButtonBox::StandardButton which) {
    for (auto* buttons : modal.findChildren<QDialogButtonBox*>()) {
        if (QPushButton* button = buttons->button(which)) {
            button->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(&modal))
        which == QDialogButtonBox::Ok ? dialog->accept() : dialog->reject();
    else
        modal.close();
}

void cancel(QWidget& modal) {
    if (qobject_cast<QMessageBox*>(&modal) != nullptr)
        qobject_cast<QDialog*>(&modal)->reject();
    else
        press(modal, QDialogButtonBox::Cancel);
}

void clickRadio(QWidget& dialog, const char* name) {
    if (auto* radio = dialog.findChild<QRadioButton*>(name))
        radio->click();
}

// Chooses the kind of criterion in the criteria dialog and goes on to its own dialog.
Answer chooseKind(const char* radio) {
    return [radio](QWidget& dialog) {
        clickRadio(dialog, radio);
        press(dialog, QDialogButtonBox::Ok);
    };
}

// Types `path` into a file dialog's name field and presses Return.
Answer chooseFile(const QString& path) {
    return [path](QWidget& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) {
            cancel(dialog);
            return;
        }
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

QTreeWidgetItem* findChildItem(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* findDeviceItem(QTreeWidget& tree, const Brenn::Device& device) {
    QString vendor = toQString(device.getVendor()->getName());
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == vendor)
            return findChildItem(tree.topLevelItem(i), toQString(device.getName()));
    return nullptr;
}

// The first folder below the project's top item that holds something.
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
    for (int32_t i = 0; i < criteria.size(); ++i) {
        auto* constant = dynamic_cast<const Brenn::Constant*>(criteria[i]);
        if (constant != nullptr && constant->getName() == kScreenWidth)
            return i;
    }
    return -1;
}

Brenn::Device* deviceWithoutScreenWidth(const Brenn::ProfileDatabase& database) {
    for (Brenn::Vendor* vendor : database.vendors())
        for (Brenn::Device* device : vendor->getDevices())
            if (device->constantValue(kScreenWidth) == -1)
                return device;
    return nullptr;
}

void clickItem(QAbstractItemView& view, const QRect& itemRect) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, itemRect.center());
}

} // namespace

ScreenshotTour::ScreenshotTour(const QString& folderPath, const QString& projectFolderPath)
    : folder(folderPath), projectFolder(projectFolderPath) {
    folder.mkpath(".");
    clock.start();
    modalWatch = new QTimer(this);
    modalWatch->setInterval(50);
    connect(modalWatch, &QTimer::timeout, this, &ScreenshotTour::watchModal);
    modalWatch->start();
}

ScreenshotTour::~ScreenshotTour() = default;

void ScreenshotTour::start(Buildtool& shownWindow) {
    window = &shownWindow;
    QTimer::singleShot(0, this, &ScreenshotTour::run);
}

void ScreenshotTour::run() {
    if (!waitUntil([this] { return exposed(window); }, kAppearMs))
        report("the main window did not show within the time allowed");
    // A maximised window is placed and framed by the window manager after it first shows, and
    // the update checks of start-up say what they found.
    pause(1000);
    // The start-up checks answer after the window shows; their boxes belong to starting.
    if (!waitUntil([this] { return !window->isCheckingForUpdates(); }, 6 * kAppearMs))
        report("the update checks did not end within the time allowed");
    pause(2 * kSettleMs);
    starting = false;
    if (window->projectManager().getProject() == nullptr) {
        // Started without a project: the disabled state is the one scene.
        mainWindow("window-no-project");
    } else {
        takeWindowScenes();
        takeMenuScenes();
        takeCriterionDialogScenes();
        takeServiceDialogScenes();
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
    QCoreApplication::exit(missed.isEmpty() && unexpected == 0 ? 0 : 1);
}

void ScreenshotTour::takeWindowScenes() {
    if (window->findChild<QTabWidget*>("tabPane") == nullptr) {
        missing("window-profiles", "the window has no tabPane");
        return;
    }
    showTab(0);
    mainWindow("window-profiles");
    showTab(1);
    mainWindow("window-settings");
    showTab(0);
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
    treeMenu("menu-file", *projectTree, folderItem ? folderItem->child(0) : nullptr);
    QTreeWidgetItem* vendor = profileTree->topLevelItem(0);
    treeMenu("menu-device", *profileTree, vendor ? vendor->child(0) : nullptr);
    projectTree->clearSelection();
    profileTree->clearSelection();
}

// The criterion dialogs as Add criterion shows them, one kind after the other, each cancelled.
void ScreenshotTour::takeCriterionDialogScenes() {
    auto* add = window->findChild<QPushButton*>("addCriterionButton");
    if (add == nullptr) {
        missing("dialog-criteria", "the window has no addCriterionButton");
        return;
    }
    showTab(0);
    auto click = [add] { add->click(); };
    expectModals(
        click, {picture("dialog-criteria", chooseKind("featureRadio")), picture("dialog-feature")});
    expectModals(click, {reply(chooseKind("constantRadio")), picture("dialog-constant")});
    // The vendor list first, then the device tree, as a user would switch modes.
    Answer showDevices = [this](QWidget& dialog) {
        if (dialog.findChild<QRadioButton*>("deviceRadio") == nullptr) {
            missing("dialog-vendordevice-device", "the dialog has no deviceRadio");
        } else {
            clickRadio(dialog, "deviceRadio");
            pause(kSettleMs);
            saveAround("dialog-vendordevice-device", dialog);
        }
        cancel(dialog);
    };
    expectModals(click,
                 {reply(chooseKind("vendorDeviceRadio")),
                  picture("dialog-vendordevice-vendor", showDevices)});
    triggerAction("dialog-config", "actionPreferences", {picture("dialog-config")});
}

// The web service and phone dialogs as a user meets them, filled in and cancelled; the device
// dialog on a machine without a Bluetooth adapter, whose closing the window reports.
void ScreenshotTour::takeServiceDialogScenes() {
    ModalStep feedback = picture("dialog-feedback");
    feedback.fill = [](QWidget& dialog) {
        if (auto* kind = dialog.findChild<QComboBox*>("comboId"))
            kind->setCurrentIndex(kind->count() > 3 ? 3 : 0);
        if (auto* message = dialog.findChild<QTextEdit*>("lineMessage"))
            message->setPlainText("The emulator window stays black after Build and Run when "
                                  "the project has no resource list.\n\nSteps: new project, "
                                  "add main.c, press F5.");
    };
    triggerAction("dialog-feedback", "actionSend_feedback", {feedback});
    ModalStep invite = picture("dialog-invite");
    invite.fill = [](QWidget& dialog) {
        if (auto* email = dialog.findChild<QLineEdit*>("lineEmail"))
            QTest::keyClicks(email, "friend@example.org");
    };
    triggerAction("dialog-invite", "actionInvite", {invite});
    ModalStep phone = picture("dialog-phone-no-adapter");
    phone.ready = [](QWidget& dialog) {
        auto* chooser = qobject_cast<PhoneChooserDialog*>(&dialog);
        return chooser != nullptr && chooser->failure() != 0;
    };
    // "Failed selecting phone" follows a search that failed.
    triggerAction("dialog-phone-no-adapter", "actionSelect_phone", {phone, reply({})});
}

void ScreenshotTour::takeBoxScenes() {
    // What a user gets by typing a width too small and a height that is no number.
    typeInto("box-screen-width", "lineScreenWidth", "100");
    typeInto("box-screen-height", "lineScreenHeight", "abc");
    showTab(0);
    triggerAction("box-about", "actionAbout_Velora", {picture("box-about")});
    useDeviceWithoutScreenSize();
    if (window->getTargetDevice() != nullptr)
        mainWindow("window-profiles-target");
    else
        missing("window-profiles-target", "no target device was chosen");
    excludeTargetVendor();
}

void ScreenshotTour::addSourcesToBuild() {
    const char* scene = "window-build-running";
    auto* tree = window->findChild<QTreeWidget*>("projectTree");
    if (tree == nullptr) {
        missing(scene, "the window has no projectTree");
        return;
    }
    QDir sources(projectFolder + "/src/parts");
    sources.mkpath(".");
    for (int i = 1; i <= 10; ++i) {
        QString name = QString("part%1.c").arg(i, 2, 10, QChar('0'));
        QFile file(sources.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) {
            missing(scene, "cannot write " + file.fileName());
            return;
        }
        // Enough for the compiler to take a moment over each file.
        QByteArray text;
        for (int f = 0; f < 150; ++f)
            text += QString("int part%1_%2(int x) { int s = 0; for (int i = 0; i < x; ++i) "
                            "s += i * %2 % 7; return s; }\n")
                        .arg(i)
                        .arg(f)
                        .toLatin1();
        file.write(text);
        file.close();
        // Looked up again each time: adding an item fills the tree anew.
        if (!openTreeMenu(scene, *tree, firstFilledFolder(tree->topLevelItem(0))))
            return;
        expectModals([&] { chooseFromPopup(scene, "Add existing item..."); },
                     {reply(chooseFile(file.fileName()))});
    }
}

void ScreenshotTour::takeBuildScenes() {
    const char* running = "window-build-running";
    addSourcesToBuild();
    // Found by object name wherever the window keeps its build's view.
    auto* progress = window->findChild<QProgressBar*>("buildProgress");
    bool shot = false;
    QTimer watch;
    watch.setInterval(20);
    // Once a few steps are done, while the rest still run.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (shot || progress == nullptr || !progress->isVisible() || progress->value() < 4 ||
            progress->value() >= progress->maximum())
            return;
        shot = true;
        save(running, screenArea());
    });
    watch.start();
    triggerAction("box-build-complete", "actionBuild", {picture("box-build-complete")});
    watch.stop();
    if (!shot)
        missing(running, "the build ended before a picture could be taken");

    // A compile error and a warning in the sample's main source, as its editor would save them.
    QFile source(projectFolder + "/src/main.c");
    if (!source.open(QIODevice::Append)) {
        missing("window-build-error-box", "cannot change " + source.fileName());
        missing("window-build-failed", "cannot change " + source.fileName());
        return;
    }
    source.write("\nint broken(void) { int unused = 1; return undeclared_name; }\n");
    source.close();
    ModalStep errorBox = picture("window-build-error-box");
    errorBox.withScreen = true;
    triggerAction("window-build-error-box", "actionBuild", {errorBox});
    mainWindow("window-build-failed");
}

void ScreenshotTour::useDeviceWithoutScreenSize() {
    const char* name = "box-screen-size-unavailable";
    Brenn::Device* device = deviceWithoutScreenWidth(window->projectManager().getProfileDatabase());
    auto* criteria = window->findChild<QListWidget*>("criteriaList");
    auto* remove = window->findChild<QPushButton*>("deleteCriterionButton");
    auto* tree = window->findChild<QTreeWidget*>("profileTree");
    if (device == nullptr || criteria == nullptr || remove == nullptr || tree == nullptr) {
        missing(name, "no device without a screen width in the profile database");
        return;
    }
    // The sample project asks for a screen width, which keeps such a device out of the tree;
    // the user deletes that criterion first.
    int row = screenWidthCriterionRow(window->projectManager().getProject());
    if (row >= 0 && row < criteria->count()) {
        criteria->clearSelection();
        clickItem(*criteria, criteria->visualItemRect(criteria->item(row)));
        remove->click();
        pause(kSettleMs);
    }
    QTreeWidgetItem* item = findDeviceItem(*tree, *device);
    if (item == nullptr) {
        missing(name,
                "the profile tree does not list " + toQString(device->getVendor()->getName()) +
                    " " + toQString(device->getName()));
        return;
    }
    if (!openTreeMenu(name, *tree, item))
        return;
    expectModals([&] { chooseFromPopup(name, "Use as target"); }, {picture(name)});
}

// Add criterion, Vendor/Device, Disallow, the target's vendor checked: the window then says
// that its target is gone.
void ScreenshotTour::excludeTargetVendor() {
    const char* name = "box-target-unavailable";
    Brenn::Device* target = window->getTargetDevice();
    auto* add = window->findChild<QPushButton*>("addCriterionButton");
    if (target == nullptr || add == nullptr) {
        missing(name, "no target device was chosen");
        return;
    }
    QString vendor = toQString(target->getVendor()->getName());
    Answer disallowVendor = [vendor](QWidget& dialog) {
        clickRadio(dialog, "disallowRadio");
        if (auto* list = dialog.findChild<QTreeWidget*>("treeWidget"))
            for (QTreeWidgetItem* item : list->findItems(vendor, Qt::MatchExactly))
                item->setCheckState(0, Qt::Checked);
        press(dialog, QDialogButtonBox::Ok);
    };
    expectModals([add] { add->click(); },
                 {reply(chooseKind("vendorDeviceRadio")), reply(disallowVendor), picture(name)});
}

void ScreenshotTour::showTab(int index) {
    auto* tabs = window->findChild<QTabWidget*>("tabPane");
    if (tabs == nullptr || index >= tabs->count())
        return;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    if (tabs->currentIndex() != index)
        tabs->setCurrentIndex(index);
}

void ScreenshotTour::showTabOf(const QWidget& widget) {
    auto* tabs = window->findChild<QTabWidget*>("tabPane");
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(&widget))
            showTab(i);
}

void ScreenshotTour::mainWindow(const char* name) {
    pause(kSettleMs);
    save(name, screenArea());
}

bool ScreenshotTour::openTreeMenu(const char* name, QTreeWidget& tree, QTreeWidgetItem* item) {
    if (item == nullptr) {
        missing(name, "the tree " + tree.objectName() + " has no such item");
        return false;
    }
    tree.scrollToItem(item);
    QRect area = tree.visualItemRect(item);
    // A right click: the press selects the item, the context menu event asks for the menu.
    tree.clearSelection();
    tree.setCurrentItem(item);
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, area.center(), tree.viewport()->mapToGlobal(area.center()));
    QCoreApplication::sendEvent(tree.viewport(), &event);
    if (!waitUntil([] { return exposed(QApplication::activePopupWidget()); }, kAppearMs)) {
        missing(name, "the window showed no menu");
        return false;
    }
    return true;
}

void ScreenshotTour::treeMenu(const char* name, QTreeWidget& tree, QTreeWidgetItem* item) {
    if (openTreeMenu(name, tree, item))
        shootPopup(name);
}

bool ScreenshotTour::chooseFromPopup(const char* name, const QString& text) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
        missing(name, "no menu is shown");
        return false;
    }
    for (QAction* action : menu->actions()) {
        // As a user reads it: the mnemonic's marker is not part of the entry's words.
        if (QString(action->text()).remove('&') == text) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    missing(name, "the menu has no entry " + text);
    menu->close();
    return false;
}

void ScreenshotTour::menuBarMenu(const char* name, const char* menuName) {
    auto* menu = window->findChild<QMenu*>(menuName);
    if (menu == nullptr) {
        missing(name, QString("the window has no menu %1").arg(menuName));
        return;
    }
    window->menuBar()->setActiveAction(menu->menuAction());
    if (!waitUntil([] { return exposed(QApplication::activePopupWidget()); }, kAppearMs)) {
        missing(name, "the window showed no menu");
        return;
    }
    shootPopup(name);
}

void ScreenshotTour::shootPopup(const char* name) {
    pause(kSettleMs);
    save(name, screenArea());
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    pause(100);
}

void ScreenshotTour::triggerAction(const char* name,
                                   const char* actionName,
                                   std::deque<ModalStep> steps) {
    auto* action = window->findChild<QAction*>(actionName);
    if (action == nullptr || !action->isEnabled()) {
        missing(name, QString("the window has no enabled action %1").arg(actionName));
        return;
    }
    expectModals([action] { action->trigger(); }, std::move(steps));
}

void ScreenshotTour::typeInto(const char* name, const char* lineName, const QString& text) {
    auto* line = window->findChild<QLineEdit*>(lineName);
    if (line == nullptr) {
        missing(name, QString("the window has no %1").arg(lineName));
        return;
    }
    showTabOf(*line);
    expectModals(
        [&] {
            line->setFocus();
            QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(line, text);
            QTest::keyClick(line, Qt::Key_Return);
        },
        {picture(name)});
}

void ScreenshotTour::expectModals(const std::function<void()>& action,
                                  std::deque<ModalStep> steps) {
    expected = std::move(steps);
    action();
    for (const ModalStep& step : expected)
        if (step.scene != nullptr)
            missing(step.scene, "the window showed no such dialog or box");
    expected.clear();
}

void ScreenshotTour::watchModal() {
    if (answering)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        seenModal = nullptr;
        return;
    }
    if (modal != seenModal) {
        seenModal = modal;
        seenSince = clock.elapsed();
        // As a user's click on it would; a dialog shown from a dialog may not get the focus.
        modal->raise();
        modal->activateWindow();
        return;
    }
    qint64 age = clock.elapsed() - seenSince;
    if (age < kSettleMs || (!exposed(modal) && age < kAppearMs))
        return;
    if (!expected.empty() && expected.front().ready && !expected.front().ready(*modal) &&
        age < kAppearMs)
        return;
    seenModal = nullptr;
    answering = true;
    if (expected.empty())
        answerUnexpected(*modal);
    else
        answerExpected(*modal);
    answering = false;
}

void ScreenshotTour::answerExpected(QWidget& modal) {
    ModalStep step = std::move(expected.front());
    expected.pop_front();
    if (step.fill) {
        step.fill(modal);
        pause(100);
    }
    if (step.scene != nullptr)
        step.withScreen ? save(step.scene, screenArea()) : saveAround(step.scene, modal);
    if (step.answer)
        step.answer(modal);
    else
        cancel(modal);
}

void ScreenshotTour::answerUnexpected(QWidget& modal) {
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(&modal))
        text = box->text();
    // A box while the window starts is part of starting; one during a scene is a fault.
    QString kind = starting ? "box-at-start-up" : "unexpected";
    int number = starting ? ++startUpBoxes : ++unexpected;
    report(QString("%1 \"%2\": %3").arg(kind, modal.windowTitle(), text));
    // Numbered on from the pictures of an earlier run into the same folder.
    while (folder.exists(QString("%1-%2.png").arg(kind).arg(number)))
        ++number;
    saveAround(QString("%1-%2").arg(kind).arg(number).toLatin1().constData(), modal);
    cancel(modal);
}

bool ScreenshotTour::save(const char* name, const QRect& area) {
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
        0, area.x(), area.y(), area.width(), area.height());
    QString path = folder.absoluteFilePath(QString(name) + ".png");
    if (picture.isNull() || !picture.save(path, "PNG")) {
        missing(name, "could not grab the screen into " + path);
        return false;
    }
    written << path;
    report("wrote " + path);
    return true;
}

bool ScreenshotTour::saveAround(const char* name, const QWidget& shown) {
    return save(name, aroundFrame(shown));
}

void ScreenshotTour::missing(const char* name, const QString& reason) {
    // Said once: a scene that fails at one step is not missing again at the next.
    for (const QString& line : missed)
        if (line.startsWith(QString(name) + ": "))
            return;
    missed << QString(name) + ": " + reason;
    report(QString("missing %1: %2").arg(name, reason));
}

} // namespace Tour
