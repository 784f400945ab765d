// Brenn::ProjectManagerListener: what a view of the open project hears from ProjectManager
// when the project has been replaced (new, opened, imported). Every operation has an empty
// body, so a listener overrides only what it needs. The manager does not own its listeners;
// a listener stays registered, so it must outlive the manager or never see a replacement.
#pragma once

namespace Brenn {

class ProjectManagerListener {
public:
    // Heard first: the project's properties may all be new.
    virtual void settingsChanged() {}
    // Heard second and third; nothing in the program needs them yet.
    virtual void treeChanged() {}
    virtual void profilesChanged() {}
    // Heard last: the project's criteria, and so the chosen devices, may be new.
    virtual void criteriaChanged() {}

protected:
    ~ProjectManagerListener() = default;
};

} // namespace Brenn
