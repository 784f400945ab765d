/*
 * Walks the two-level list once and puts each device through meetsAll; selected pointers keep the
 * visiting order.
 */
#include "profiles/Selection.h"

namespace Brenn {

bool meetsAll(const Device& device, const VLUtil::Vector<Criterion*>& criteria) {
    // Entries must not be null. Criteria late in the list see only devices that passed the earlier
    // ones.
    for (const Criterion* criterion : criteria) {
        if (!criterion->evaluate(device))
            return false;
    }
    return true;
}

VLUtil::Vector<Device*> selectDevices(const ProfileDatabase& database,
                                      const VLUtil::Vector<Criterion*>& criteria) {
    VLUtil::Vector<Device*> selected;
    for (const Vendor* vendor : database.vendors()) {
        for (Device* device : vendor->getDevices()) {
            if (meetsAll(*device, criteria))
                selected.add(device);
        }
    }
    return selected;
}

} // namespace Brenn
