// Any bytes as a Visual C++ project: the importer must not crash, leak or hang, and an imported
// project must save as a project file that reads back to the same text.
#include "FuzzInput.h"

#include "project/ProjectParser.h"
#include "project/VcprojParser.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::silenceStdout();
    std::string path = Fuzz::asFile(data, size);
    std::unique_ptr<Brenn::Project> imported(Brenn::importVcproj(path.c_str()));
    if (imported == nullptr)
        return 0;
    const VLUtil::String& written = imported->toXml();
    std::string text(written.c_str(), written.length());
    std::string savedPath =
        Fuzz::asFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Brenn::ProjectParser parser(savedPath.c_str());
    std::unique_ptr<Brenn::Project> reopened(parser.takeProject());
    if (reopened == nullptr)
        Fuzz::fail("an imported project does not read back");
    const VLUtil::String& again = reopened->toXml();
    if (std::string(again.c_str(), again.length()) != text)
        Fuzz::fail("an imported project changed on save and read");
    return 0;
}
