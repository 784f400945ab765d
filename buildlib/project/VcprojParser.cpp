#include "project/VcprojParser.h"

#include "util/Paths.h"

namespace Brenn {

namespace {

using VLUtil::String;
using VLUtil::StringPairList;

bool isTree(const String& name) { return isText(name, "Filter") || isText(name, "File"); }

} // namespace

VcprojParser::VcprojParser(const String& path) : directory(VLUtil::getAbsoluteDirectory(path)) {}

VcprojParser::~VcprojParser() { delete project; }

Project* VcprojParser::takeProject() {
    Project* taken = project;
    project = nullptr;
    return taken;
}

void VcprojParser::startElement(const String& name, const StringPairList& attributes) {
    if (stopped)
        return;
    if (isText(name, "VisualStudioProject")) {
        String version = attributeValue(attributes, "Version");
        if (!isText(version, "8,00") && !isText(version, "8.00")) {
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
        const bool isFolder = isText(name, "Filter");
        cursor.enterItem(isFolder, attributeValue(attributes, isFolder ? "Name" : "RelativePath"));
        return;
    }
    // A Tool inside a File element is that one file's setting (FileConfiguration); taking it
    // for the project's would replace, say, the include folders of every file with one file's.
    if (project == nullptr || !isText(name, "Tool") || cursor.insideFile())
        return;
    const String tool = attributeValue(attributes, "Name");
    if (isText(tool, "VCCLCompilerTool")) {
        if (const String* include = findAttribute(attributes, "AdditionalIncludeDirectories"))
            project->setProperty("additionalIncludeDirectories", *include);
    } else if (isText(tool, "VCLibrarianTool")) {
        project->setProperty("configType", "lib");
        project->setProperty("outputPath", project->getName() + ".lib");
    } else if (isText(tool, "VCLinkerTool")) {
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

Project* importVcproj(const String& path, Virtanel::XML::ReadResult* read) {
    VcprojParser parser(path);
    Virtanel::XML::ReadResult result = parser.parseFile(path);
    if (read != nullptr)
        *read = result;
    return result.isWhole() ? parser.takeProject() : nullptr;
}

} // namespace Brenn
