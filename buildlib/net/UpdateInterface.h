// Brenn::UpdateInterface: how the update manager talks to the user. The main window implements
// it with an information box and returns once the user has closed it. Not owned by the update
// manager; called on the thread that runs the update checks.
#pragma once

#include "util/String.h"

namespace Brenn {

class UpdateInterface {
public:
    virtual void showMessage(const VLUtil::String& text) = 0;

protected:
    ~UpdateInterface() = default;
};

} // namespace Brenn
