/*
 * Tests splitting and joining of lists, lowercasing, fitting text to a column width and reading a
 * bounded number. stringsplit appends its pieces to a vector supplied by the caller and prints a
 * trace, so calls to it are wrapped in captureStdout. Joining is also checked as its inverse, by
 * splitting a text and putting it back together with the same separator. The other functions run
 * on tables of inputs, chosen mostly at the edges where a result changes.
 */
#include "util/Text.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VLUtil::String;
using VLUtil::Vector;

// Starts with an empty vector on each call, discards the trace and converts the pieces to standard
// types, so that a table row can be compared with a plain vector. Lengths are passed on so
// embedded zero bytes would survive.
std::vector<std::string> split(const char* text, const char* separator) {
    Vector<String> pieces;
    TestSupport::captureStdout([&] { VLUtil::stringsplit(text, separator, pieces); });
    std::vector<std::string> result;
    for (const String& piece : pieces)
        result.emplace_back(piece.c_str(), piece.length());
    return result;
}

TEST(Stringsplit, Pieces) {
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* separator;
        Pieces expected;
    };
    // Each separator found adds one piece, so n separators give n + 1 pieces, with empty ones kept
    // at the start, middle and end. "a::b::" therefore ends in an empty piece, and empty text
    // gives one empty piece, not none. An empty separator matches nothing and leaves the text
    // whole.
    const Case cases[] = {
        {"a;;b", ";", {"a", "", "b"}},
        {"", ";", {""}},
        {"a;", ";", {"a", ""}},
        {";a", ";", {"", "a"}},
        {"abc", ";", {"abc"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"a:b", "::", {"a:b"}},
        {"gfx;lib/pipe", "", {"gfx;lib/pipe"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, split(c.text, c.separator))
            << "'" << c.text << "' by '" << c.separator << "'";
}

TEST(Stringsplit, AppendsToWhatTheOutputHolds) {
    Vector<String> pieces;
    pieces.add("kept");
    TestSupport::captureStdout([&] { VLUtil::stringsplit("x;y", ";", pieces); });
    ASSERT_EQ(3, pieces.size());
    EXPECT_EQ(String("kept"), pieces[0]);
    EXPECT_EQ(String("y"), pieces[2]);
}

TEST(Stringsplit, TextOrSeparatorHeldByTheOutputSurvivesItsGrowth) {
    // Three pieces are added to a vector with two of its four slots in use, so it grows while
    // the text (or the separator) still lives in the array that growth frees.
    Vector<String> pieces;
    pieces.add("a;b;c");
    pieces.add(";");
    TestSupport::captureStdout([&] { VLUtil::stringsplit(pieces[0], ";", pieces); });
    // The first split only appended, so index 1 still holds the ";" added above.
    TestSupport::captureStdout([&] { VLUtil::stringsplit("x;y;z", pieces[1], pieces); });
    std::vector<std::string> got;
    for (const String& piece : pieces)
        got.emplace_back(piece.c_str(), piece.length());
    EXPECT_EQ((std::vector<std::string>{"a;b;c", ";", "a", "b", "c", "x", "y", "z"}), got);
}

TEST(Stringsplit, PrintsItsTrace) {
    Vector<String> pieces;
    std::string trace =
        TestSupport::captureStdout([&] { VLUtil::stringsplit("a;b", ";", pieces); });
    // One separator gives one substring block between the two searches. The last piece, "b", is
    // added without a trace line of its own.
    EXPECT_EQ("calling String::find()\n"
              "called String::find()\n"
              "getting substring\n"
              "got substring substring\n"
              "added sub to output\n"
              "calling String::find() 2\n"
              "called String::find() 2\n",
              trace);
}

TEST(JoinStrings, SeparatorOnlyBetweenItems) {
    Vector<String> items;
    EXPECT_EQ(String(""), VLUtil::joinStrings(items, ";"));
    items.add("one");
    EXPECT_EQ(String("one"), VLUtil::joinStrings(items, ";"));
    // An empty item still gets its separators, which is what puts two of them side by side in the
    // result. Skipping it would lose a piece when the text is split again.
    items.add("");
    items.add("three");
    EXPECT_EQ(String("one;;three"), VLUtil::joinStrings(items, ";"));
    EXPECT_EQ(String("one, , three"), VLUtil::joinStrings(items, ", "));
}

TEST(JoinStrings, UndoesSplit) {
    // Empty text becomes one empty piece and joins back to empty text, while ";;" becomes three
    // empty pieces with two separators between them.
    for (const char* text : {"", "a", "a;b;;c;", ";;"}) {
        Vector<String> pieces;
        TestSupport::captureStdout([&] { VLUtil::stringsplit(text, ";", pieces); });
        EXPECT_EQ(String(text), VLUtil::joinStrings(pieces, ";")) << text;
    }
}

TEST(ToLowerCase, BytewiseAndLeavesTheSourceAlone) {
    // The byte 0xC9 lies outside ASCII and must pass through unchanged; only the letters A to Z
    // are lowered.
    String source("Main.CPP \xC9");
    EXPECT_EQ(String("main.cpp \xC9"), VLUtil::toLowerCase(source));
    EXPECT_EQ(String("Main.CPP \xC9"), source);
    EXPECT_EQ(String(""), VLUtil::toLowerCase(""));
}

// A terminal's status line: cut to the columns, never inside a character, wide ones counted
// twice.
TEST(FitToColumns, CutsToTheColumnsAtACharacter) {
    struct Case {
        const char* text;
        int columns;
        const char* fitted;
    };
    // Text that fits is returned unchanged. Otherwise three columns go to the dots and the rest to
    // whole characters: eleven digits in 10 columns keep seven. Below three columns only dots fit,
    // so "abcd" in 2 gives "..". Four Chinese characters take 8 columns; at 7, four columns remain
    // and hold two of them, while at 6, three remain and hold just one, leaving a column unused. A
    // broken sequence is counted byte by byte, so two bytes exceed one column and become a single
    // dot.
    const Case cases[] = {
        {"[1/4] running: compile a.c", 40, "[1/4] running: compile a.c"},
        {"0123456789", 10, "0123456789"},
        {"0123456789A", 10, "0123456..."},
        {"", 0, ""},
        {"abc", 0, ""},
        {"abcd", 2, ".."},
        // Cyrillic: two bytes, one column each.
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0",
         9,
         "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0"},
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0",
         8,
         "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 ..."},
        // Chinese: three bytes, two columns each; a cut never halves one.
        {"\xE6\xB8\xB8\xE6\x88\x8F\xE6\xB8\xB8\xE6\x88\x8F",
         8,
         "\xE6\xB8\xB8\xE6\x88\x8F\xE6\xB8\xB8\xE6\x88\x8F"},
        {"\xE6\xB8\xB8\xE6\x88\x8F\xE6\xB8\xB8\xE6\x88\x8F", 7, "\xE6\xB8\xB8\xE6\x88\x8F..."},
        {"\xE6\xB8\xB8\xE6\x88\x8F\xE6\xB8\xB8\xE6\x88\x8F", 6, "\xE6\xB8\xB8..."},
        // Bytes that start no character count one column each.
        {"\xFF\xFE\xFD\xFC", 4, "\xFF\xFE\xFD\xFC"},
        {"\xE6\xB8", 1, "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VLUtil::fitToColumns(c.text, c.columns), c.fitted)
            << c.text << " in " << c.columns;
}

} // namespace

// Sizes and counts typed by a user or read from a file: a number that does not fit is refused,
// never wrapped into the range (4294967496 is 200 modulo 2^32).
TEST(ReadBoundedDecimal, TakesOnlyPlainDigitsInTheRange) {
    struct Case {
        const char* text;
        bool read;
        int32_t value;
    };
    // Both bounds are inclusive, and a leading zero does not mean octal: "0240" is 240.
    // 4294967296240 is 1000 times 2^32 plus 240, so a wrapped value would land inside the range
    // and look valid. Signs, blanks and trailing text are refused, unlike in stringToInteger,
    // which accepts "12abc".
    const Case cases[] = {
        {"128", true, 128},
        {"1024", true, 1024},
        {"0240", true, 240},
        {"127", false, 0},
        {"1025", false, 0},
        {"4294967496", false, 0},
        {"4294967296240", false, 0},
        {"99999999999999999999999999999999", false, 0},
        {"", false, 0},
        {"-200", false, 0},
        {"+200", false, 0},
        {" 200", false, 0},
        {"200 ", false, 0},
        {"200px", false, 0},
        {"0x100", false, 0},
    };
    for (const Case& c : cases) {
        // Starts outside the accepted range, so a refused text that still wrote to the output
        // would be noticed.
        int32_t value = -7;
        ASSERT_EQ(VLUtil::readBoundedDecimal(c.text, 128, 1024, &value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : -7) << c.text;
    }
    int32_t largest = 0;
    // The largest signed value must be accepted and the next one refused, so the overflow check
    // cannot rely on the upper bound being small.
    EXPECT_TRUE(VLUtil::readBoundedDecimal("2147483647", 0, INT32_MAX, &largest));
    EXPECT_EQ(largest, INT32_MAX);
    EXPECT_FALSE(VLUtil::readBoundedDecimal("2147483648", 0, INT32_MAX, &largest));
}
