// Brenn::VcprojParser turns a Visual C++ project file of format version 8.00 into a new,
// unsaved Brenn::Project: filters become folders, file entries source files, and the compiler,
// librarian and linker tool settings become project properties. Values are copied as they
// stand (Visual C++ macros, ";" lists and ".\" paths included); the paths are relative to the
// .vcproj folder, which becomes the project's directory.
//
// Use: VcprojParser parser(path); parser.parseFile(path); Project* p = parser.takeProject();
// or importVcproj(path). Any other version stops the reader: the rest of the file is ignored
// and there is no project. A file that is not read whole (an XML error, a truncated file) gives
// no project from importVcproj, which discards what was read before the error (the reader
// prints its error line).
//
// The parser owns the project until it is taken and deletes an untaken one. One parser per
// file; not safe to share between threads.
#pragma once

#include "project/Project.h"
#include "project/TreeCursor.h"
#include "util/String.h"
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
    // Set by a VisualStudioProject element of another version.
    bool isStopped() const { return stopped; }
    const VLUtil::String& getDirectory() const { return directory; }

    void startElement(const VLUtil::String& name,
                      const VLUtil::StringPairList& attributes) override;
    void endElement(const VLUtil::String& name) override;

private:
    bool stopped = false;
    VLUtil::String directory;
    Project* project = nullptr;
    TreeCursor cursor;
};

// Reads the file at `path`; the new project (owned by the caller) or nullptr. `*read` (when
// given) says how the read ended.
Project* importVcproj(const VLUtil::String& path, Virtanel::XML::ReadResult* read = nullptr);

} // namespace Brenn
