#include "xml/XMLEscape.h"

#include <cstdint>
#include <cstring>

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

void appendEscaped(std::string& out, const char* text, int32_t length) {
    // Bytes that are copied as they stand when they come in a run: printable ASCII other than
    // the four special characters. Everything else is looked at one by one.
    static const auto plain = [] {
        struct Table {
            bool byte[256];
        } table{};
        for (int c = 0x20; c < 0x80; ++c)
            table.byte[c] = c != '&' && c != '<' && c != '>' && c != '"';
        return table;
    }();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    int32_t i = 0;
    while (i < length) {
        int32_t runStart = i;
        while (i < length && plain.byte[bytes[i]])
            ++i;
        if (i > runStart)
            out.append(text + runStart, static_cast<size_t>(i - runStart));
        if (i >= length)
            break;
        const unsigned char c = bytes[i];
        const char* replacement = nullptr;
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
            break;
        }
        if (replacement != nullptr) {
            out.append(replacement);
            ++i;
        } else if (c < 0x20) {
            ++i; // a control character XML 1.0 cannot carry
        } else if (int32_t step = validSequence(bytes + i, length - i)) {
            out.append(text + i, static_cast<size_t>(step));
            i += step;
        } else {
            const char latin1[2] = {static_cast<char>(0xC0 | (c >> 6)),
                                    static_cast<char>(0x80 | (c & 0x3F))};
            out.append(latin1, 2);
            ++i;
        }
    }
}

void appendEscaped(VLUtil::String& out, const VLUtil::String& text) {
    std::string escaped;
    appendEscaped(escaped, text.c_str(), text.length());
    out += VLUtil::String(escaped.data(), static_cast<int32_t>(escaped.size()));
}

VLUtil::String escape(const VLUtil::String& text) {
    VLUtil::String out;
    appendEscaped(out, text);
    return out;
}

} // namespace XML
} // namespace Virtanel
