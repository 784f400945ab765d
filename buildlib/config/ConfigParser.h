// Brenn::ConfigParser: reads the tool configuration file into a Config, supplying the built-in
// defaults for everything the file leaves out. The parser owns the Config until takeConfig()
// hands it over; one parser reads one file, on one thread.
#pragma once

#include "config/Config.h"
#include "xml/XMLParser.h"

namespace Brenn {

class ConfigParser : public Virtanel::XML::XMLParser {
public:
    // Reads `path` at once. A missing file, or a whole one without a "Config" element (empty,
    // say), gives the defaults of a missing file. So does a file that exists but was not read
    // whole (one that cannot be read, or one with an XML error, a truncated file for one): what
    // came before the error is not taken as the user's settings, and readResult() says so. A
    // caller must then not save the Config over that file, which still holds the settings.
    explicit ConfigParser(const VLUtil::String& path);
    ~ConfigParser() override;
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    // The finished Config, never null; the caller owns it from now on. Later calls return null.
    Config* takeConfig();
    // How reading the file ended; isWhole() for a missing file too.
    const Virtanel::XML::ReadResult& readResult() const { return read_; }

    void startElement(const VLUtil::String& name,
                      const VLUtil::StringPairList& attributes) override;

    // The defaults, from the current value of VELORADIR ("" when unset), joined with "/". The
    // editor command names its program path quoted (Platform::quoteArgument), so that it is
    // one argument whatever the kit folder is called.
    static VLUtil::String defaultIncludeDirectory();
    static VLUtil::String defaultLibraryDirectory();
    static VLUtil::String defaultEditorCommand();

private:
    void applyDefaults();
    void forgetWhatWasRead();

    Config* config_ = nullptr;
    Virtanel::XML::ReadResult read_;
    bool seenIncludeDirectories_ = false;
    bool seenLibraryDirectories_ = false;
    bool seenDefaultLibraries_ = false;
    bool seenPhoneAddress_ = false;
    bool seenPhonePort_ = false;
    bool seenAutoUpdates_ = false;
};

} // namespace Brenn
