/*
 * Checks the text rules for profile files on strings alone, without files or a database: cutting
 * bytes into lines, splitting a definition line, and sorting a header line into feature, constant,
 * bad constant or ignored. Tables pair an input with its expected result, and one generated series
 * moves the end of a name across the places where a parser working in eight-byte steps could go
 * wrong.
 */
#include "profiles/ProfileLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Brenn::HeaderLine;

TEST(DefinitionLine, CutsAtTheFirstCommaOnly) {
    struct Case {
        std::string line;
        bool valid;
        std::string identifier, description;
    };
    // One comma makes a line valid, even with nothing before or after it; a line without one is
    // refused. Later commas stay in the description.
    const Case cases[] = {
        {"VL_PROF_CONST_SCREENSIZE_X,ScreenSize/X,pixels",
         true,
         "VL_PROF_CONST_SCREENSIZE_X",
         "ScreenSize/X,pixels"},
        {"VL_PROF_SUPPORT_MIDI,Sound/MIDI", true, "VL_PROF_SUPPORT_MIDI", "Sound/MIDI"},
        {"ID,", true, "ID", ""},
        {",text", true, "", "text"},
        {"no comma here", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string_view identifier, description;
        ASSERT_EQ(c.valid, Brenn::splitDefinitionLine(c.line, identifier, description)) << c.line;
        if (c.valid) {
            EXPECT_EQ(c.identifier, identifier) << c.line;
            EXPECT_EQ(c.description, description) << c.line;
        }
    }
}

TEST(DefinitionLine, FeaturePrefixes) {
    EXPECT_TRUE(Brenn::isFeatureIdentifier("VL_PROF_SUPPORT_CAMERA"));
    EXPECT_TRUE(Brenn::isFeatureIdentifier("VL_PROF_BUG_SLOW"));
    EXPECT_TRUE(Brenn::isFeatureIdentifier("VL_PROF_SUPPORTED")) << "the prefix alone decides";
    EXPECT_FALSE(Brenn::isFeatureIdentifier("VL_PROF_CONST_X"));
    // One letter short of the prefix, which has no underscore at its end.
    EXPECT_FALSE(Brenn::isFeatureIdentifier("VL_PROF_SUPPOR"));
    EXPECT_FALSE(Brenn::isFeatureIdentifier("OTHER"));
}

TEST(HeaderLine, Forms) {
    struct Case {
        std::string line;
        HeaderLine::Kind kind;
        std::string name;
        int32_t value;
    };
    // #define must begin the line but needs no white space after it. The name's prefix decides the
    // kind, so the value of a feature is not looked at. A constant needs a decimal number that
    // fits int32_t and ends at white space or the end of the line: 2147483647 passes, 2147483648
    // is a BadConstant, and so is 12px. In the control byte row \x01B is a single byte, 0x1B,
    // because the hex escape takes in the B.
    const Case cases[] = {
        {"#define VL_PROF_SUPPORT_MIDI", HeaderLine::Feature, "VL_PROF_SUPPORT_MIDI", 0},
        {"#define VL_PROF_BUG_NO_ALPHA 1", HeaderLine::Feature, "VL_PROF_BUG_NO_ALPHA", 0},
        {"#define VL_PROF_SUPPORTED_EXTRA", HeaderLine::Feature, "VL_PROF_SUPPORTED_EXTRA", 0},
        {"#defineVL_PROF_SUPPORT_X", HeaderLine::Feature, "VL_PROF_SUPPORT_X", 0},
        {"#define VL_PROF_CONST_X 176", HeaderLine::Constant, "VL_PROF_CONST_X", 176},
        {"#define\tVL_PROF_CONST_X\t\t208 /* pixels */",
         HeaderLine::Constant,
         "VL_PROF_CONST_X",
         208},
        {"#define VL_PROF_CONST_X -5", HeaderLine::Constant, "VL_PROF_CONST_X", -5},
        {"#define VL_PROF_CONST_X +7", HeaderLine::Constant, "VL_PROF_CONST_X", 7},
        {"#define VL_PROF_CONST_X 2147483647", HeaderLine::Constant, "VL_PROF_CONST_X", 2147483647},
        {"#define VL_PROF_CONST_X -2147483648", HeaderLine::Constant, "VL_PROF_CONST_X", INT32_MIN},
        {"#define VL_PROF_CONST_X 2147483648", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define VL_PROF_CONST_X", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define VL_PROF_CONST_X   ", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define VL_PROF_CONST_X 0x10", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define VL_PROF_CONST_X 12px", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define VL_PROF_CONST_X (176)", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define VL_PROF_CONST_X -", HeaderLine::BadConstant, "VL_PROF_CONST_X", 0},
        {"#define PROFILE_N100_H", HeaderLine::Ignored, "PROFILE_N100_H", 0},
        // A control byte that is not white space belongs to the name; one that is ends it.
        {"#define VL_PROF_SUPPORT_A\x01B\x7f",
         HeaderLine::Feature,
         "VL_PROF_SUPPORT_A\x01B\x7f",
         0},
        {"#define VL_PROF_CONST_X\v12", HeaderLine::Constant, "VL_PROF_CONST_X", 12},
        {"#define VL_PROF_CONST_X\x1f 12", HeaderLine::Constant, "VL_PROF_CONST_X\x1f", 12},
        {"#define VL_PROF_SUPPORT_\xc3\xa9", HeaderLine::Feature, "VL_PROF_SUPPORT_\xc3\xa9", 0},
        {" #define VL_PROF_SUPPORT_MIDI", HeaderLine::Ignored, "", 0},
        {"// #define VL_PROF_SUPPORT_MIDI", HeaderLine::Ignored, "", 0},
        {"#ifndef VL_PROF_SUPPORT_MIDI", HeaderLine::Ignored, "", 0},
        {"#endif", HeaderLine::Ignored, "", 0},
        {"#define", HeaderLine::Ignored, "", 0},
        {"#define   ", HeaderLine::Ignored, "", 0},
        {"", HeaderLine::Ignored, "", 0},
    };
    for (const Case& c : cases) {
        HeaderLine parsed = Brenn::parseHeaderLine(c.line);
        EXPECT_EQ(c.kind, parsed.kind) << c.line;
        // An ignored line may still carry a name, as PROFILE_N100_H does; where the table gives
        // none, the name is not checked. Values are compared for Constant only, so the zeros in
        // the other rows are fillers.
        if (c.kind != HeaderLine::Ignored || !c.name.empty()) {
            EXPECT_EQ(c.name, parsed.name) << c.line;
        }
        if (c.kind == HeaderLine::Constant) {
            EXPECT_EQ(c.value, parsed.value) << c.line;
        }
    }
}

TEST(HeaderLine, NameEndsAtTheFirstWhiteSpaceWhereverItFalls) {
    // Names of every length across several eight-byte steps, with bytes above 0x7f and control
    // bytes inside, each ended by every kind of white space or by the end of the line.
    for (size_t length = 1; length <= 40; ++length) {
        std::string name = "VL_PROF_SUPPORT_";
        // With the 16 characters of the prefix the names are 17 to 56 bytes long, so their length
        // takes each remainder modulo eight five times. Index 3 gives 0xe9 and index 5 gives 0x01;
        // at 38, where both rules fit, 0xe9 wins.
        for (size_t i = 0; i < length; ++i)
            name += i % 7 == 3 ? '\xe9' : i % 11 == 5 ? '\x01' : static_cast<char>('A' + i % 26);
        for (const char* after : {"", " 1", "\t", "\v2", "\r", "\f x"}) {
            const std::string line = "#define " + name + after; // the name is a view of it
            HeaderLine parsed = Brenn::parseHeaderLine(line);
            EXPECT_EQ(HeaderLine::Feature, parsed.kind) << length;
            // White space is hard to see in a message, so its code is printed; 0 means the name
            // ran to the end of the line.
            EXPECT_EQ(name, parsed.name) << length << " then " << static_cast<int>(after[0]);
        }
    }
}

TEST(Lines, SplitsOnLineFeedsAndDropsTheCarriageReturnBeforeOne) {
    // A line feed ends a line and does not start another, so a final one adds no empty line, while
    // text after the last one still counts. A carriage return in the middle stays in the line.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nlast", {"a", "", "last"}},
        {"mid\rdle\n", {"mid\rdle"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& [bytes, expected] : cases) {
        std::vector<std::string> lines;
        Brenn::forEachLine(bytes, [&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_EQ(expected, lines) << bytes;
    }
}

} // namespace
