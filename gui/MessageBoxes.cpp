/*
 * Sends message boxes to an installed replacement or, while `installed` is null, to the
 * QMessageBox ones, which are made at first use.
 */
#include "MessageBoxes.h"

#include <QMessageBox>

namespace {

MessageBoxes* installed = nullptr;

QtMessageBoxes& realBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

} // namespace

MessageBoxes& MessageBoxes::instance() { return installed ? *installed : realBoxes(); }

// Returns null when the real boxes were in use, so handing the result back to setInstance()
// restores the earlier state in either case.
MessageBoxes* MessageBoxes::setInstance(MessageBoxes* boxes) {
    MessageBoxes* previous = installed;
    installed = boxes;
    return previous;
}

void QtMessageBoxes::warning(const QString& title, const QString& text, QWidget* parent) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void QtMessageBoxes::information(const QString& title, const QString& text, QWidget* parent) {
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

// An answer other than Yes counts as no.
bool QtMessageBoxes::question(const QString& title, const QString& text, QWidget* parent) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
