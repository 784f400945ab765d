// Any bytes as definitions.txt and profile.h lines: no crash, and the results keep their
// promises (an identifier holds no comma, a name no white space, a constant is a decimal that
// prints back as the text that was read, sign aside).
#include "FuzzInput.h"

#include "profiles/ProfileLines.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool hasBlank(std::string_view text) {
    return text.find_first_of(" \t\r\n\v\f") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Brenn::forEachLine(bytes, [](std::string_view line) {
        if (line.find('\n') != std::string_view::npos)
            Fuzz::fail("a line holds a line feed");
        std::string_view identifier, description;
        if (Brenn::splitDefinitionLine(line, identifier, description)) {
            if (identifier.find(',') != std::string_view::npos)
                Fuzz::fail("an identifier holds a comma");
            if (identifier.size() + 1 + description.size() != line.size())
                Fuzz::fail("the definition parts do not make up the line");
        }
        Brenn::HeaderLine parsed = Brenn::parseHeaderLine(line);
        if (parsed.kind == Brenn::HeaderLine::Ignored)
            return;
        if (parsed.name.empty() || hasBlank(parsed.name))
            Fuzz::fail("a name is empty or holds white space");
        if (parsed.kind == Brenn::HeaderLine::Constant) {
            char printed[16];
            std::snprintf(printed, sizeof printed, "%d", parsed.value);
            std::string_view digits(printed[0] == '-' ? printed + 1 : printed);
            if (line.find(digits) == std::string_view::npos && digits != "0")
                Fuzz::fail("a constant's value is not in its line");
        }
    });
    return 0;
}
