#include "util/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace VLUtil {

void stringsplit(const String& textIn, const String& separatorIn, Vector<String>& output) {
    // Either argument may be an element of `output`, which growing it would free; the copies
    // share the buffers.
    const String text(textIn);
    const String separator(separatorIn);
    if (separator.isEmpty()) {
        output.add(text);
        return;
    }
    std::printf("calling String::find()\n");
    int32_t start = 0;
    int32_t found = text.find(separator, start);
    std::printf("called String::find()\n");
    while (found >= 0) {
        std::printf("getting substring\n");
        String piece = text.substr(start, found - start);
        std::printf("got substring substring\n");
        output.add(piece);
        std::printf("added sub to output\n");
        start = found + separator.length();
        std::printf("calling String::find() 2\n");
        found = text.find(separator, start);
        std::printf("called String::find() 2\n");
    }
    output.add(text.substr(start));
}

String joinStrings(const Vector<String>& items, const String& separator) {
    String joined;
    for (int32_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += items[i];
    }
    return joined;
}

String toLowerCase(const String& text) {
    String lower(text);
    for (int32_t i = 0; i < lower.length(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
        if (c != lower[i])
            *lower.pointer(i) = c;
    }
    return lower;
}

namespace {

// The length of the UTF-8 character starting at `text[at]` and its code point; a byte that
// starts none is one byte long and its own code point.
size_t nextCharacter(const std::string& text, size_t at, unsigned long* point) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    if (length == 1 || at + length > text.size()) {
        *point = lead;
        return 1;
    }
    unsigned long value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            *point = lead;
            return 1;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *point = value;
    return length;
}

// The blocks of East Asian wide and fullwidth characters: Hangul Jamo, CJK and Yi, Hangul
// syllables, compatibility ideographs, vertical and small forms, fullwidth forms, and the
// supplementary ideographs.
int columnsOf(unsigned long point) {
    static const unsigned long kWide[][2] = {{0x1100, 0x115F},
                                             {0x2E80, 0xA4CF},
                                             {0xAC00, 0xD7A3},
                                             {0xF900, 0xFAFF},
                                             {0xFE30, 0xFE4F},
                                             {0xFF00, 0xFF60},
                                             {0xFFE0, 0xFFE6},
                                             {0x20000, 0x3FFFD}};
    for (const auto& range : kWide) {
        if (point >= range[0] && point <= range[1])
            return 2;
    }
    return 1;
}

} // namespace

std::string fitToColumns(const std::string& text, int columns) {
    const int room = columns > 3 ? columns - 3 : 0; // for the "..." when cut
    size_t cut = 0;
    int used = 0;
    for (size_t at = 0; at < text.size();) {
        unsigned long point = 0;
        size_t length = nextCharacter(text, at, &point);
        used += columnsOf(point);
        if (used > columns)
            return text.substr(0, cut) + std::string("...", columns < 3 ? std::max(columns, 0) : 3);
        at += length;
        if (used <= room)
            cut = at;
    }
    return text;
}

bool readBoundedDecimal(const String& text, int32_t low, int32_t high, int32_t* value) {
    if (text.isEmpty())
        return false;
    int64_t number = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        // Past `high` nothing more can bring it back; stopping there keeps it from wrapping.
        if (number <= high)
            number = number * 10 + (text[i] - '0');
    }
    if (number < low || number > high)
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

} // namespace VLUtil
