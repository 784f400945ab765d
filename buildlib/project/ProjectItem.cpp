/*
 * Builds the project tree, writes it as XML and works out a file's name, kind and place from its
 * path. An item joins its parent's child list while it is being constructed, and deleting it
 * deletes its subtree. Writing runs down the tree: writeXml() gathers one std::string through the
 * appendXml() overrides, and a folder passes its children on one level deeper. A source file finds
 * its name by an offset into the path, or from a stored copy when no offset serves.
 */
#include "project/ProjectItem.h"

#include "util/Paths.h"
#include "util/Text.h"
#include "xml/XMLEscape.h"

#include <strings.h>

#include <cstring>

namespace Brenn {

namespace {

// A level of zero or less writes nothing; cast to size_t, a negative one would become a huge
// count.
void appendTabs(std::string& out, int32_t level) {
    if (level > 0)
        out.append(static_cast<size_t>(level), '\t');
}

// Where the file name starts in the path, from the end through a plain pointer; -1 when the
// last piece is "." or "..", whose name depends on the current directory (getFileName() makes
// the path absolute against it), so that VLUtil::getFileName must tell it.
int32_t fileNameStart(const VLUtil::String& path) {
    const char* bytes = path.c_str();
    int32_t start = path.length();
    while (start > 0 && bytes[start - 1] != '/' && bytes[start - 1] != '\\')
        --start;
    const char* last = bytes + start;
    const int32_t length = path.length() - start;
    // "src/.." gives -1, but "src/..." gives 4. A path that ends in a separator gives its own
    // length, and so an empty name.
    if ((length == 1 && last[0] == '.') || (length == 2 && last[0] == '.' && last[1] == '.'))
        return -1;
    return start;
}

} // namespace

ProjectItem::ProjectItem(Folder* parent, int32_t type, const VLUtil::String& name)
    : type(type), name(name), children(type == SourcefileType ? 0 : 4), parent(parent) {
    if (parent != nullptr) {
        ProjectItem* asItem = parent;
        // Read before add(), so it is the place the item is about to take: 2 for a third child.
        index = asItem->children.size();
        asItem->children.add(this);
    }
}

// The item does not leave its parent's list here; removeChild() takes the pointer out before it
// deletes the child.
ProjectItem::~ProjectItem() {
    for (ProjectItem* child : children)
        delete child;
}

VLUtil::String ProjectItem::getName() const { return name; }

void ProjectItem::setName(const VLUtil::String& newName) { name = newName; }

int32_t ProjectItem::indexOf(const ProjectItem* child) const {
    for (int32_t i = 0; i < children.size(); ++i) {
        if (children[i] == child)
            return i;
    }
    return -1;
}

void ProjectItem::removeChild(int32_t at) {
    if (at < 0 || at >= children.size())
        return;
    ProjectItem* child = children[at];
    children.remove(at);
    delete child;
}

void ProjectItem::writeXml(VLUtil::String& out, int32_t level) const {
    std::string text;
    appendXml(text, level);
    out += VLUtil::String(text.data(), static_cast<int32_t>(text.size()));
}

void ProjectItem::appendChildren(std::string& out, int32_t level) const {
    for (const ProjectItem* child : children)
        child->appendXml(out, level);
}

Folder::Folder(Folder* parent, const VLUtil::String& name)
    : ProjectItem(parent, FolderType, name) {}

void Folder::appendXml(std::string& out, int32_t level) const {
    appendTabs(out, level);
    out += "<Folder name=\"";
    Virtanel::XML::appendAttributeValue(out, "name", ProjectItem::getName());
    out += ">\n";
    appendChildren(out, level + 1);
    appendTabs(out, level);
    out += "</Folder>\n";
}

Sourcefile::Sourcefile(const VLUtil::String& path, Folder* parent)
    : ProjectItem(parent, SourcefileType, path), path(path), nameStart(fileNameStart(path)) {
    if (nameStart < 0)
        otherName = VLUtil::getFileName(path);
}

VLUtil::String Sourcefile::getFileName() const {
    if (nameStart < 0)
        return otherName;
    return VLUtil::String(path.c_str() + nameStart, path.length() - nameStart);
}

// getFileName() has to run before nameStart and path change, or the old offset would cut into the
// new path.
void Sourcefile::setName(const VLUtil::String& name) {
    // The name shown stays the one the item was made with.
    otherName = getFileName();
    nameStart = -1;
    ProjectItem::setName(name);
    path = name;
}

void Sourcefile::appendXml(std::string& out, int32_t level) const {
    appendTabs(out, level);
    out += "<File path=\"";
    Virtanel::XML::appendAttributeValue(out, "path", path);
    out += "/>\n";
}

// Not the piece getFileType() judges: for lib.v2.cpp this gives "v2", while getFileType() goes by
// "cpp".
VLUtil::String Sourcefile::getExtension() const {
    VLUtil::Vector<VLUtil::String> parts;
    VLUtil::stringsplit(getFileName(), ".", parts);
    return parts.size() >= 2 ? parts[1] : VLUtil::String();
}

VLUtil::String Sourcefile::getLocation(const VLUtil::String& projectDirectory) const {
    return projectDirectory + VLUtil::toSlashes(path);
}

int32_t getFileType(const VLUtil::String& path) {
    // The whole path is searched, but a dot in a folder name does no harm: "lib.d/make" leaves
    // "d/make", and no entry of the table holds a separator.
    int32_t dot = path.findLastOf('.');
    if (dot < 0)
        return OtherFile;
    const char* extension = path.c_str() + dot + 1;
    // strcasecmp() stops at a zero byte, so without this test a name such as "a.c", zero byte, "x"
    // would pass for a C source.
    if (std::strlen(extension) != static_cast<size_t>(path.length() - dot - 1))
        return OtherFile; // a zero byte inside the name
    static const struct {
        const char* extension;
        int32_t type;
    } kinds[] = {{"c", SourceFile},
                 {"cpp", SourceFile},
                 {"cxx", SourceFile},
                 {"cc", SourceFile},
                 {"lst", ResourceList},
                 {"asm", AssemblerFile},
                 {"s", AssemblerFile}};
    for (const auto& kind : kinds) {
        if (strcasecmp(extension, kind.extension) == 0)
            return kind.type;
    }
    return OtherFile;
}

} // namespace Brenn
