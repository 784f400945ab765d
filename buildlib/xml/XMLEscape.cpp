#include "xml/XMLEscape.h"

#include <cstdint>

namespace Virtanel {
namespace XML {

namespace {

// Length of the valid UTF-8 sequence starting at `p` (at most `left` bytes), or 0.
int32_t validSequence(const unsigned char* p, int32_t left) {
    unsigned char c = p[0];
    int32_t length;
    uint32_t lowest;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    uint32_t code = c & (0x7F >> length);
    for (int32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    // U+FFFE and U+FFFF are not XML characters either.
    if (code == 0xFFFE || code == 0xFFFF)
        return 0;
    return length;
}

} // namespace

void appendEscaped(VLUtil::String& out, const VLUtil::String& text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const int32_t length = text.length();
    int32_t plainStart = 0;
    auto flush = [&](int32_t end) {
        if (end > plainStart)
            out += VLUtil::String(text.c_str() + plainStart, end - plainStart);
    };
    int32_t i = 0;
    while (i < length) {
        unsigned char c = bytes[i];
        const char* replacement = nullptr;
        char latin1[3] = {0, 0, 0};
        int32_t step = 1;
        switch (c) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '"':
            replacement = "&quot;";
            break;
        case '\t':
            replacement = "&#9;";
            break;
        case '\n':
            replacement = "&#10;";
            break;
        case '\r':
            replacement = "&#13;";
            break;
        default:
            if (c < 0x20) {
                replacement = "";
            } else if (c >= 0x80) {
                step = validSequence(bytes + i, length - i);
                if (step == 0) {
                    latin1[0] = static_cast<char>(0xC0 | (c >> 6));
                    latin1[1] = static_cast<char>(0x80 | (c & 0x3F));
                    replacement = latin1;
                    step = 1;
                }
            }
        }
        if (replacement != nullptr) {
            flush(i);
            out += replacement;
            plainStart = i + step;
        }
        i += step;
    }
    flush(length);
}

VLUtil::String escape(const VLUtil::String& text) {
    VLUtil::String out;
    appendEscaped(out, text);
    return out;
}

} // namespace XML
} // namespace Virtanel
