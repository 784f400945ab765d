/*
 * Checks how text is escaped for XML and how a string of arbitrary bytes survives being written as
 * an attribute and read again. The escaping cases compare exact output. The attribute cases send a
 * value through appendAttribute, the real parser and exactAttribute, with FirstElement catching
 * the attributes between the last two. Bytes that the text form cannot carry travel in a second
 * attribute, nameBytes, which counts only while it agrees with the text beside it.
 */
#include "xml/XMLEscape.h"
#include "xml/XMLParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Passes the length both ways, so a NUL byte in the input reaches escape() and one in the result
// would show in the comparison.
std::string escaped(const std::string& bytes) {
    VLUtil::String out =
        Virtanel::XML::escape(VLUtil::String(bytes.data(), static_cast<int32_t>(bytes.size())));
    return std::string(out.c_str(), out.length());
}

TEST(XMLEscape, Cases) {
    // Tab, line feed and carriage return become character references, since a reader turns literal
    // ones in an attribute into spaces. Other control characters are dropped, but 0x7F stays. The
    // 17 counts the bytes of the third group, its NUL included (9 + 4 + 4). That literal is split
    // because the letters after \x07 and \x1b would otherwise be read as further hex digits.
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

// A literal's bytes, NUL bytes included.
template <size_t N> std::string literal(const char (&bytes)[N]) {
    // N counts the terminating NUL of the literal, which is not part of the value.
    return std::string(bytes, N - 1);
}

VLUtil::String bytesOf(const std::string& text) {
    return VLUtil::String(text.data(), static_cast<int32_t>(text.size()));
}

// The attributes of the one element in `document`, as the reader hands them to a subclass.
class FirstElement : public Virtanel::XML::XMLParser {
public:
    // Parsing inside the constructor works because the object is already a FirstElement here, with
    // its members initialised, so the virtual call reaches the startElement below. An override in
    // a class derived from this one would not be reached.
    explicit FirstElement(const std::string& document) {
        std::FILE* in = fmemopen(const_cast<char*>(document.data()), document.size(), "r");
        parseStream(in, "memory");
        std::fclose(in);
    }
    void startElement(const VLUtil::String&, const VLUtil::StringPairList& list) override {
        if (!seen)
            attributes = list;
        seen = true;
    }
    VLUtil::StringPairList attributes;
    bool seen = false;
};

// Written with appendAttribute, read by the real reader, taken with exactAttribute.
std::string roundTrip(const std::string& value, std::string* written = nullptr) {
    // The element is closed at once, so the document holds nothing but the attribute form under
    // test.
    std::string document = "<e";
    Virtanel::XML::appendAttribute(document, "name", bytesOf(value));
    document += "/>";
    if (written != nullptr)
        *written = document;
    FirstElement parsed(document);
    EXPECT_TRUE(parsed.seen) << document;
    VLUtil::String read = Virtanel::XML::exactAttribute(parsed.attributes, "name");
    return std::string(read.c_str(), static_cast<size_t>(read.length()));
}

TEST(ExactAttribute, OrdinaryTextIsWrittenAsBeforeAndReadBack) {
    // None of these needs a byte form: markup characters and line breaks survive as references,
    // and a percent sign in plain text has no special meaning.
    const std::string texts[] = {
        "",
        "plain",
        ".\\src\\main.c",
        "a&b<c>d\"e'f",
        "tab\tline\nreturn\r",
        "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        "100% sure",
        "nameBytes",
    };
    for (const std::string& text : texts) {
        std::string written;
        EXPECT_EQ(roundTrip(text, &written), text);
        EXPECT_EQ(written, "<e name=\"" + escaped(text) + "\"/>") << "no byte form for " << text;
    }
}

TEST(ExactAttribute, AnyBytesComeBack) {
    std::vector<std::string> values;
    for (int c = 0; c < 256; ++c)
        values.push_back(std::string(1, static_cast<char>(c)) + "x");
    values.push_back(std::string("Caf\xE9", 4));
    values.push_back(literal("\0\x01\x1F\x7F\x80\xFF%25%%\"&<> \xC3"));
    values.push_back(literal("\xE2\x82 cut \xED\xA0\x80 \xEF\xBF\xBE"));
    // The fixed seed gives the same 300 values on each run, so a failure can be repeated. Lengths
    // run from 0 to 11, which includes the empty value.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        std::string value(random() % 12, '\0');
        for (char& c : value)
            c = static_cast<char>(random() % 256);
        values.push_back(value);
    }
    for (const std::string& value : values)
        EXPECT_EQ(roundTrip(value), value) << testing::PrintToString(value);
}

TEST(ExactAttribute, TheByteFormFollowsTheText) {
    std::string written;
    // The text form loses \x01 and turns 0xE9 into é, so the byte form is added. It escapes the
    // space, the markup characters and the percent sign itself, as %20, %26, %22 and %25.
    roundTrip(literal("Caf\xE9 \x01&\"%"), &written);
    EXPECT_EQ(written,
              "<e name=\"Caf\xC3\xA9 &amp;&quot;%\" nameBytes=\"Caf%E9%20%01%26%22%25\"/>");
}

// A byte form is taken only with the text it was written with; otherwise the text counts.
TEST(ExactAttribute, AStaleOrBrokenByteFormIsPassedOver) {
    struct Case {
        const char* document;
        std::string expected;
    };
    // The bytes are decoded, turned into text again and compared with the text attribute. Caf%E9
    // gives Café and matches, in either attribute order and with hex digits in either case;
    // against Cafés it does not. Without a name attribute the text counts as empty: %01 leaves no
    // text and so matches, while %41 would read as A and does not.
    const Case cases[] = {
        {"<e name='Caf\xC3\xA9' nameBytes='Caf%E9'/>", std::string("Caf\xE9")},
        {"<e nameBytes='Caf%e9' name='Caf\xC3\xA9'/>", std::string("Caf\xE9")},
        {"<e name='Caf\xC3\xA9s' nameBytes='Caf%E9'/>", "Caf\xC3\xA9s"}, // edited by hand
        {"<e name='Caf\xC3\xA9' nameBytes='Caf%E'/>", "Caf\xC3\xA9"},
        {"<e name='Caf\xC3\xA9' nameBytes='Caf%G9'/>", "Caf\xC3\xA9"},
        {"<e name='x' namebytes='%01'/>", "x"},
        {"<e nameBytes='%01'/>", std::string("\x01")}, // what the text of \x01 reads as: ""
        {"<e nameBytes='%41'/>", ""},
        {"<e/>", ""},
    };
    for (const Case& c : cases) {
        FirstElement parsed(c.document);
        ASSERT_TRUE(parsed.seen) << c.document;
        VLUtil::String read = Virtanel::XML::exactAttribute(parsed.attributes, "name");
        EXPECT_EQ(std::string(read.c_str(), static_cast<size_t>(read.length())), c.expected)
            << c.document;
    }
}

} // namespace
