#include "profiles/ProfileDatabase.h"

#include "platform/File.h"
#include "profiles/ProfileLines.h"
#include "util/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Brenn {

namespace {

// The longest first line of runtime.txt that counts, as the kit's own tools read it.
constexpr size_t kRuntimeLineLength = 255;

VLUtil::String toString(std::string_view text) {
    return VLUtil::String(text.data(), static_cast<int32_t>(text.size()));
}

// Identifiers to their texts, looked up by a view of the line being read: a load looks up
// every line of every profile, and building a key string for each cost more than the lookup.
class DefinitionTable {
public:
    VLUtil::String& operator[](std::string_view identifier) { return *entry(identifier).second; }
    // The identifier as the table keeps it, and its text; both stay where they are for the
    // life of the table.
    std::pair<std::string_view, VLUtil::String*> entry(std::string_view identifier) {
        auto found = texts_.find(identifier);
        if (found == texts_.end()) {
            names_.emplace_back(identifier);
            found = texts_.emplace(names_.back(), VLUtil::String()).first;
        }
        return {found->first, &found->second};
    }
    bool contains(std::string_view identifier) const { return texts_.count(identifier) != 0; }

private:
    std::deque<std::string> names_; // the keys' bytes; a deque never moves what it holds
    std::unordered_map<std::string_view, VLUtil::String> texts_;
};

DefinitionTable& definitionTable() {
    static auto* table = new DefinitionTable();
    return *table;
}

VLUtil::String lookupDefinition(std::string_view identifier) {
    return definitionTable()[identifier];
}

// The identifiers a load met last, by a slot worked out from their last bytes: every
// profile names the same few identifiers, and hashing each whole name for the table took most
// of a lookup. A slot holds the table's own key and text, so a text set later shows through.
class RecentDefinitions {
public:
    const VLUtil::String& lookup(std::string_view identifier) {
        Slot& slot = slots_[slotOf(identifier)];
        if (slot.text == nullptr || slot.key != identifier) {
            auto [key, text] = definitionTable().entry(identifier);
            slot = Slot{key, text};
        }
        return *slot.text;
    }

private:
    struct Slot {
        std::string_view key;
        const VLUtil::String* text = nullptr;
    };
    static constexpr size_t kSlots = 256;
    // The identifiers share long prefixes: their last eight bytes and length tell them apart.
    static size_t slotOf(std::string_view identifier) {
        uint64_t tail = 0;
        const size_t count = std::min(sizeof tail, identifier.size());
        std::memcpy(&tail, identifier.data() + identifier.size() - count, count);
        return static_cast<size_t>(((tail ^ identifier.size()) * 0x9E3779B97F4A7C15ull) >> 56);
    }
    Slot slots_[kSlots];
};

// The most of a file the database reads; nothing the kit holds comes near it, and a file that
// never ends (a device node put in the kit) stops here instead of filling the memory.
constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;

// The first `limit` bytes of the file (all of it, normally) into `bytes`; false when it is not a
// regular file or cannot be opened or read. Never waits on a pipe.
bool readFile(const std::string& path,
              std::string& bytes,
              size_t limit = kMaxFileBytes,
              Platform::ReadProblem* why = nullptr) {
    return Platform::readRegularFileHead(path, limit, bytes, why);
}

// The same for `path` inside the open folder `folder`.
bool readFileIn(int folder,
                const std::string& path,
                std::string& bytes,
                size_t limit = kMaxFileBytes,
                Platform::ReadProblem* why = nullptr) {
    return Platform::readRegularFileHeadAt(folder, path, limit, bytes, why);
}

bool isFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One load: builds a complete new vendor list, handed over only when nothing failed.
class Loader {
public:
    VLUtil::Vector<Vendor*> vendors;
    VLUtil::Vector<FeatureDefinition> features;
    VLUtil::Vector<VLUtil::String> constants;
    VLUtil::String error;

    ~Loader() {
        for (Vendor* vendor : vendors)
            delete vendor;
    }

