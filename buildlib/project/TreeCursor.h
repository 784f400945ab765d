// Where a reader of a project tree stands: the item that the next Folder or File element goes
// into. Every tree element saves the position it started from and gets it back at its end, so
// the position always matches the document's nesting, also for elements that were ignored,
// trees inside a file element and a project element that replaces an earlier one.
//
// Internal to the project readers; not safe to share between threads.
#pragma once

#include "project/Project.h"

#include <vector>

namespace Brenn {

class TreeCursor {
public:
    // A new project: every saved position pointed into the old tree and now means its root.
    void reset(Project* project) {
        root = project->getRoot();
        current = root;
        for (ProjectItem*& saved : stack)
            saved = root;
    }

    // The folder a new item joins: the current item if it is a folder, else the folder holding
    // it (a source file has no children). nullptr while there is no project.
    Folder* folder() const {
        ProjectItem* item = current != nullptr ? current : root;
        if (item == nullptr)
            return nullptr;
        return item->getType() == ProjectItem::FolderType ? static_cast<Folder*>(item)
                                                          : item->getParent();
    }

    // A tree element starts; `item` is what it made (nullptr when it was ignored).
    void enter(ProjectItem* item) {
        stack.push_back(current);
        if (item != nullptr)
            current = item;
    }

    // A tree element ends.
    void leave() {
        if (stack.empty())
            return;
        current = stack.back();
        stack.pop_back();
    }

private:
    Folder* root = nullptr;
    ProjectItem* current = nullptr;
    std::vector<ProjectItem*> stack;
};

} // namespace Brenn
