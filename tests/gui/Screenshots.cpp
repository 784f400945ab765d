// gui_screenshots OUTPUT_FOLDER PROJECT.vlp: pictures of the window for a person to look at,
// taken on a real display (scripts/screenshots.sh runs it under Xvfb). The window runs on the
// kit that VELORADIR names, with the project given; boxes are the real QMessageBox, shown
// without their modal loop so that they can be taken and closed.
#include "Buildtool.h"
#include "ConfigDialog.h"
#include "StartUp.h"
#include "config/Config.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

// Set once in main as an absolute path, before the process enters the kit's folder, so a relative
// argument still refers to the folder the program was called from.
QString outputFolder;
int taken = 0;

// Runs at least ten rounds of events with 30 ms between them, about 300 ms in all. Showing a
// window posts layout and paint events that post others in turn, and a picture taken after a
// single round could miss them.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

// A box alone, under a title bar drawn like a window manager's (Xvfb has none), so that the
// title can be read in the picture.
void shootWindow(QWidget& window, const QString& name) {
    settle();
    // Renders the widget itself rather than the screen, so nothing that lies over the window gets
    // into the picture.
    QPixmap content = window.grab();
    const int bar = 26;
    // Leaves a one pixel frame at the left, right and bottom: content of 400x300 gives a picture
    // of 402x327, with the content drawn at (1, 26).
    QPixmap picture(content.width() + 2, content.height() + bar + 1);
    picture.fill(QColor(60, 60, 60));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(
        QRect(8, 0, picture.width() - 16, bar), Qt::AlignVCenter, window.windowTitle());
    painter.drawPixmap(1, bar, content);
    painter.end();
    QString path = outputFolder + "/" + name + ".png";
    picture.save(path);
    std::printf("%s\n", qPrintable(path));
    ++taken;
}

// Takes the whole primary screen (window id 0) instead of grabbing one widget, because an open
// menu is a top-level window of its own and would be absent from a picture of the main window.
void shoot(const QString& name) {
    settle();
    QString path = outputFolder + "/" + name + ".png";
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s\n", qPrintable(path));
    ++taken;
}

// The boxes the window shows, as the real ones look, each taken in a picture of its own.
class PictureBoxes : public Gui::MessageBoxes {
public:
    // File name for the coming box, without folder or extension. It is not reset after use, so a
    // caller sets it before each step that raises a box; two boxes under one name would write the
    // same file.
    QString nextName = "box";

    void warning(const QString& title, const QString& text) override {
        show(QMessageBox::Warning, title, text, QMessageBox::Ok, Qt::AutoText);
    }
    void information(const QString& title, const QString& text) override {
        show(QMessageBox::Information, title, text, QMessageBox::Ok, Qt::AutoText);
    }
    // Answers yes without waiting for anybody, so the code that asked goes on as if Yes had been
    // pressed.
    bool question(const QString& title, const QString& text) override {
        show(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, Qt::AutoText);
        return true;
    }
    void richText(const QString& title, const QString& text) override {
        show(QMessageBox::NoIcon, title, text, QMessageBox::Ok, Qt::RichText);
    }

private:
    // Uses show() and not exec(), which would block until somebody pressed a button. The event
    // rounds in shootWindow get the box painted, and it is closed before it leaves the scope.
    void show(QMessageBox::Icon icon,
              const QString& title,
              const QString& text,
              QMessageBox::StandardButtons buttons,
              Qt::TextFormat format) {
        QMessageBox box(icon, title, text, buttons);
        box.setTextFormat(format);
        box.show();
        shootWindow(box, nextName);
        box.close();
    }
};

// Stands in for both file dialogs: hands out the path put in `next` once, and an empty name after
// that, which is also what Qt's file dialogs return when cancelled.
class NoFiles : public Gui::FileDialogs {
public:
    QString next;
    QString getSaveFileName(const QString&, const QString&) override { return take(); }
    QString getOpenFileName(const QString&, const QString&) override { return take(); }

private:
    QString take() {
        QString name = next;
        next.clear();
        return name;
    }
};

class NoDialogs : public Gui::DialogRunner {
public:
    // 0 is QDialog::Rejected, so every dialog run through here counts as cancelled and is never
    // shown.
    int exec(QDialog&) override { return 0; }
};

// Searches all levels of the tree for the exact name and returns the first match, or nullptr when
// there is none.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& name) {
    QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Calls the window's menu slot directly instead of sending a mouse event. `menu` has to be the one
