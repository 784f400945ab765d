/*
 * Turns a possibly absent project into a criteria list and leaves the filtering to the overload
 * taking one.
 */
#include "project/DeviceSelection.h"

namespace Brenn {

VLUtil::Vector<Device*> selectDevices(const ProfileDatabase& database, const Project* project) {
    if (project == nullptr)
        return VLUtil::Vector<Device*>();
    return selectDevices(database, project->getCriteria());
}

} // namespace Brenn
