// The project tree: Brenn::ProjectItem and its two kinds, Brenn::Folder and Brenn::Sourcefile.
// Every item owns its children and deletes them with itself; the parent pointer is not owned.
// The root of a project is a folder named "root" without parent, owned by its Brenn::Project.
// The tree never points at user-interface objects; the main window attaches items to its own.
//
// Not safe to share between threads.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <cstdint>
#include <string>

namespace Brenn {

class Folder;

class ProjectItem {
public:
    enum Type : int32_t { FolderType = 0, SourcefileType = 1 };

    ProjectItem(const ProjectItem&) = delete;
    ProjectItem& operator=(const ProjectItem&) = delete;

    virtual VLUtil::String getName() const;
    virtual void setName(const VLUtil::String& name);
    virtual int32_t getType() const = 0;
    // Appends the item's element (and its children's) to `out`, `level` tabs deep.
    virtual void writeXml(VLUtil::String& out, int32_t level) const;
    // The same into a std::string, which the project writer fills for a whole file at once.
    virtual void appendXml(std::string& out, int32_t level) const = 0;
    // Deletes every child with its subtree.
    virtual ~ProjectItem();

    Folder* getParent() const { return parent; }
    const VLUtil::Vector<ProjectItem*>& getChildren() const { return children; }
    // The position of `child` among the children (by pointer), -1 when it is not one of them.
    int32_t indexOf(const ProjectItem* child) const;
    // Deletes the child at `index` with its subtree; later children move down. An index
    // outside the child list does nothing.
    void removeChild(int32_t index);
    // The position among the parent's children when the item was added; not updated when
    // earlier siblings go (indexOf() is the current position). 0 for a root.
    int32_t getIndex() const { return index; }

protected:
    // Appends the new item to `parent`'s children when there is a parent.
    ProjectItem(Folder* parent, int32_t type, const VLUtil::String& name);

    void appendChildren(std::string& out, int32_t level) const;
    int32_t storedType() const { return type; }

private:
    int32_t index = 0;
    int32_t type;
    VLUtil::String name;
    VLUtil::Vector<ProjectItem*> children{4};
    Folder* parent;
};

class Folder : public ProjectItem {
public:
    Folder(Folder* parent, const VLUtil::String& name);
    int32_t getType() const override { return storedType(); }
    void appendXml(std::string& out, int32_t level) const override;
};

// A source file of the project. The path is kept as written in the project file (normally
// relative to the project folder, possibly with "\" separators); getName() shows the file
// name, worked out from the path when the item is made. A project read makes thousands of
// these, so the name is kept as where it starts in the path, and made as a string only when
// asked for.
class Sourcefile : public ProjectItem {
public:
    Sourcefile(const VLUtil::String& path, Folder* parent);

    VLUtil::String getName() const override { return getFileName(); }
    // Sets the path too, but not the file name that getName() shows.
    void setName(const VLUtil::String& name) override;
    int32_t getType() const override { return storedType(); }
    void appendXml(std::string& out, int32_t level) const override;

    const VLUtil::String& getPath() const { return path; }
    VLUtil::String getFileName() const;
    // The second piece of the file name split at every ".": "cpp" for main.cpp, "b" for a.b.c,
    // "" for a name without ".".
    VLUtil::String getExtension() const;
    // Where the file lies: `projectDirectory` (with its trailing separator) followed by the
    // stored path with every "\" turned into "/".
    VLUtil::String getLocation(const VLUtil::String& projectDirectory) const;

private:
    VLUtil::String path;
    // Where the name starts in the path; -1 when it is not the path's last piece as it stands
    // ("." or ".."), and then the name worked out when the item was made.
    int32_t nameStart;
    VLUtil::String otherName;
};

// What the build does with a file, by the text after the last "." (any case): 1 for C and C++
// sources (c, cpp, cxx, cc), 2 for resource lists (lst), 3 for assembler (asm, s), else 0.
enum FileType : int32_t { OtherFile = 0, SourceFile = 1, ResourceList = 2, AssemblerFile = 3 };
int32_t getFileType(const VLUtil::String& path);

} // namespace Brenn
