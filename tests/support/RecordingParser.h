// An XMLParser that writes every event it receives into one text, for tests and the fuzzer:
// "<name a=1 b=2>", "</name>" and "[text]" in the order they came.
#pragma once

#include "xml/XMLParser.h"

#include <string>

namespace TestSupport {

class RecordingParser : public Virtanel::XML::XMLParser {
public:
    void startElement(const VLUtil::String& name,
                      const VLUtil::StringPairList& attributes) override {
        events += "<" + text(name);
        for (const VLUtil::StringPair& pair : attributes)
            events += " " + text(pair.key) + "=" + text(pair.value);
        events += ">";
        ++starts;
    }
    void endElement(const VLUtil::String& name) override { events += "</" + text(name) + ">"; }
    void characters(const VLUtil::String& run) override {
        events += "[" + text(run) + "]";
        characterText += text(run);
        ++characterCalls;
    }

    std::string events;
    std::string characterText;
    int starts = 0;
    int characterCalls = 0;

private:
    static std::string text(const VLUtil::String& s) { return std::string(s.c_str(), s.length()); }
};

} // namespace TestSupport
