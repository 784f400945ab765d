// The window's two ways out of the machine, sending a web form and looking for a phone, need Qt
// Network and Qt Bluetooth, and those pull in Kerberos, proxy and D-Bus libraries: about 2 ms of
// loading and relocation on every start, for features most sessions never use. They are in a
// library of their own, libvl_gui_links.so (its sources in gui/links/), in the folder links/
// beside VeloraBuild; the program opens it the first time one of them is used. Only the
// interfaces below cross into it, and nothing in it calls back into the program. GUI thread
// only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>
#include <string>

namespace Gui {

class FormSender {
public:
    virtual ~FormSender() = default;
    // Posts the url-encoded form `body` to http://<host><path>, following no redirection (an
    // answer naming another place is an answer like any other). The server may be silent for
    // `silenceMs` at a time and the whole post may take `deadlineMs`. `done` gets whether the
    // post failed, later, on this thread; not after the sender is gone.
    virtual void post(const QString& host,
                      const QString& path,
                      const QByteArray& body,
                      int silenceMs,
                      int deadlineMs,
                      std::function<void(bool failed)> done) = 0;
};

class PhoneSearch {
public:
    virtual ~PhoneSearch() = default;
    // The dialog itself: searching starts when it is shown.
    virtual QDialog& dialog() = 0;
    // The selected device's address as a 48-bit number whose most significant byte is the one
    // written first; 0 when none is selected.
    virtual quint64 chosenDevice() const = 0;
    // 0, or why no device could be looked for (an errno value: ENODEV without an adapter).
    virtual int failure() const = 0;
};

// What the library hands out. Each call makes a new object, owned by the caller.
struct LinksModule {
    // The sender is a QObject child of `parent`.
    FormSender* (*newFormSender)(QObject* parent);
    // `deviceIcon` is shown beside each device found.
    PhoneSearch* (*newPhoneSearch)(const QIcon& deviceIcon);
};

// The name the library is linked and opened by, and its folder beside the program.
constexpr const char* kLinksLibrary = "libvl_gui_links.so";
constexpr const char* kLinksFolder = "links";
// Its one exported symbol: a function returning its LinksModule.
constexpr const char* kLinksEntry = "vl_gui_links";

// Opens the library at `path` (any name dlopen takes); nullptr with the reason in `why`.
const LinksModule* loadLinksModule(const std::string& path, QString* why);
// The library in links/ beside the program (or, where the program was linked with it, that
// copy), opened once; nullptr with the reason, the same each time, when it cannot be.
const LinksModule* linksModule(QString* why);

} // namespace Gui
