// Brenn::Project: one project as the developer edits it: a name, the folder it lives in, a
// table of build properties (text values in insertion order), the ordered device criteria and
// the tree of folders and source files below a root folder named "root".
//
// The project owns its tree and its criteria and deletes both with itself; removeCriterion()
// hands the removed criterion back to the caller. Not safe to share between threads.
#pragma once

#include "profiles/Criterion.h"
#include "project/ProjectItem.h"
#include "util/String.h"
#include "util/StringPairList.h"
#include "util/Vector.h"

#include <cstdint>
#include <unordered_map>

namespace Brenn {

class Project {
public:
    // `directory` gets a trailing "/" unless it already ends in "/" or "\". A new project holds
    // the seven defaults: configType "app", screenWidth "240", screenHeight "320", then
    // deadCodeElim and the three ignoreDefault* switches "false".
    explicit Project(const VLUtil::String& directory);
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // The value stored under `name`. A name that is not in the table is first appended with
    // the value "", so that it is written to the next saved file. The reference lasts until
    // the next name is added: adding one may move the table.
    VLUtil::String& getProperty(const VLUtil::String& name);
    // An existing property keeps its place in the table. `name` and `value` may be texts of
    // the table itself (setProperty(a, getProperty(b))).
    void setProperty(const VLUtil::String& name, const VLUtil::String& value);
    // "true" or "1"; reading inserts a missing name as getProperty() does.
    bool getBoolProperty(const VLUtil::String& name);
    const VLUtil::StringPairList& getProperties() const { return properties; }

    const VLUtil::String& getName() const { return name; }
    void setName(const VLUtil::String& newName) { name = newName; }
    const VLUtil::String& getDirectory() const { return directory; }
    Folder* getRoot() const { return root; }

    const VLUtil::Vector<Criterion*>& getCriteria() const { return criteria; }
    // Takes ownership; returns the criterion's index.
    int32_t addCriterion(Criterion* criterion);
    // Takes the criterion at `index` out of the list (later ones move down) and returns it,
    // now owned by the caller; nullptr for an index outside the list.
    Criterion* removeCriterion(int32_t index);

    // The whole project file text; it is also kept until the next call (getXml()).
    const VLUtil::String& toXml();
    const VLUtil::String& getXml() const { return xmlText; }

private:
    VLUtil::StringPairList properties;
    VLUtil::Vector<Criterion*> criteria;
    VLUtil::String xmlText;
    VLUtil::String name;
    VLUtil::String directory;
    Folder* root;
    // Hash of a property name to its place in `properties`, so that a file with very many
    // properties reads in linear time; the table never loses an entry, so places stay valid.
    std::unordered_multimap<size_t, int32_t> propertyIndex;
};

} // namespace Brenn