// the window opens for that kind of item, since it is the one hidden afterwards. An item that is
// not in the tree is passed over without a picture.
void contextMenu(
    Buildtool& window, QTreeWidget* tree, const QString& item, QMenu& menu, const QString& name) {
    QTreeWidgetItem* found = findItem(tree, item);
    if (found == nullptr)
        return;
    tree->clearSelection();
    found->setSelected(true);
    QRect place = tree->visualItemRect(found);
    // visualItemRect gives viewport coordinates, while the slot is handed a point in the tree's
    // own, so the centre is mapped from one to the other.
    window.projectMenuRequested(tree->viewport()->mapTo(tree, place.center()));
    shoot(name);
    menu.hide();
}

// Opens a menu by making it the bar's active one and highlights its first entry. `name` is the
// menu's object name and must exist, and the menu needs at least one action.
void menuBarMenu(Buildtool& window, const char* name, const QString& picture) {
    auto* menu = window.findChild<QMenu*>(name);
    window.menuBar()->setActiveAction(menu->menuAction());
    settle();
    menu->setActiveAction(menu->actions().first());
    shoot(picture);
    menu->hide();
    // Leaves no title highlighted in the bar, so the next picture starts from a plain window.
    window.menuBar()->setActiveAction(nullptr);
}

void editField(QLineEdit* line, const QString& text) {
    line->setFocus();
    line->setText(text);
    // setText does not emit editingFinished, which normally comes with Return or the loss of
    // focus, so it is emitted by hand to run the handlers that check the field.
    emit line->editingFinished();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_screenshots OUTPUT_FOLDER PROJECT.vlp\n");
        return 64;
    }
    outputFolder = QDir(argv[1]).absolutePath();
    QDir().mkpath(outputFolder);
    Gui::makeKitFolderAbsolute();
    // With argv + 1 the output folder takes the place of the program name and the project becomes
    // the first real argument, hence the count of 2.
    VLUtil::String project = Gui::projectPathFromArguments(2, argv + 1);
    Gui::enterKitFolder("bin");
    QApplication application(argc, argv);
    // Boxes and windows are closed one after another here; by default, closing the last visible
    // one would ask the application to quit.
    application.setQuitOnLastWindowClosed(false);
    PictureBoxes boxes;
    NoFiles files;
    NoDialogs dialogs;
    // Holds pointers to the three locals above, which therefore have to outlive every window
    // opened with it.
    Gui::Seams seams{&boxes, &files, &dialogs};

    {
        std::unique_ptr<Buildtool> empty = Gui::openMainWindow("", seams);
        empty->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        shoot("main-no-project");
    }
    std::unique_ptr<Buildtool> window = Gui::openMainWindow(project, seams);
    auto* tabs = window->findChild<QTabWidget*>("tabPane");
    auto* tree = window->findChild<QTreeWidget*>("projectTree");
    // Without a window manager nothing maximises; take the screen as a maximised window would.
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    // An item under a collapsed parent has no visible rectangle, and the context menus below are
    // placed by that rectangle.
    tree->expandAll();
    tabs->setCurrentIndex(0);
    shoot("main-profiles");
    tabs->setCurrentIndex(1);
    shoot("main-settings");
    tabs->setCurrentIndex(0);

    contextMenu(*window, tree, "Demo", window->rootMenu(), "context-project");
    contextMenu(*window, tree, "src", window->folderMenu(), "context-folder");
    contextMenu(*window, tree, "main.c", window->fileMenu(), "context-file");
    menuBarMenu(*window, "menuFile", "menu-file");
    menuBarMenu(*window, "menuInvite_a_friend", "menu-services");

    boxes.nextName = "warning-screen-width";
    editField(window->findChild<QLineEdit*>("lineScreenWidth"), "100");
    boxes.nextName = "warning-screen-height";
    editField(window->findChild<QLineEdit*>("lineScreenHeight"), "abc");
    boxes.nextName = "warning-save-failed";
    // The folder does not exist, so the new project cannot be written there and the warning about
    // saving comes up.
    files.next = QDir::tempPath() + "/no/such/folder/x.vlp";
    window->newProject();
    boxes.nextName = "about";
    window->findChild<QAction*>("actionAbout_Velora")->trigger();

    {
        // The preferences with the build settings filled in, and the warning for bad jobs.
        Config config;
        config.fileTypes.add(FileAssociation{"c", "Notepad %file"});
        config.jobs = 8;
        config.compilerLauncher = "distcc";
        // The dialog works on the Config by pointer, so `config` is declared first and destroyed
        // last.
        ConfigDialog preferences(&config);
        preferences.setMessageBoxes(&boxes);
        preferences.show();
        shootWindow(preferences, "preferences");
        preferences.findChild<QLineEdit*>("lineJobs")->setText("eight");
        boxes.nextName = "warning-preferences-jobs";
        preferences.accept();
    }

    window.reset();
    return taken > 0 ? 0 : 1;
}
