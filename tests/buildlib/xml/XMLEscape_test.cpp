#include "xml/XMLEscape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string escaped(const std::string& bytes) {
    VLUtil::String out =
        Virtanel::XML::escape(VLUtil::String(bytes.data(), static_cast<int32_t>(bytes.size())));
    return std::string(out.c_str(), out.length());
}

TEST(XMLEscape, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain .\\src\\main.c $(Kit);x'y", "plain .\\src\\main.c $(Kit);x'y"},
        {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
        {"&amp;", "&amp;amp;"},
        {"tab\there\nline\r\n", "tab&#9;here&#10;line&#13;&#10;"},
        {std::string("nul\0bell\x07"
                     "esc\x1b"
                     "del\x7f",
                     17),
         "nulbellescdel\x7f"},
        // Valid UTF-8 of every length stays as it is.
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        // Bytes outside a valid sequence become the Latin-1 character of the same number.
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},                         // cut short
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                         // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},             // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}, // past U+10FFFF
        {"\xEF\xBF\xBE", "\xC3\xAF\xC2\xBF\xC2\xBE"},             // U+FFFE, not an XML character
        {"\x80<", "\xC2\x80&lt;"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(expected, escaped(input)) << input;
}

TEST(XMLEscape, AppendsToWhatIsThere) {
    VLUtil::String out("<a x=\"");
    Virtanel::XML::appendEscaped(out, "1 < 2");
    std::string text;
    Virtanel::XML::appendEscaped(text, "\"q\"", 3);
    EXPECT_STREQ("<a x=\"1 &lt; 2", out.c_str());
    EXPECT_EQ("&quot;q&quot;", text);
}

} // namespace
