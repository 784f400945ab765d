// Fixtures for the window's tests: one QApplication per process, a kit copied into a temporary
// folder and made VELORADIR, and scripted stand-ins for the window's seams that record every
// box and dialog and answer as the test says.
#pragma once

#include "Buildtool.h"
#include "Dialogs.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GuiTest {

// Made on first use with the offscreen platform unless QT_QPA_PLATFORM says otherwise.
QApplication& application();

struct ShownBox {
    std::string kind; // "warning", "information", "question", "richText"
    QString title;
    QString text;
    // The window a box was shown over, null for none.
    const QWidget* parent = nullptr;
};

class ScriptedBoxes : public Gui::MessageBoxes {
public:
    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    void richText(const QString& title, const QString& text) override;
    void warningOver(QWidget* parent, const QString& title, const QString& text) override;
    void informationOver(QWidget* parent, const QString& title, const QString& text) override;

    // Titles of the boxes shown, in order.
    std::vector<QString> titles() const;

    std::vector<ShownBox> shown;
    // Answers to question(), first first; `defaultAnswer` once they run out.
    std::deque<bool> answers;
    bool defaultAnswer = true;
};

struct FileRequest {
    std::string kind; // "save" or "open"
    QString caption;
    QString filter;
    // The folder the dialog was told to start in.
    QString directory;
    // The process's current folder at the time, which no dialog may depend on.
    QString current;
};

class ScriptedFiles : public Gui::FileDialogs {
public:
    QString
    getSaveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString
    getOpenFileName(const QString& caption, const QString& folder, const QString& filter) override;

    // Names to return, first first; "" (cancelled) once they run out.
    std::deque<QString> next;
    std::vector<FileRequest> asked;

private:
    QString
    answer(const char* kind, const QString& caption, const QString& folder, const QString& filter);
};

class ScriptedDialogs : public Gui::DialogRunner {
public:
    int exec(QDialog& dialog) override;

    // Called with each dialog; fills its widgets and returns QDialog::Accepted or Rejected.
    // Without one every dialog is rejected.
    std::function<int(QDialog&)> answer;
    std::vector<QString> shown; // object names
};

// A kit for one test in a temporary folder, VELORADIR while the object lives, with automatic
// update checks off: the repository's kit, with the icons the build made when there are any.
// The window's settings are kept in the test's folder, so that each test starts without any.
// The current directory is the kit's bin folder, as start-up leaves it before the window is
// made, and is restored afterwards.
class GuiKit {
public:
    GuiKit();
    ~GuiKit();
    GuiKit(const GuiKit&) = delete;
    GuiKit& operator=(const GuiKit&) = delete;

    const std::string& kit() const { return kit_; }
    TestSupport::TempDir& dir() { return dir_; }
    Gui::Seams seams() { return Gui::Seams{&boxes, &files, &dialogs}; }
    // A window on `projectPath` ("" for none) with this kit's seams.
    std::unique_ptr<Buildtool> window(const std::string& projectPath = "");
    // The same with the start-up's trace on standard output swallowed.
    std::unique_ptr<Buildtool> quietWindow(const std::string& projectPath = "");
    // Copies the kit's sample project to dir()/name and returns the project file's path.
    std::string copyDemo(const std::string& name = "Demo");

    ScriptedBoxes boxes;
    ScriptedFiles files;
    ScriptedDialogs dialogs;

private:
    TestSupport::TempDir dir_;
    std::string kit_;
    std::string previousKit_;
    bool hadKit_ = false;
    std::string previousDirectory_;
};

// Answers the next modal widget (a real QMessageBox or dialog) from the event loop: `act` gets it
// once it is shown, within `milliseconds`; a box that never comes fails the test.
void whenModal(const std::function<void(QWidget*)>& act, int milliseconds = 5000);

// The widget of `window` with the object name, failing the test when it is not there.
template <typename T> T* child(QObject& window, const char* name) {
    T* found = window.findChild<T*>(name);
    if (found == nullptr)
        ADD_FAILURE() << "no widget named " << name;
    return found;
}

// Runs Quit from the application's event loop, as the menu does, and returns the loop's exit
// code (99 when Quit did not end it within five seconds). Quit must not be called outside the
// loop: an exit without a running loop would end the next modal box at once.
int quitFromEventLoop(Buildtool& window);

// An action's or menu's text as the user reads it: its mnemonic marks ("&File", "Save &&
// quit") taken out.
QString shownText(const QString& text);

// Types `text` into the line edit as a user would and leaves the field (editing finished).
void typeInto(class QLineEdit* line, const QString& text);

} // namespace GuiTest
