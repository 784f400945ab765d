/*
 * Fills a project from XML reader callbacks while the constructor is still running. parseFile()
 * drives startElement() and endElement(), which create the project at its Project element, grow
 * its tree through the cursor and add properties and criteria to it. The cursor holds pointers
 * into the project's tree, so the two must be replaced together. Once the read has ended, the
 * constructor decides which of the two take methods will have something to give.
 */
#include "project/ProjectParser.h"

#include "util/Paths.h"
#include "xml/XMLEscape.h"

#include <cstdio>

namespace Brenn {

namespace {

using Virtanel::XML::exactAttribute;
using VLUtil::String;
using VLUtil::StringPairList;

ConstantOp opFromCode(const String& code) {
    if (isText(code, "LT"))
        return LT;
    if (isText(code, "EQ"))
        return EQ;
    if (isText(code, "NE"))
        return NE;
    return GT; // "GT", and anything unknown or absent
}

bool isTree(const String& name) { return isText(name, "Folder") || isText(name, "File"); }

} // namespace

ProjectParser::ProjectParser(const String& path)
    : XMLParser(Text::Skipped), directory(VLUtil::getAbsoluteDirectory(path)) {
    // The callbacks run inside this call, so directory and cursor must be initialised by now:
    // startElement() passes directory to the new Project.
    read = parseFile(path);
    // Done after parsing, so for a library this replaces a deadCodeElim value the file itself set,
    // wherever it stood.
    if (project != nullptr && project->getProperty("configType") == "lib")
        project->setProperty("deadCodeElim", "false");
    if (!read.isWhole()) {
        // What came before the error is not the file's project; it is only kept apart.
        readPart = project;
        project = nullptr;
    }
}

ProjectParser::~ProjectParser() {
    delete project;
    delete readPart;
}

Project* ProjectParser::takeProject() {
    Project* taken = project;
    project = nullptr;
    return taken;
}

Project* ProjectParser::takeReadPart() {
    Project* taken = readPart;
    readPart = nullptr;
    return taken;
}

void ProjectParser::startElement(const String& name, const StringPairList& attributes) {
    if (isText(name, "Project")) {
        // A second Project element starts over; the first one's project is dropped.
        delete project;
        project = new Project(directory);
        project->setName(exactAttribute(attributes, "name"));
        // The cursor may still point into the tree just deleted; this moves it to the new root
        // before another element can use it.
        cursor.reset(project);
        return;
    }
    // Tree elements come before the null check below because endElement() calls leave() for them
    // with or without a project. A Folder opened ahead of the Project element must have been
    // pushed, or its end would pop another element's position.
    if (isTree(name)) {
        const bool isFolder = isText(name, "Folder");
        cursor.enterItem(isFolder, exactAttribute(attributes, isFolder ? "name" : "path"));
        return;
    }
    if (project == nullptr)
        return;
    if (isText(name, "Property")) {
        project->setProperty(exactAttribute(attributes, "name"),
                             exactAttribute(attributes, "value"));
    } else if (isText(name, "Criteria")) {
        criteriaSeen = true;
    } else if (isText(name, "Has")) {
        project->addCriterion(new Has(exactAttribute(attributes, "feature")));
    } else if (isText(name, "Lacks")) {
        project->addCriterion(new Lacks(exactAttribute(attributes, "feature")));
    } else if (isText(name, "Constant")) {
        const String* allow = findAttribute(attributes, "allowUndefined");
        // Absent means allowed. When present, just "true" and "1" allow it, compared with case, so
        // "TRUE" or "" gives false.
        bool allowUndefined = allow == nullptr || isText(*allow, "true") || isText(*allow, "1");
        String valueText = attributeValue(attributes, "value");
        std::printf("Constant, getting value\n");
        std::printf("val: %s\n", valueText.c_str());
        // A missing or non-numeric value becomes 0 and a missing op becomes GT; op="LT" value="12"
        // gives LT with 12.
        project->addCriterion(new Constant(opFromCode(attributeValue(attributes, "op")),
                                           exactAttribute(attributes, "name"),
                                           VLUtil::stringToInteger(valueText, 10),
                                           allowUndefined));
    } else if (isText(name, "Device") || isText(name, "Vendor")) {
        const bool isVendor = isText(name, "Vendor");
        // "is" wins when both attributes are present; without it a Not is added, even if "isNot"
        // is missing too.
        if (findAttribute(attributes, "is") != nullptr)
            project->addCriterion(new Is(isVendor, exactAttribute(attributes, "is")));
        else
            project->addCriterion(new Not(isVendor, exactAttribute(attributes, "isNot")));
    }
}

void ProjectParser::endElement(const String& name) {
    if (isTree(name))
        cursor.leave();
    else if (isText(name, "Criteria"))
        criteriaSeen = true;
}

} // namespace Brenn
