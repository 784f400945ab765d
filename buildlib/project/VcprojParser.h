// Brenn::VcprojParser turns a Visual C++ project file of format version 8.00 into a new,
// unsaved Brenn::Project: filters become folders, file entries source files, and the compiler,
// librarian and linker tool settings become project properties. Values are copied as they
// stand (Visual C++ macros, ";" lists and ".\" paths included); the paths are relative to the
// .vcproj folder, which becomes the project's directory.
//
// Use: VcprojParser parser(path); parser.read(path); Project* p = parser.takeProject();
// or importVcproj(path). Visual C++ writes files in the machine's code page (windows-1251,
// gb2312, ...), which the XML reader does not know: read() turns such a file into UTF-8 first
// (with iconv) and reads that; parseFile() reads the bytes as the other readers do.
//
// Windows ignores letter case, so a project may name "Checkbox.cpp" for "CheckBox.cpp": a
// source path that names no file as written but one when case is ignored is stored as the
// file on disk; one that names no file in any form (an absolute "G:\" path) is stored as
// written and listed in getMissingSources(). Any other version stops the reader: the rest of the
// file is ignored and there is no project. A file that is not read whole (an XML error, a truncated
// file) gives no project from importVcproj, which discards what was read before the error (the
// reader prints its error line).
//
// The parser owns the project until it is taken and deletes an untaken one. One parser per
// file; not safe to share between threads.
#pragma once

#include "project/Project.h"
#include "project/TreeCursor.h"
#include "util/String.h"
#include "util/Vector.h"
#include "xml/XMLParser.h"

namespace Brenn {

class VcprojParser : public Virtanel::XML::XMLParser {
public:
    // Takes the project's directory from `path`; reading is parseFile(path).
    explicit VcprojParser(const VLUtil::String& path);
    ~VcprojParser() override;
    VcprojParser(const VcprojParser&) = delete;
    VcprojParser& operator=(const VcprojParser&) = delete;

    // The project read, now owned by the caller; nullptr when there is none.
    Project* takeProject();
    // As parseFile(), converting a file declared in an encoding the reader does not know to
    // UTF-8 first. A file that is not valid text in its encoding is Malformed, at the line of
    // the first bad byte.
    Virtanel::XML::ReadResult read(const VLUtil::String& path);
    // Source paths read so far that name no file, in the order read.
    const VLUtil::Vector<VLUtil::String>& getMissingSources() const { return missingSources; }
    // Set by a VisualStudioProject element of another version.
    bool isStopped() const { return stopped; }
    // The Version attribute of the element that stopped the reader ("" without one).
    const VLUtil::String& getStoppedVersion() const { return stoppedVersion; }
    const VLUtil::String& getDirectory() const { return directory; }

    void startElement(const VLUtil::String& name,
                      const VLUtil::StringPairList& attributes) override;
    void endElement(const VLUtil::String& name) override;

private:
    VLUtil::String sourceOnDisk(const VLUtil::String& path);

    bool stopped = false;
    VLUtil::String stoppedVersion;
    VLUtil::String directory;
    Project* project = nullptr;
    TreeCursor cursor;
    VLUtil::Vector<VLUtil::String> missingSources{4};
};

// Reads the file at `path` with VcprojParser::read(); the new project (owned by the caller) or
// nullptr. `*read` (when given) says how the read ended; `*missing` (when given) receives the
// source paths that name no file; `*why` (when given) is set, when there is no project, to one
// line naming the file and the reason: the reader's (ReadResult::describe), the other format
// version, or that the file holds no Visual C++ project.
Project* importVcproj(const VLUtil::String& path,
                      Virtanel::XML::ReadResult* read = nullptr,
                      VLUtil::Vector<VLUtil::String>* missing = nullptr,
                      VLUtil::String* why = nullptr);

} // namespace Brenn
