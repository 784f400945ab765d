/*
 * Fills a form with a ready-made letter that the user may edit before accepting. Accepting passes
 * straight on to QDialog, so the address is not checked here.
 */
#include "InviteDialog.h"

#include "KitIcon.h"

#include <QCoreApplication>

InviteDialog::InviteDialog(const QString& webSite, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    // Must come first: it creates lineMessage and sets the form's own icon, which keepWindowIcon()
    // looks at.
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
    ui.lineMessage->setPlainText(invitationText(webSite));
}

// The site is put in for %1 after the translation, so the text looked up is the same for every
// site.
QString InviteDialog::invitationText(const QString& webSite) {
    // The form's own context, so that one translation file covers the whole dialog.
    return QCoreApplication::translate(
               "Dialog",
               "Hi,\n"
               "\n"
               "I have been trying the new beta release of Velora, and I can recommend it.\n"
               "\n"
               "Velora makes mobile application development for several platforms easier by "
               "taking the porting problems away: you write your programs in C/C++ and they run "
               "on Java ME, with further platforms announced.\n"
               "\n"
               "Sign up for the beta or read more at %1\n")
        .arg(webSite);
}

void InviteDialog::accept() { QDialog::accept(); }
