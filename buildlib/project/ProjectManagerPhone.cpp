// "Select phone" and "Send to phone": the manager's side of putting a package on a handset.
#include "project/ProjectManager.h"

#include <cstdio>

int32_t ProjectManager::selectPhone() {
    if (phoneChooser == nullptr) {
        Brenn::showReport(executor, "No device chooser to select a phone with\n");
        return 0;
    }
    VLUtil::String address;
    int port = -1;
    int result = Brenn::findPhoneService(*phoneChooser, address, port);
    if (result != 1)
        return result;
    const VLUtil::String oldAddress = configuration->phoneAddress;
    const int32_t oldPort = configuration->phonePort;
    configuration->phoneAddress = address;
    configuration->phonePort = port;
    if (saveConfig())
        return 1;
    // A phone that could not be stored is not chosen: keep what the file still says.
    Brenn::showReport(executor, "Could not save the configuration; the phone is not stored\n");
    configuration->phoneAddress = oldAddress;
    configuration->phonePort = oldPort;
    return 0;
}

int32_t ProjectManager::sendToPhone(const VLUtil::String& runtimePath) {
    std::printf("Should use runtime %s\n", runtimePath.c_str());
    VLUtil::String folder = "Output/" + Brenn::runtimeTag(runtimePath) + "/";
    std::printf("sending %s\n", folder.c_str());
    if (executor == nullptr)
        return -1;
    if (project == nullptr) {
        Brenn::showReport(executor, "No project open to send\n");
        return -1;
    }
    VLUtil::String package =
        Brenn::phonePackagePath(project->getDirectory(), runtimePath, project->getName());
    return executor->execute(
        Brenn::obexpushCommandLine(
            "obexpush", package, configuration->phoneAddress, configuration->phonePort),
        true);
}
