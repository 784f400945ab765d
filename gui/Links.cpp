/*
 * Opens the links library on first use and keeps the outcome, good or bad, for the rest of the
 * run.
 */
#include "Links.h"

#include "platform/Library.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Gui {

// `why` is written on failure only and must not be null then; the reason comes from whichever step
// failed, opening or finding the symbol.
const LinksModule* loadLinksModule(const std::string& path, QString* why) {
    std::string reason;
    void* library = Platform::openLibrary(path.c_str(), &reason);
    void* entry =
        library != nullptr ? Platform::librarySymbol(library, kLinksEntry, &reason) : nullptr;
    if (entry == nullptr) {
        *why = QString::fromStdString(reason);
        return nullptr;
    }
    return reinterpret_cast<const LinksModule* (*)()>(entry)();
}

const LinksModule* linksModule(QString* why) {
    // Declared before `module`, whose one-time initialiser writes it; later calls copy the reason
    // from here without trying again.
    static QString failure;
    static const LinksModule* const module = [] {
        // A program linked with the library (the tests) has it loaded under this name already.
        const QString beside =
            QCoreApplication::applicationDirPath() + "/" + kLinksFolder + "/" + kLinksLibrary;
        const std::string path = QFileInfo::exists(beside) ? beside.toStdString() : kLinksLibrary;
        return loadLinksModule(path, &failure);
    }();
    if (module == nullptr)
        *why = failure;
    return module;
}

} // namespace Gui
