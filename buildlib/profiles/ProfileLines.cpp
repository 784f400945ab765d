#include "profiles/ProfileLines.h"

#include <cstring>
#include <limits>

namespace Brenn {

const char kSupportPrefix[] = "VL_PROF_SUPPORT";
const char kBugPrefix[] = "VL_PROF_BUG";
const char kConstPrefix[] = "VL_PROF_CONST";

namespace {

// Space, or one of \t \n \v \f \r, which are consecutive codes: two tests per byte of every
// profile line instead of six.
bool isBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// Where the name starting at `i` ends: at white space or the end of the line. Name bytes are
// nearly always above ' ': eight at a time are tested for one at or below it (the test is
// exact for any unsigned byte), then one at a time; the few control bytes that are not white
// space go on with the name.
size_t nameEnd(std::string_view line, size_t i) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    for (;;) {
        while (i + sizeof(uint64_t) <= line.size()) {
            uint64_t word;
            std::memcpy(&word, line.data() + i, sizeof word);
            if (((word - kOnes * (' ' + 1)) & ~word & kOnes * 0x80) != 0)
                break;
            i += sizeof word;
        }
        while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ')
            ++i;
        if (i == line.size() || isBlank(line[i]))
            return i;
        ++i;
    }
}

// A signed decimal that is the whole of `text` up to white space or its end.
bool parseDecimal(std::string_view text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    int64_t magnitude = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            return false;
    }
    if (i < text.size() && !isBlank(text[i]))
        return false;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace

bool isFeatureIdentifier(std::string_view identifier) {
    return startsWith(identifier, kSupportPrefix) || startsWith(identifier, kBugPrefix);
}

bool splitDefinitionLine(std::string_view line,
                         std::string_view& identifier,
                         std::string_view& description) {
    size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return false;
    identifier = line.substr(0, comma);
    description = line.substr(comma + 1);
    return true;
}

HeaderLine parseHeaderLine(std::string_view line) {
    HeaderLine result;
    static constexpr std::string_view kDefine = "#define";
    if (!startsWith(line, kDefine))
        return result;
    size_t i = kDefine.size();
    while (i < line.size() && isBlank(line[i]))
        ++i;
    size_t nameStart = i;
    i = nameEnd(line, i);
    if (i == nameStart)
        return result;
    result.name = line.substr(nameStart, i - nameStart);
    // The order of these tests decides a name that carries more than one prefix.
    if (startsWith(result.name, kSupportPrefix)) {
        result.kind = HeaderLine::Feature;
    } else if (startsWith(result.name, kConstPrefix)) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        result.kind = parseDecimal(line.substr(i), result.value) ? HeaderLine::Constant
                                                                 : HeaderLine::BadConstant;
    } else if (startsWith(result.name, kBugPrefix)) {
        result.kind = HeaderLine::Feature;
    }
    return result;
}

} // namespace Brenn
