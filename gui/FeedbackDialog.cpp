/*
 * Sets up the feedback form and its icon; accepting checks none of the input.
 */
#include "FeedbackDialog.h"

#include "KitIcon.h"

FeedbackDialog::FeedbackDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
}

void FeedbackDialog::accept() { QDialog::accept(); }
