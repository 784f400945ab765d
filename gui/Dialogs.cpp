/*
 * Implements the dialog interfaces with Qt's own modal boxes and hands them out as one set of
 * pointers. Each call blocks its caller in a nested event loop until the user answers, so other
 * events can be handled meanwhile.
 */
#include "Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace Gui {

namespace {

class QtMessageBoxes : public MessageBoxes {
public:
    void warning(const QString& title, const QString& text) override {
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    }
    void information(const QString& title, const QString& text) override {
        QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
    }
    bool question(const QString& title, const QString& text) override {
        // Closing the box with Escape counts as No, so only an explicit Yes gives true.
        return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    void warningOver(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    }
    void informationOver(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    }
    void richText(const QString& title, const QString& text) override {
        // Built by hand because the static helpers leave Qt to guess whether the text is rich.
        // With no button added, exec() supplies OK.
        QMessageBox box(nullptr);
        box.setWindowTitle(title);
        box.setTextFormat(Qt::RichText);
        box.setText(text);
        box.exec();
    }
};

class QtFileDialogs : public FileDialogs {
public:
    QString
    getSaveFileName(const QString& caption, const QString& folder, const QString& filter) override {
        return QFileDialog::getSaveFileName(nullptr, caption, folder, filter);
    }
    QString
    getOpenFileName(const QString& caption, const QString& folder, const QString& filter) override {
        return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
    }
};

class ModalDialogRunner : public DialogRunner {
public:
    int exec(QDialog& dialog) override { return dialog.exec(); }
};

} // namespace

Seams realDialogs() {
    // Built on the first call and shared by all later ones: the returned struct copies only the
    // pointers, so callers must not delete them.
    static QtMessageBoxes boxes;
    static QtFileDialogs files;
    static ModalDialogRunner dialogs;
    return Seams{&boxes, &files, &dialogs};
}

} // namespace Gui
