#include "project/VcprojParser.h"

#include "util/Paths.h"

namespace Brenn {

namespace {

using VLUtil::String;
using VLUtil::StringPairList;

bool isTree(const String& name) {
    return name == "Filter" || name == "File";
}

} // namespace

VcprojParser::VcprojParser(const String& path) : directory(VLUtil::getAbsoluteDirectory(path)) {}

VcprojParser::~VcprojParser() {
    delete project;
}

Project* VcprojParser::takeProject() {
    Project* taken = project;
    project = nullptr;
    return taken;
}

void VcprojParser::startElement(const String& name, const StringPairList& attributes) {
    if (stopped)
        return;
    if (name == "VisualStudioProject") {
        String version = attributeValue(attributes, "Version");
        if (version != "8,00" && version != "8.00") {
            // Another format: nothing of this file is taken, not even a project read before.
            stopped = true;
            delete project;
            project = nullptr;
            return;
        }
        delete project;
        project = new Project(directory);
        project->setName(attributeValue(attributes, "Name"));
        cursor.reset(project);
        return;
    }
    if (isTree(name)) {
        const bool isFolder = name == "Filter";
        cursor.enterItem(isFolder, attributeValue(attributes, isFolder ? "Name" : "RelativePath"));
        return;
    }
    if (project == nullptr || name != "Tool")
        return;
    const String tool = attributeValue(attributes, "Name");
    if (tool == "VCCLCompilerTool") {
        if (const String* include = attributes.find("AdditionalIncludeDirectories"))
            project->setProperty("additionalIncludeDirectories", *include);
    } else if (tool == "VCLibrarianTool") {
        project->setProperty("configType", "lib");
        project->setProperty("outputPath", project->getName() + ".lib");
    } else if (tool == "VCLinkerTool") {
        project->setProperty("configType", "app");
        project->setProperty("additionalDependencies",
                             attributeValue(attributes, "AdditionalDependencies"));
        project->setProperty("additionalLibraryDirectories",
                             attributeValue(attributes, "AdditionalLibraryDirectories"));
    }
}

void VcprojParser::endElement(const String& name) {
    if (!stopped && isTree(name))
        cursor.leave();
}

Project* importVcproj(const String& path) {
    VcprojParser parser(path);
    parser.parseFile(path);
    return parser.takeProject();
}

} // namespace Brenn
