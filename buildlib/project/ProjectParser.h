// Brenn::ProjectParser reads one project file (*.vlp) into a new Brenn::Project. Constructing
// the parser reads the whole file; takeProject() then hands the project to the caller.
//
// The result is null when the file could not be read whole (it could not be opened, or it
// breaks off at an XML error, a truncated file for one: what came before the error is not the
// project, so none is given; readResult() says why), and when it held no Project element.
// Unknown elements and attributes are ignored; a missing attribute reads as "".
//
// A front end that shows such a file as partly read (and never saves it over the file unasked)
// takes what came before the XML error with takeReadPart().
//
// The parser owns the project until it is taken and deletes an untaken one. One parser per
// file; not safe to share between threads.
#pragma once

#include "project/Project.h"
#include "project/TreeCursor.h"
#include "util/String.h"
#include "xml/XMLParser.h"

namespace Brenn {

class ProjectParser : public Virtanel::XML::XMLParser {
public:
    explicit ProjectParser(const VLUtil::String& path);
    ~ProjectParser() override;
    ProjectParser(const ProjectParser&) = delete;
    ProjectParser& operator=(const ProjectParser&) = delete;

    // The project read, now owned by the caller; nullptr when the file was not read whole,
    // held no Project element, or when it was taken already.
    Project* takeProject();
    // For a file that broke off at an XML error (readResult() Malformed) after its Project
    // element: the project read before the error, now owned by the caller. It is not the file's
    // project; nullptr in every other case, or when it was taken already.
    Project* takeReadPart();
    const Project* getProject() const { return project; }
    // How reading the file ended (isWhole() for a file without a project, too).
    const Virtanel::XML::ReadResult& readResult() const { return read; }
    // The absolute folder of the project file, with a trailing separator.
    const VLUtil::String& getDirectory() const { return directory; }

    void startElement(const VLUtil::String& name,
                      const VLUtil::StringPairList& attributes) override;
    void endElement(const VLUtil::String& name) override;

private:
    Project* project = nullptr;
    Project* readPart = nullptr;
    VLUtil::String directory;
    Virtanel::XML::ReadResult read;
    TreeCursor cursor;
    bool criteriaSeen = false;
};

} // namespace Brenn
