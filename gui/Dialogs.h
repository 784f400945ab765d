// The window's seams to everything that would wait for a person: message boxes, file dialogs
// and the modal run of its own dialogs. Buildtool and the dialogs call these and nothing else,
// so that tests can see each box and answer it without a modal loop. The real implementations
// (realDialogs()) show the standard Qt boxes and dialogs; they live for the whole process.
//
// A Seams value only points at implementations; whoever fills one keeps them alive while the
// window uses them. Call on the GUI thread.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace Gui {

// Message boxes, without parent unless named, and with the buttons named; each returns when
// it was closed.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // One OK button.
    virtual void warning(const QString& title, const QString& text) = 0;
    // One OK button.
    virtual void information(const QString& title, const QString& text) = 0;
    // Yes and No; true for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    // A box whose text is rich text (the about box), default OK button.
    virtual void richText(const QString& title, const QString& text) = 0;
    // As warning() and information(), over `parent`: for what arrives once the window is on
    // show (the update checks' answers). These defaults leave the parent out.
    virtual void warningOver(QWidget* parent, const QString& title, const QString& text) {
        (void)parent;
        warning(title, text);
    }
    virtual void informationOver(QWidget* parent, const QString& title, const QString& text) {
        (void)parent;
        information(title, text);
    }
};

// The standard file dialogs. Each starts in `folder` (absolute; the window names it, so that no
// dialog depends on the process's current folder) and returns the chosen path, or "" when
// cancelled. `filter` is Qt's: "Name (*.a *.b);;Other (*)", blanks between the patterns.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QString
    getSaveFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString
    getOpenFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
};

// Runs a dialog the window made (criteria, preferences) modally and returns its result code
// (QDialog::Accepted or QDialog::Rejected). A test implementation fills the dialog's widgets
// by their object names and calls accept() or reject() instead of waiting for a person.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    virtual int exec(QDialog& dialog) = 0;
};

struct Seams {
    MessageBoxes* boxes = nullptr;
    FileDialogs* files = nullptr;
    DialogRunner* dialogs = nullptr;
};

// QMessageBox, QFileDialog and QDialog::exec().
Seams realDialogs();

} // namespace Gui
