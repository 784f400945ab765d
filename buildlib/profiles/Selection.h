// Choosing the devices a set of criteria admits: the devices of the database, vendor by vendor
// and device by device in list order, that meet every criterion (an empty list admits all).
// There is no "or": two Is(vendor) criteria for different vendors admit nothing.
//
// The result is a new list owned by the caller; the devices stay the database's and become
// invalid at its next load. Only reads criteria and devices; safe while nobody changes either.
// The project-level form (a null project selects nothing) is
// Brenn::selectDevices in project/DeviceSelection.h.
#pragma once

#include "profiles/Criterion.h"
#include "profiles/ProfileDatabase.h"
#include "util/Vector.h"

namespace Brenn {

// True when no criterion yields false; evaluation stops at the first that does.
bool meetsAll(const Device& device, const VLUtil::Vector<Criterion*>& criteria);

VLUtil::Vector<Device*> selectDevices(const ProfileDatabase& database,
                                      const VLUtil::Vector<Criterion*>& criteria);

} // namespace Brenn
