// The library's side of ../Links.h: the form sender over Qt Network, the phone dialog over Qt
// Bluetooth, and the one exported entry.
#include "PhoneChooserDialog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

class NetworkFormSender : public QObject, public Gui::FormSender {
public:
    explicit NetworkFormSender(QObject* parent) : QObject(parent) {}

    void post(const QString& host,
              const QString& path,
              const QByteArray& body,
              int silenceMs,
              int deadlineMs,
              std::function<void(bool failed)> done) override {
        QNetworkRequest request(QUrl("http://" + host + path));
        request.setRawHeader("Host", host.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The form goes to the service host alone: a 307 or 308 would have it sent elsewhere.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // A server that stops answering ends the post after the time limit rather than never.
        request.setTransferTimeout(silenceMs);
        QNetworkReply* reply = http.post(request, body);
        QTimer::singleShot(deadlineMs, reply, [reply] { reply->abort(); });
        // Through the sender, so that nothing is reported once it is gone.
        connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
            done(reply->error() != QNetworkReply::NoError);
            reply->deleteLater();
        });
    }

private:
    QNetworkAccessManager http{this};
};

Gui::FormSender* newFormSender(QObject* parent) { return new NetworkFormSender(parent); }

Gui::PhoneSearch* newPhoneSearch(const QIcon& deviceIcon) {
    auto* dialog = new PhoneChooserDialog;
    dialog->setDeviceIcon(deviceIcon);
    return dialog;
}

const Gui::LinksModule kModule{newFormSender, newPhoneSearch};

} // namespace

extern "C" __attribute__((visibility("default"))) const Gui::LinksModule* vl_gui_links() {
    return &kModule;
}
