// The bodies of the web form posts of "Send feedback..." and "Invite..." (the content type
// application/x-www-form-urlencoded). Pure functions; any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace Gui {

// `text` as UTF-8 with every byte but letters, digits and "-", ".", "_", "~" written as "%XX".
QByteArray formText(const QString& text);

// As formText, but an "@" stays as it is, so an ordinary e-mail address goes out unchanged
// while a "+", "&", "=" or blank in it cannot change the form.
QByteArray formAddress(const QString& address);

// "id=" kindIndex + 1 (1 when no kind was chosen), "&sender=", "&message=".
QByteArray feedbackBody(int kindIndex, const QString& sender, const QString& message);

// "sender=", "&invitee=", "&message=".
QByteArray inviteBody(const QString& sender, const QString& invitee, const QString& message);

} // namespace Gui
