/*
 * Builds form bodies by joining percent-encoded values with literal "&" and "=", which encoding
 * keeps out of the values themselves.
 */
#include "FormPost.h"

#include <QUrl>

namespace Gui {

// A blank becomes "%20", not "+": "a b&c" gives "a%20b%26c".
QByteArray formText(const QString& text) { return QUrl::toPercentEncoding(text); }

QByteArray formAddress(const QString& address) { return QUrl::toPercentEncoding(address, "@"); }

// The id is one above the list index, so kindIndex 2 is sent as "id=3".
QByteArray feedbackBody(int kindIndex, const QString& sender, const QString& message) {
    return "id=" + QByteArray::number(kindIndex + 1) + "&sender=" + formAddress(sender) +
           "&message=" + formText(message);
}

QByteArray inviteBody(const QString& sender, const QString& invitee, const QString& message) {
    return "sender=" + formAddress(sender) + "&invitee=" + formAddress(invitee) +
           "&message=" + formText(message);
}

} // namespace Gui
