/*
 * Gets the device dialog from the links module, runs it through the window's dialog seam and turns
 * the outcome into six bytes or a failure code.
 */
#include "PhoneChoice.h"

#include "KitIcon.h"

#include "project/ProjectManager.h"

#include <cerrno>
#include <cstdio>

namespace Gui {

std::unique_ptr<PhoneSearch> newPhoneSearch(QString* why) {
    const LinksModule* links = linksModule(why);
    if (links == nullptr)
        return nullptr;
    std::unique_ptr<PhoneSearch> search(links->newPhoneSearch(kitIcon("gfx/phone.png")));
    keepWindowIcon(search->dialog());
    return search;
}

DialogPhoneChooser::DialogPhoneChooser(ProjectManager& manager, const Seams& seams) : seams(seams) {
    manager.setPhoneChooser(this);
}

// Returns 1 with all six bytes filled; on the other returns stackBytes is left untouched.
int DialogPhoneChooser::chooseDevices(unsigned char stackBytes[6]) {
    QString why;
    std::unique_ptr<PhoneSearch> search = newPhoneSearch(&why);
    if (search == nullptr) {
        std::printf("The Bluetooth part of VeloraBuild could not be opened: %s\n",
                    why.toLocal8Bit().constData());
        return -ELIBACC;
    }
    const int result = seams.dialogs->exec(search->dialog());
    // Zero means no device, so an accepted dialog without one is handled like a cancelled one. A
    // value of 0x112233445566 is stored as 66 55 44 33 22 11.
    const quint64 value = search->chosenDevice();
    if (result != QDialog::Accepted || value == 0) {
        // A search that could not run is a failure, not a choice the user made.
        return search->failure() != 0 ? -search->failure() : Brenn::kPhoneChoiceCancelled;
    }
    // The stack's order: least significant byte first.
    for (int i = 0; i < 6; ++i)
        stackBytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return 1;
}

} // namespace Gui
