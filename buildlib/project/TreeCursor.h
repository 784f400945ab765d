// Where a reader of a project tree stands: the item that the next Folder or File element goes
// into. Every tree element saves the position it started from and gets it back at its end, so
// the position always matches the document's nesting, also for elements that were ignored,
// trees inside a file element and a project element that replaces an earlier one.
//
// Internal to the project readers; not safe to share between threads.
#pragma once

#include "project/Project.h"

#include "util/StringPairList.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace Brenn {

// `text` equals `literal`; compares in place, where comparing with a String would first copy
// the literal (the readers compare every element and attribute name several times).
inline bool isText(const VLUtil::String& text, std::string_view literal) {
    return static_cast<size_t>(text.length()) == literal.size() &&
           std::memcmp(text.c_str(), literal.data(), literal.size()) == 0;
}

// The attribute's value, or nullptr when the element does not have it.
inline const VLUtil::String* findAttribute(const VLUtil::StringPairList& attributes,
                                           std::string_view name) {
    for (const VLUtil::StringPair& pair : attributes) {
        if (isText(pair.key, name))
            return &pair.value;
    }
    return nullptr;
}

// The attribute's value, "" when the element does not have it.
inline VLUtil::String attributeValue(const VLUtil::StringPairList& attributes,
                                     std::string_view name) {
    const VLUtil::String* value = findAttribute(attributes, name);
    return value != nullptr ? *value : VLUtil::String();
}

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

    // The reader stands inside a File element.
    bool insideFile() const {
        return current != nullptr && current->getType() == ProjectItem::SourcefileType;
    }

    // A Folder (isFolder) or File element starts: a folder named `text`, or a source file with
    // the path `text`, joins folder(); nothing is made while there is no project.
    // Folders nested deeper than kMaxDepth are not made: what they hold joins the deepest
    // folder, so that no file is lost and the tree stays shallow enough for the recursive
    // writer and destructor.
    void enterItem(bool isFolder, const VLUtil::String& text) {
        Folder* into = folder();
        ProjectItem* item = nullptr;
        if (into == nullptr) {
            // no project yet: the element only keeps the nesting
        } else if (!isFolder) {
            item = new Sourcefile(text, into);
        } else if (depthOf(into) < kMaxDepth) {
            item = new Folder(into, text);
        } else if (!reportedDepth) {
            std::printf("Folders nested deeper than %d levels are merged into the last.\n",
                        kMaxDepth);
            reportedDepth = true;
        }
        enter(item);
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

    static constexpr int kMaxDepth = 256;

private:
    static int depthOf(const ProjectItem* item) {
        int depth = 0;
        for (; item->getParent() != nullptr; item = item->getParent())
            ++depth;
        return depth;
    }

    bool reportedDepth = false;
    Folder* root = nullptr;
    ProjectItem* current = nullptr;
    std::vector<ProjectItem*> stack;
};

} // namespace Brenn
