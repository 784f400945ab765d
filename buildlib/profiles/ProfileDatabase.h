// The device profile database: every handset the kit builds for, read from the folder tree
// VELORADIR/profiles/vendors (one folder per vendor, one per device inside it, each device with
// a runtime.txt and optionally a profile.h) and its definitions.txt.
//
// Features and constants are known by their description texts from definitions.txt, never by
// their identifiers: a device stores descriptions, and criteria and project files name them.
// The identifier-to-description table (definitionTexts) is one for the whole process and keeps
// what earlier loads put in it.
//
// The database owns its vendors, a vendor its devices, a device its constants. Device and
// vendor pointers handed out become invalid at the next successful load. Not safe to share
// between threads; the process-wide table makes loads on different threads unsafe too.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Brenn {

struct FeatureDefinition {
    VLUtil::String identifier;
    VLUtil::String description;
};

struct DeviceConstant {
    VLUtil::String description;
    int32_t value = 0;
};

class Vendor;

class Device {
public:
    Device(const VLUtil::String& name, Vendor* vendor);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const VLUtil::String& getName() const { return name; }
    // The runtime folder relative to VELORADIR as runtime.txt gives it ("profiles\runtimes\1").
    const VLUtil::String& getRuntime() const { return runtime; }
    Vendor* getVendor() const { return vendor; }
    const VLUtil::Vector<VLUtil::String>& getFeatures() const { return features; }
    const VLUtil::Vector<DeviceConstant*>& getConstants() const { return constants; }

    // Exact, case-sensitive comparison with the feature descriptions.
    bool hasFeature(const VLUtil::String& description) const;
    // The first constant with this description, or -1 when the device has none.
    int32_t constantValue(const VLUtil::String& description) const;

    void setRuntime(const VLUtil::String& text) { runtime = text; }
    void addFeature(const VLUtil::String& description) { features.add(description); }
    // Takes ownership.
    void addConstant(DeviceConstant* constant) { constants.add(constant); }
    // Moves in what the device's profile.h gives, in its order, at most once per device (the
    // vectors keep their room for the next device). The constants are kept in one block: a
    // load makes ten thousand devices.
    void addProfile(std::vector<VLUtil::String>& profileFeatures,
                    std::vector<DeviceConstant>& profileConstants);

private:
    bool inBlock(const DeviceConstant* constant) const;

    VLUtil::String name;
    VLUtil::String runtime;
    Vendor* vendor;
    VLUtil::Vector<VLUtil::String> features;
    VLUtil::Vector<DeviceConstant*> constants;
    std::unique_ptr<DeviceConstant[]> constantBlock;
    size_t blockSize = 0;
};

class Vendor {
public:
    // `folder` is the vendor's folder, `name` its own name in the vendors folder.
    Vendor(const VLUtil::String& folder, const VLUtil::String& name);
    ~Vendor();
    Vendor(const Vendor&) = delete;
    Vendor& operator=(const Vendor&) = delete;

    // The vendor folder + "/icon.png"; the file need not exist.
    const VLUtil::String& getIconPath() const { return iconPath; }
    const VLUtil::String& getName() const { return name; }
    const VLUtil::Vector<Device*>& getDevices() const { return devices; }
    // Takes ownership.
    void addDevice(Device* device) { devices.add(device); }

private:
    VLUtil::String iconPath;
    VLUtil::String name;
    VLUtil::Vector<Device*> devices;
};

class ProfileDatabase {
public:
    ProfileDatabase() = default;
    ~ProfileDatabase();
    ProfileDatabase(const ProfileDatabase&) = delete;
    ProfileDatabase& operator=(const ProfileDatabase&) = delete;

    // VELORADIR + "/profiles/vendors".
    static VLUtil::String defaultRoot();

    // Reads the database below `root` (the vendors folder), replacing what was loaded before.
    // Returns false when definitions.txt or a device's runtime.txt cannot be read: the console
    // line ("Couldn't open <path>!" or "Error, <device folder>/runtime.txt could not be
    // opened.") has been printed, loadError() holds the same text without its line feed and
    // with the reason after it in parentheses ("(is a folder)", "(No such file or
    // directory)"), and the database still holds what it held before. The kit is then
    // unusable and the caller is expected to show the text and end the process with
    // kLoadFailureExitCode.
    bool load(const VLUtil::String& root);
    // load(), ending the process with kLoadFailureExitCode when it fails, after printing
    // "Can't load the profile database: " and loadError() on standard error (for console use).
    void loadOrExit(const VLUtil::String& root);
    // sysexits' EX_NOINPUT, as for any file the console build cannot read.
    static constexpr int kLoadFailureExitCode = 66;
    const VLUtil::String& loadError() const { return error; }

    // In the order the file system listed the folders.
    const VLUtil::Vector<Vendor*>& vendors() const { return vendorList; }
    // The VL_PROF_SUPPORT and VL_PROF_BUG lines of definitions.txt, in file order.
    const VLUtil::Vector<FeatureDefinition>& featureDefinitions() const { return features; }
    // The descriptions of every other definitions.txt line, in file order.
    const VLUtil::Vector<VLUtil::String>& constantDefinitions() const { return constants; }

    // The first vendor of that name decides: its device of that name, or nullptr (later
    // vendors of the same name are not searched). nullptr when no vendor has the name.
    Device* findDevice(const VLUtil::String& vendorName, const VLUtil::String& deviceName) const;

private:
    void clear();

    VLUtil::Vector<Vendor*> vendorList;
    VLUtil::Vector<FeatureDefinition> features;
    VLUtil::Vector<VLUtil::String> constants;
    VLUtil::String error;
};

// The process-wide identifier-to-description table filled by every load. Looking up an
// identifier it does not hold adds it with an empty description and yields "".
namespace DefinitionTexts {
VLUtil::String lookup(const VLUtil::String& identifier);
void set(const VLUtil::String& identifier, const VLUtil::String& description);
bool contains(const VLUtil::String& identifier);
} // namespace DefinitionTexts

} // namespace Brenn
