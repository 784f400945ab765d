// InviteDialog: "Invite..." asks for a friend's e-mail address and a message, prefilled with an
// invitation that names the kit's web site. It only collects; the window builds the form post
// from what it holds once the dialog was accepted.
#pragma once

#include "ui_InviteDialog.h"

#include <QDialog>
#include <QString>

class InviteDialog : public QDialog {
    Q_OBJECT

public:
    // `webSite`: the address the invitation points the friend to.
    explicit InviteDialog(const QString& webSite,
                          QWidget* parent = nullptr,
                          Qt::WindowFlags flags = {});

    QString invitee() const { return ui.lineEmail->text(); }
    QString message() const { return ui.lineMessage->toPlainText(); }

    // The letter the message starts as.
    static QString invitationText(const QString& webSite);

public slots:
    void accept() override;

private:
    Ui::Dialog ui;
};