    bool readDefinitions(const std::string& root) {
        std::string path = root + "/definitions.txt";
        Platform::ReadProblem why;
        if (!readFile(path, buffer, kMaxFileBytes, &why)) {
            fail("Couldn't open " + path + "!", why);
            return false;
        }
        forEachLine(buffer, [&](std::string_view line) {
            std::string_view identifier, description;
            if (!splitDefinitionLine(line, identifier, description))
                return;
            VLUtil::String id = toString(identifier);
            VLUtil::String text = toString(description);
            DefinitionTexts::set(id, text);
            if (isFeatureIdentifier(identifier))
                features.add(FeatureDefinition{id, text});
            else
                constants.add(text);
        });
        return true;
    }

    // Level 0 is the root, 1 a vendor folder, 2 a device folder; deeper folders are not read.
    // `name` is the folder's own name (its entry in the parent folder).
    // `parent` is the open folder that holds it, so that a device's files are looked up from
    // its vendor's folder rather than from the root each time.
    bool visit(const std::string& path,
               std::string_view name,
               int level,
               bool knownFolder,
               int parent = AT_FDCWD) {
        if (!knownFolder && !isFolder(path))
            return true;
        if (level == 1) {
            current = new Vendor(toString(path), toString(name));
            vendors.add(current);
        } else if (level == 2) {
            return readDevice(path, name, parent);
        }
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr)
            return true;
        bool ok = true;
        while (ok) {
            struct dirent* entry = ::readdir(folder);
            if (entry == nullptr)
                break;
            std::string child = path + "/" + entry->d_name;
            bool folderEntry =
                entry->d_type == DT_DIR ||
                ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && isFolder(child));
            // ".", ".." and hidden folders (version control and the like) are not vendors or
            // devices. Only the entry's own name counts, so a kit inside a hidden folder loads.
            if (folderEntry && entry->d_name[0] == '.')
                continue;
            if (folderEntry)
                ok = visit(child, entry->d_name, level + 1, true, dirfd(folder));
        }
        ::closedir(folder);
        return ok;
    }

private:
    bool readDevice(const std::string& path, std::string_view name, int parent) {
        Device* device = new Device(toString(name), current);
        current->addDevice(device);
        Platform::ReadProblem why;
        const std::string inParent(name);
        if (!readFileIn(parent, inParent + "/runtime.txt", buffer, kRuntimeLineLength + 2, &why)) {
            fail("Error, " + path + "/runtime.txt could not be opened.", why);
            return false;
        }
        std::string_view first(buffer);
        first = first.substr(0, std::min(first.find('\n'), kRuntimeLineLength));
        if (!first.empty() && first.back() == '\r')
            first.remove_suffix(1);
        device->setRuntime(toString(first));

        if (!readFileIn(parent, inParent + "/profile.h", buffer))
            return true;
        // Gathered first, so that the device takes them with one allocation each.
        foundFeatures.clear();
        foundConstants.clear();
        forEachLine(buffer, [&](std::string_view line) {
            HeaderLine parsed = parseHeaderLine(line);
            switch (parsed.kind) {
            case HeaderLine::Feature:
                foundFeatures.push_back(recent.lookup(parsed.name));
                break;
            case HeaderLine::Constant:
                foundConstants.push_back(DeviceConstant{recent.lookup(parsed.name), parsed.value});
                break;
            case HeaderLine::BadConstant:
                std::printf("Warning, %s/profile.h: %.*s has no decimal value, skipped.\n",
                            path.c_str(),
                            static_cast<int>(parsed.name.size()),
                            parsed.name.data());
                break;
            case HeaderLine::Ignored:
                break;
            }
        });
        device->addProfile(foundFeatures, foundConstants);
        return true;
    }

    // The console line as it always was; the error the caller shows also tells why.
    void fail(const std::string& text, const Platform::ReadProblem& why) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        error = VLUtil::String((text + " (" + why.text() + ")").c_str());
    }

    Vendor* current = nullptr;
    std::string buffer;
    std::vector<VLUtil::String> foundFeatures;
    std::vector<DeviceConstant> foundConstants;
    RecentDefinitions recent;
};

} // namespace

