// "Select phone" in the window: DialogPhoneChooser is the window's Brenn::PhoneChooser. It runs
// the device dialog of libvl_gui_links.so (Links.h) through the window's DialogRunner seam. GUI
// thread only.
#pragma once

#include "Dialogs.h"
#include "Links.h"

#include "bluetooth/Phone.h"

#include <QString>

#include <memory>

class ProjectManager;

namespace Gui {

// The phone dialog as the window shows it (the application's icon, the kit's device icon);
// nullptr with the reason when the library cannot be opened.
std::unique_ptr<PhoneSearch> newPhoneSearch(QString* why);

class DialogPhoneChooser : public Brenn::PhoneChooser {
public:
    // Becomes `manager`'s device choice. `seams` must outlive this.
    DialogPhoneChooser(ProjectManager& manager, const Seams& seams);

    int chooseDevices(unsigned char stackBytes[6]) override;

private:
    const Seams& seams;
};

} // namespace Gui
