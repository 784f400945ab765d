#include "FeedbackDialog.h"

FeedbackDialog::FeedbackDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    ui.setupUi(this);
}

void FeedbackDialog::accept() { QDialog::accept(); }
