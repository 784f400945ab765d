// The line formats of the profile database's text files, taken apart without touching the
// disk: a definitions.txt line ("identifier,description") and a profile.h line ("#define NAME
// [value]"). ProfileDatabase reads the files through these; the fuzz targets call them alone.
//
// Plain functions over byte ranges, safe from any thread. A line is given without its line
// feed; a carriage return before it (a file written on Windows) is the caller's to cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Brenn {

// Identifiers with these prefixes are features (a known defect counts as one); every other
// identifier of definitions.txt names a constant, and only VL_PROF_CONST names are read as
// constants from a profile header.
extern const char kSupportPrefix[]; // "VL_PROF_SUPPORT"
extern const char kBugPrefix[];     // "VL_PROF_BUG"
extern const char kConstPrefix[];   // "VL_PROF_CONST"

// Inline: a load tests every line of every profile header against a few prefixes.
inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
bool isFeatureIdentifier(std::string_view identifier);

// Cuts `line` at its first comma: the identifier before it, the description (commas and all)
// after it. False for a line without a comma, which is not a definition.
bool splitDefinitionLine(std::string_view line,
                         std::string_view& identifier,
                         std::string_view& description);

struct HeaderLine {
    enum Kind {
        Ignored,     // not a "#define", or a name without a known prefix
        Feature,     // a VL_PROF_SUPPORT or VL_PROF_BUG name
        Constant,    // a VL_PROF_CONST name with a decimal value
        BadConstant, // a VL_PROF_CONST name whose value is missing or not a 32-bit decimal
    };
    Kind kind = Ignored;
    std::string_view name;
    int32_t value = 0;
};

// "#define" in the first column, optional white space, then the name (a run of non-white-space
// characters); for a constant, white space and a signed decimal integer that ends the line or
// is followed by white space.
HeaderLine parseHeaderLine(std::string_view line);

// Calls `onLine` for every line of `bytes`, without its line feed and without a carriage return
// just before it. A last line without a line feed counts; an empty last piece does not.
template <typename OnLine> void forEachLine(std::string_view bytes, OnLine&& onLine) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        if (end > start && bytes[end - 1] == '\r')
            --end;
        onLine(bytes.substr(start, end - start));
        start = next;
    }
}

} // namespace Brenn
