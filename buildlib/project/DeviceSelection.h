// The devices a project is built for: those of the database, in vendor and then device order,
// that meet every one of the project's criteria (all of them when it has none). The project
// manager's selectDevices is this with its open project and database.
//
// The result list is the caller's; the devices stay the database's and become invalid at its
// next load. Reads only; safe as long as nobody changes the project or the database meanwhile.
#pragma once

#include "profiles/ProfileDatabase.h"
#include "profiles/Selection.h"
#include "project/Project.h"

namespace Brenn {

// Without a project (nullptr) nothing is selected.
VLUtil::Vector<Device*> selectDevices(const ProfileDatabase& database, const Project* project);

} // namespace Brenn
