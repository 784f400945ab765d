#include "config/ConfigParser.h"

#include "platform/Process.h"
#include "util/Paths.h"
#include "util/Text.h"
#include "xml/XMLEscape.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Brenn {

namespace {

// Whether there is a file to read at `path`. Only a file that is not there at all (ENOENT) is
// a missing file; one that cannot even be looked at (a folder on the way that may not be
// searched or is no folder) counts as there, so that its read fails and says why.
bool fileExists(const VLUtil::String& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Values come back as the bytes they were saved from, so a folder whose name is no UTF-8 still
// names that folder after a save and a read (Config::toXml writes the byte form).
VLUtil::String attribute(const VLUtil::StringPairList& attributes, const char* name) {
    return Virtanel::XML::exactAttribute(attributes, name);
}

void addFileTypeUnlessPresent(Config& config,
                              const char* extension,
                              const VLUtil::String& cmdLine) {
    VLUtil::String key = toUpperCase(extension);
    for (const FileAssociation& type : config.fileTypes) {
        if (toUpperCase(type.extension) == key)
            return;
    }
    config.fileTypes.add(FileAssociation{extension, cmdLine});
}

void printList(const char* title, const VLUtil::Vector<VLUtil::String>& list) {
    std::printf("%s", title);
    for (const VLUtil::String& entry : list)
        std::printf("\t%s\n", entry.c_str());
}

} // namespace

VLUtil::String ConfigParser::defaultIncludeDirectory() {
    return VLUtil::getEnv("VELORADIR") + "/include";
}

VLUtil::String ConfigParser::defaultLibraryDirectory() {
    return VLUtil::getEnv("VELORADIR") + "/lib/pipe";
}

VLUtil::String ConfigParser::defaultEditorCommand() {
    // The kit folder may hold blanks or quotes; quoted, the program path stays one argument.
    const VLUtil::String program = VLUtil::getEnv("VELORADIR") + "/bin/Notepad++/Notepad++";
    return VLUtil::String(Platform::quoteArgument(program.c_str()).c_str()) + " -n%line %file";
}

ConfigParser::ConfigParser(const VLUtil::String& path) : XMLParser(Text::Skipped) {
    std::printf("ConfigParser::ConfigParser(%s)\n", path.c_str());
    if (fileExists(path))
        read_ = parseFile(path);
    if (!read_.isWhole())
        forgetWhatWasRead();
    if (config_ == nullptr) {
        // Nothing usable in the file (or no file): the rest of the system needs a Config.
        config_ = new Config();
    }
    applyDefaults();
    printList("Default Include Directories:\n", config_->includeDirectories);
    printList("Default Library Directories:\n", config_->libraryDirectories);
    printList("Default Libraries:\n", config_->defaultLibraries);
}

ConfigParser::~ConfigParser() { delete config_; }

Config* ConfigParser::takeConfig() {
    Config* taken = config_;
    config_ = nullptr;
    return taken;
}

void ConfigParser::forgetWhatWasRead() {
    delete config_;
    config_ = nullptr;
    seenIncludeDirectories_ = seenLibraryDirectories_ = seenDefaultLibraries_ = false;
    seenPhoneAddress_ = seenPhonePort_ = seenAutoUpdates_ = false;
}

void ConfigParser::applyDefaults() {
    Config& config = *config_;
    if (!seenIncludeDirectories_)
        VLUtil::stringsplit(defaultIncludeDirectory(), ";", config.includeDirectories);
    if (!seenLibraryDirectories_)
        VLUtil::stringsplit(defaultLibraryDirectory(), ";", config.libraryDirectories);
    if (!seenDefaultLibraries_)
        VLUtil::stringsplit("VIZav.ovo", ";", config.defaultLibraries);
    if (!seenPhoneAddress_)
        config.phoneAddress = VLUtil::String();
    if (!seenPhonePort_)
        config.phonePort = -1;
    if (!seenAutoUpdates_)
        config.autoUpdates = true;

    VLUtil::String editor = defaultEditorCommand();
    VLUtil::String listingEditor = defaultEditorCommand();
    for (const char* extension : {"cpp", "c", "h", "s"})
        addFileTypeUnlessPresent(config, extension, editor);
    addFileTypeUnlessPresent(config, "lst", listingEditor);
    addFileTypeUnlessPresent(config, "*profile", "Notepad %file");
}

void ConfigParser::startElement(const VLUtil::String& name,
                                const VLUtil::StringPairList& attributes) {
    if (name == "Config") {
        // A second Config element starts over, as the file's last word.
        delete config_;
        config_ = new Config();
        return;
    }
    if (config_ == nullptr)
        return;
    if (name == "Filetype") {
        config_->fileTypes.add(
            FileAssociation{attribute(attributes, "extension"), attribute(attributes, "cmdLine")});
        return;
    }
    if (name != "Property")
        return;
    VLUtil::String property = attribute(attributes, "name");
    VLUtil::String value = attribute(attributes, "value");
    if (property == "IncludeDirectories") {
        VLUtil::stringsplit(value, ";", config_->includeDirectories);
        seenIncludeDirectories_ = true;
    } else if (property == "LibraryDirectories") {
        VLUtil::stringsplit(value, ";", config_->libraryDirectories);
        seenLibraryDirectories_ = true;
    } else if (property == "DefaultLibraries") {
        VLUtil::stringsplit(value, ";", config_->defaultLibraries);
        seenDefaultLibraries_ = true;
    } else if (property == "PhoneAddress") {
        config_->phoneAddress = value;
        seenPhoneAddress_ = true;
    } else if (property == "PhonePort") {
        config_->phonePort = static_cast<int32_t>(std::strtoul(value.c_str(), nullptr, 10));
        seenPhonePort_ = true;
    } else if (property == "autoUpdates") {
        config_->autoUpdates = value == "true" || value == "1";
        seenAutoUpdates_ = true;
    } else if (property == "Jobs") {
        // A value out of range counts as unset: the build then uses every core, and says why.
        config_->unreadJobs = "";
        if (!parseJobs(value, &config_->jobs)) {
            config_->jobs = 0;
            config_->unreadJobs = value;
        }
    } else if (property == "CompilerLauncher") {
        config_->compilerLauncher = value;
    }
}

} // namespace Brenn
