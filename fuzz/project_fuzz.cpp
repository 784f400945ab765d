// Any bytes as a project file: the reader must not crash, leak or hang, and what it read must
// survive a save: writing the project, reading that text and writing again gives the same text.
#include "FuzzInput.h"

#include "project/ProjectParser.h"

#include <memory>
#include <string>

namespace {

std::string reread(const std::string& text) {
    std::string path = Fuzz::asFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Brenn::ProjectParser parser(path.c_str());
    std::unique_ptr<Brenn::Project> project(parser.takeProject());
    if (project == nullptr)
        Fuzz::fail("a written project does not read back");
    const VLUtil::String& again = project->toXml();
    return std::string(again.c_str(), again.length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::silenceStdout();
    std::string path = Fuzz::asFile(data, size);
    std::unique_ptr<Brenn::Project> project;
    {
        Brenn::ProjectParser parser(path.c_str());
        project.reset(parser.takeProject());
    }
    if (project == nullptr)
        return 0;
    const VLUtil::String& written = project->toXml();
    std::string first(written.c_str(), written.length());
    if (reread(first) != first)
        Fuzz::fail("save, read, save changed the project text");
    return 0;
}
