/*
 * Holds a project's settings, criteria and item tree and writes them out as XML. Settings sit in a
 * table in insertion order with a hash index beside it; reads and writes alike go through
 * getProperty, which adds a name it does not find. The constructor seeds the defaults, so they
 * lead the output. A criterion belongs to the project from addCriterion until removeCriterion
 * hands it back, and toXml rebuilds its text from the current state on each call.
 */
#include "project/Project.h"

#include "xml/XMLEscape.h"

#include <functional>
#include <string>
#include <string_view>

namespace Brenn {

Project::Project(const VLUtil::String& dir) : directory(dir), root(new Folder(nullptr, "root")) {
    const int32_t length = directory.length();
    if (length == 0 || (directory[length - 1] != '/' && directory[length - 1] != '\\'))
        directory += '/';
    static const char* const defaults[][2] = {
        {"configType", "app"},
        {"screenWidth", "240"},
        {"screenHeight", "320"},
        {"deadCodeElim", "false"},
        {"ignoreDefaultIncludeDirectories", "false"},
        {"ignoreDefaultLibraryDirectories", "false"},
        {"ignoreDefaultLibraries", "false"},
    };
    for (const auto& entry : defaults)
        setProperty(entry[0], entry[1]);
}

Project::~Project() {
    delete root;
    for (Criterion* criterion : criteria)
        delete criterion;
}

// The reference points into the table, so use it before another new name is added. Even a read
// stores an absent name, with an empty value that toXml then writes.
VLUtil::String& Project::getProperty(const VLUtil::String& propertyName) {
    const size_t hash = std::hash<std::string_view>()(
        std::string_view(propertyName.c_str(), static_cast<size_t>(propertyName.length())));
    // Different names can share a hash, so the stored key has the last word.
    auto [first, last] = propertyIndex.equal_range(hash);
    for (auto entry = first; entry != last; ++entry) {
        if (properties[entry->second].key == propertyName)
            return properties[entry->second].value;
    }
    properties.add(VLUtil::StringPair{propertyName, VLUtil::String()});
    // A position, unlike an address, stays right when the table grows.
    propertyIndex.emplace(hash, properties.size() - 1);
    return properties[properties.size() - 1].value;
}

void Project::setProperty(const VLUtil::String& propertyName, const VLUtil::String& value) {
    // `value` may be another property's (setProperty(a, getProperty(b))), which a new name's
    // growth of the table would free; the copy shares the buffer and costs no allocation.
    const VLUtil::String keep(value);
    getProperty(propertyName) = keep;
}

// Every text but these two counts as false, including the empty value of a name just added by
// asking.
bool Project::getBoolProperty(const VLUtil::String& propertyName) {
    const VLUtil::String& value = getProperty(propertyName);
    return value == "true" || value == "1";
}

int32_t Project::addCriterion(Criterion* criterion) {
    criteria.add(criterion);
    return criteria.size() - 1;
}

// The caller now owns the result, as the destructor deletes only what is still listed. Indexes
// from addCriterion may no longer fit afterwards.
Criterion* Project::removeCriterion(int32_t index) {
    if (index < 0 || index >= criteria.size())
        return nullptr;
    Criterion* removed = criteria[index];
    criteria.remove(index);
    return removed;
}

const VLUtil::String& Project::toXml() {
    // One buffer per thread, kept between calls: a large project is written again and again
    // (after each settings change), and a reused buffer spares the growth and its page faults.
    thread_local std::string out;
    out.clear();
    out += "<Project";
    Virtanel::XML::appendAttribute(out, "name", name);
    out += ">\n\t<Configuration>\n";
    for (const VLUtil::StringPair& property : properties) {
        out += "\t\t<Property name=\"";
        Virtanel::XML::appendAttributeValue(out, "name", property.key);
        out += " value=\"";
        Virtanel::XML::appendAttributeValue(out, "value", property.value);
        out += "/>\n";
    }
    out += "\t</Configuration>\n\t<Criteria>\n";
    for (const Criterion* criterion : criteria) {
        out += "\t\t";
        out.append(criterion->getXmlText().c_str(),
                   static_cast<size_t>(criterion->getXmlText().length()));
        out += "\n";
    }
    out += "\t</Criteria>\n";
    // Starts at the root's children, so the root folder itself gets no element.
    for (const ProjectItem* child : root->getChildren())
        child->appendXml(out, 1);
    out += "</Project>\n";
    // Callers get a reference to this member, whose text the next call replaces.
    xmlText = VLUtil::String(out.data(), static_cast<int32_t>(out.size()));
    return xmlText;
}

} // namespace Brenn
