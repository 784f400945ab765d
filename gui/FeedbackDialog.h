// FeedbackDialog: "Send feedback" asks for the kind of feedback and its text. It only collects;
// the window builds the form post from what it holds once the dialog was accepted.
#pragma once

#include "ui_FeedbackDialog.h"

#include <QDialog>
#include <QString>

class FeedbackDialog : public QDialog {
    Q_OBJECT

public:
    explicit FeedbackDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The index of the chosen kind in `comboId`: 0 "(please select)", 1 comment, 2 suggestion,
    // 3 bug.
    int kindIndex() const { return ui.comboId->currentIndex(); }
    QString message() const { return ui.lineMessage->toPlainText(); }

public slots:
    void accept() override;

private:
    Ui::FeedbackDialog ui;
};
