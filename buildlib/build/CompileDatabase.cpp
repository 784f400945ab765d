/*
 * Builds the text of the compilation database in memory. compileDatabaseText() writes one object
 * per entry and passes each path and argument through jsonString(), so quotes and backslashes in
 * them cannot break the JSON.
 */
#include "build/CompileDatabase.h"

#include <cstdio>

namespace Brenn {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up do not turn negative and fall under the control character
    // test below.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string compileDatabaseText(const std::string& directory,
                                const std::vector<CompileEntry>& entries) {
    std::string out = "[";
    const std::string folder = jsonString(directory);
    for (size_t i = 0; i < entries.size(); ++i) {
        const CompileEntry& entry = entries[i];
        // The separator goes before each entry, so none trails the last; no entries give "[", a
        // line end and "]".
        out += i == 0 ? "\n" : ",\n";
        out += "  {\n    \"directory\": " + folder + ",\n    \"file\": " + jsonString(entry.file) +
               ",\n    \"output\": " + jsonString(entry.output) + ",\n    \"arguments\": [";
        for (size_t a = 0; a < entry.arguments.size(); ++a)
            out += (a == 0 ? "" : ", ") + jsonString(entry.arguments[a]);
        out += "]\n  }";
    }
    return out + "\n]\n";
}

} // namespace Brenn
