// The project tree as text for comparisons: one line per item, two blanks per level,
// "F <name>" for a folder and "S <path>" for a source file.
#pragma once

#include "project/Project.h"

#include <string>

namespace TestSupport {

inline std::string text(const VLUtil::String& s) { return std::string(s.c_str(), s.length()); }

inline void describeTree(const Brenn::ProjectItem* item, int level, std::string& out) {
    for (const Brenn::ProjectItem* child : item->getChildren()) {
        out += std::string(level * 2, ' ');
        if (child->getType() == Brenn::ProjectItem::FolderType)
            out += "F " + text(child->getName()) + "\n";
        else
            out += "S " + text(static_cast<const Brenn::Sourcefile*>(child)->getPath()) + "\n";
        describeTree(child, level + 1, out);
    }
}

inline std::string treeOf(const Brenn::Project& project) {
    std::string out;
    describeTree(project.getRoot(), 0, out);
    return out;
}

} // namespace TestSupport