Device::Device(const VLUtil::String& name, Vendor* vendor) : name(name), vendor(vendor) {}

Device::~Device() {
    for (DeviceConstant* constant : constants)
        if (!inBlock(constant))
            delete constant;
}

bool Device::inBlock(const DeviceConstant* constant) const {
    std::less<const DeviceConstant*> before;
    const DeviceConstant* first = constantBlock.get();
    return first != nullptr && !before(constant, first) && before(constant, first + blockSize);
}

void Device::addProfile(std::vector<VLUtil::String>& profileFeatures,
                        std::vector<DeviceConstant>& profileConstants) {
    features.reserve(features.size() + static_cast<int32_t>(profileFeatures.size()));
    for (VLUtil::String& feature : profileFeatures)
        features.add(std::move(feature));
    if (profileConstants.empty() || constantBlock != nullptr)
        return;
    blockSize = profileConstants.size();
    constantBlock = std::make_unique<DeviceConstant[]>(blockSize);
    constants.reserve(constants.size() + static_cast<int32_t>(blockSize));
    for (size_t i = 0; i < blockSize; ++i) {
        constantBlock[i] = std::move(profileConstants[i]);
        constants.add(&constantBlock[i]);
    }
}

bool Device::hasFeature(const VLUtil::String& description) const {
    for (const VLUtil::String& feature : features) {
        if (feature == description)
            return true;
    }
    return false;
}

int32_t Device::constantValue(const VLUtil::String& description) const {
    for (const DeviceConstant* constant : constants) {
        if (constant->description == description)
            return constant->value;
    }
    return -1;
}

Vendor::Vendor(const VLUtil::String& folder, const VLUtil::String& name)
    : iconPath(folder + "/icon.png"), name(name) {}

Vendor::~Vendor() {
    for (Device* device : devices)
        delete device;
}

ProfileDatabase::~ProfileDatabase() { clear(); }

void ProfileDatabase::clear() {
    for (Vendor* vendor : vendorList)
        delete vendor;
    vendorList = VLUtil::Vector<Vendor*>();
    features = VLUtil::Vector<FeatureDefinition>();
    constants = VLUtil::Vector<VLUtil::String>();
}

VLUtil::String ProfileDatabase::defaultRoot() {
    return VLUtil::getEnv("VELORADIR") + "/profiles/vendors";
}

bool ProfileDatabase::load(const VLUtil::String& root) {
    Loader loader;
    const std::string rootPath(root.c_str(), static_cast<size_t>(root.length()));
    if (!loader.readDefinitions(rootPath) || !loader.visit(rootPath, "", 0, false)) {
        error = loader.error;
        return false;
    }
    clear();
    vendorList.swap(loader.vendors);
    features.swap(loader.features);
    constants.swap(loader.constants);
    error = VLUtil::String();
    return true;
}

void ProfileDatabase::loadOrExit(const VLUtil::String& root) {
    if (load(root))
        return;
    // Standard output may be a trace that nobody reads (the console build keeps it aside).
    std::fprintf(stderr, "Can't load the profile database: %s\n", error.c_str());
    std::exit(kLoadFailureExitCode);
}

Device* ProfileDatabase::findDevice(const VLUtil::String& vendorName,
                                    const VLUtil::String& deviceName) const {
    for (Vendor* vendor : vendorList) {
        if (vendor->getName() != vendorName)
            continue;
        for (Device* device : vendor->getDevices()) {
            if (device->getName() == deviceName)
                return device;
        }
        return nullptr;
    }
    return nullptr;
}

namespace DefinitionTexts {

VLUtil::String lookup(const VLUtil::String& identifier) {
    return lookupDefinition(std::string_view(identifier.c_str(), identifier.length()));
}

void set(const VLUtil::String& identifier, const VLUtil::String& description) {
    definitionTable()[std::string_view(identifier.c_str(), identifier.length())] = description;
}

bool contains(const VLUtil::String& identifier) {
    return definitionTable().contains(std::string_view(identifier.c_str(), identifier.length()));
}

} // namespace DefinitionTexts

} // namespace Brenn
