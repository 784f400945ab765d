#include "xml/XMLEscape.h"

#include <cstdint>
#include <cstring>
#include <string_view>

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

const char* markupFor(unsigned char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\t':
        return "&#9;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

// Appends `text` as XML carries it. With `markup`, as attribute text (the four special
// characters as entity references, tab and line ends as character references); without, as
// the reader gives that text back. Returns false when that is not `text` itself: a byte that
// is not part of a valid sequence became its Latin-1 character, or a control character that
// XML 1.0 cannot carry was left out.
bool appendXmlText(std::string& out, const char* text, int32_t length, bool markup) {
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
    bool exact = true;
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
        const char* replacement = markup ? markupFor(c) : nullptr;
        if (replacement != nullptr) {
            out.append(replacement);
            ++i;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            exact = false; // a control character XML 1.0 cannot carry
            ++i;
        } else if (int32_t step = validSequence(bytes + i, length - i)) {
            out.append(text + i, static_cast<size_t>(step));
            i += step;
        } else {
            const char latin1[2] = {static_cast<char>(0xC0 | (c >> 6)),
                                    static_cast<char>(0x80 | (c & 0x3F))};
            out.append(latin1, 2);
            exact = false;
            ++i;
        }
    }
    return exact;
}

// The byte form: printable ASCII but "%" and the four special characters as it is, every other
// byte as "%" and two upper-case hex digits. It is plain ASCII that needs no escaping.
void appendByteForm(std::string& out, const char* text, int32_t length) {
    static const char hex[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c > 0x20 && c < 0x7F && c != '%' && c != '&' && c != '<' && c != '>' && c != '"') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of a byte form; false when `form` is not one.
bool decodeByteForm(const VLUtil::String& form, std::string& bytes) {
    for (int32_t i = 0; i < form.length(); ++i) {
        if (form[i] != '%') {
            bytes += form[i];
            continue;
        }
        if (i + 2 >= form.length())
            return false;
        const int high = hexValue(form[i + 1]);
        const int low = hexValue(form[i + 2]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// ` name="` in one append: a large project writes tens of thousands of attributes.
void appendLead(std::string& out, std::string_view name, std::string_view suffix) {
    char lead[64];
    const size_t length = name.size() + suffix.size() + 3;
    if (length > sizeof lead) {
        out.append(" ", 1).append(name).append(suffix).append("=\"", 2);
        return;
    }
    lead[0] = ' ';
    std::memcpy(lead + 1, name.data(), name.size());
    std::memcpy(lead + 1 + name.size(), suffix.data(), suffix.size());
    lead[length - 2] = '=';
    lead[length - 1] = '"';
    out.append(lead, length);
}

} // namespace

bool appendEscaped(std::string& out, const char* text, int32_t length) {
    return appendXmlText(out, text, length, true);
}

void appendAttributeValue(std::string& out, std::string_view name, const VLUtil::String& value) {
    const bool exact = appendEscaped(out, value.c_str(), value.length());
    out += '"';
    if (exact)
        return;
    appendLead(out, name, kBytesSuffix);
    appendByteForm(out, value.c_str(), value.length());
    out += '"';
}

void appendAttribute(std::string& out, std::string_view name, const VLUtil::String& value) {
    appendLead(out, name, "");
    appendAttributeValue(out, name, value);
}

VLUtil::String exactAttribute(const VLUtil::StringPairList& attributes, std::string_view name) {
    const VLUtil::String* text = nullptr;
    const VLUtil::String* form = nullptr;
    const size_t suffix = std::strlen(kBytesSuffix);
    for (const VLUtil::StringPair& pair : attributes) {
        const std::string_view key(pair.key.c_str(), static_cast<size_t>(pair.key.length()));
        if (key == name && text == nullptr)
            text = &pair.value;
        else if (key.size() == name.size() + suffix && key.substr(0, name.size()) == name &&
                 key.substr(name.size()) == kBytesSuffix && form == nullptr)
            form = &pair.value;
    }
    const VLUtil::String plain = text != nullptr ? *text : VLUtil::String();
    std::string bytes;
    if (form == nullptr || !decodeByteForm(*form, bytes))
        return plain;
    // Only the bytes the text was written from: a text changed by hand since wins over them.
    std::string readBack;
    appendXmlText(readBack, bytes.data(), static_cast<int32_t>(bytes.size()), false);
    if (readBack.size() != static_cast<size_t>(plain.length()) ||
        readBack.compare(0, readBack.size(), plain.c_str(), readBack.size()) != 0)
        return plain;
    return VLUtil::String(bytes.data(), static_cast<int32_t>(bytes.size()));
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
