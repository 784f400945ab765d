/*
 * Pins down the string class: buffers shared between copies until one is written, the growth of
 * capacity, comparison, searching, substrings and number conversion. Sharing is observed through
 * sharesBufferWith() and growth through capacity(), so these tests fix the storage behaviour as
 * well as the visible text. Substring arguments out of range end the process, and those cases
 * therefore run in a child.
 */
#include "util/String.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TestSupport::runInChild;
using VLUtil::String;

// Passes the length explicitly so that a zero byte inside the string does not cut the copy short.
std::string bytesOf(const String& s) { return std::string(s.c_str(), s.length()); }

// A null pointer is accepted and gives the same shared buffer as the default constructor, whereas
// a literal "" gets a buffer of its own. They still compare equal, so equality has to look at
// content and not at buffer identity.
TEST(StringSharing, NullAndDefaultShareTheEmptyBuffer) {
    String fromNull(nullptr);
    String fromDefault;
    String fromLiteral("");
    EXPECT_TRUE(fromNull.sharesBufferWith(fromDefault));
    EXPECT_FALSE(fromLiteral.sharesBufferWith(fromDefault));
    EXPECT_EQ(fromNull, fromLiteral);
    EXPECT_EQ(0, fromNull.length());
    EXPECT_STREQ("", fromNull.c_str());
}

TEST(StringSharing, CopiesShareUntilWritten) {
    String original("hello");
    // Copying shares the buffer. Asking for a writable pointer is what separates the two, so the
    // write below reaches only the copy and the original keeps its text.
    String copy(original);
    EXPECT_TRUE(copy.sharesBufferWith(original));
    *copy.pointer(0) = 'j';
    EXPECT_FALSE(copy.sharesBufferWith(original));
    EXPECT_EQ(String("hello"), original);
    EXPECT_EQ(String("jello"), copy);
}

TEST(StringSharing, AppendNeverTouchesASharedBuffer) {
    String original("abc");
    String copy = original;
    copy += 'd';
    copy += String("ef");
    EXPECT_EQ(String("abc"), original);
    EXPECT_EQ(String("abcdef"), copy);

    // The empty buffer is shared by unrelated strings, so an append that wrote into it would
    // change every default-constructed string. The fresh String() objects below would then no
    // longer be empty.
    String empty;
    String grown = empty;
    grown += 'x';
    EXPECT_EQ(0, String().length());
    EXPECT_STREQ("", String().c_str());
}

TEST(StringSharing, SelfAssignmentAndSelfAppend) {
    String s("abc");
    // Refers to s itself, so source and destination are one object. Assignment must not release
    // the buffer before taking it over, and append must not lose the source bytes while it grows
    // or overwrites the end.
    const String& alias = s;
    s = alias;
    EXPECT_EQ(String("abc"), s);
    s += alias;
    EXPECT_EQ(String("abcabc"), s);
    s = s + s;
    EXPECT_EQ(String("abcabcabcabc"), s);
}

TEST(StringSharing, MovedFromStringIsEmptyAndUsable) {
    String source("payload");
    String target(std::move(source));
    EXPECT_EQ(String("payload"), target);
    EXPECT_EQ(0, source.length()); // NOLINT: a moved-from string is specified to be empty
    source += 'z';
    EXPECT_EQ(String("z"), source);
}

// The terminator counts towards capacity. Three characters and the terminator fill four bytes, so
// the fourth character forces eight and is logged as "4:8"; the thirty-second forces 64 in the
// same way, which then lasts up to length 40.
TEST(StringGrowth, AppendingByteByByteDoublesFromFour) {
    String s;
    std::string expected;
    std::string growth;
    int32_t capacity = s.capacity();
    for (int i = 0; i < 40; ++i) {
        s += static_cast<char>('a' + i % 26);
        expected += static_cast<char>('a' + i % 26);
        ASSERT_EQ('\0', s.c_str()[s.length()]) << "terminator at length " << s.length();
        if (s.capacity() != capacity) {
            capacity = s.capacity();
            growth += std::to_string(s.length()) + ":" + std::to_string(capacity) + " ";
        }
    }
    EXPECT_EQ("4:8 8:16 16:32 32:64 ", growth);
    EXPECT_EQ(expected, bytesOf(s));
}

// A bulk append must keep doubling until the text fits, not allocate the exact size. With 30 added
// to the initial two characters, 32 plus the terminator needs 33 bytes, so both strings must end
// at 64.
TEST(StringGrowth, BulkAppendEndsAtTheSameCapacityAsBytewise) {
    for (int length = 0; length < 70; ++length) {
        String bulk("ab");
        String bytewise("ab");
        std::string tail(static_cast<size_t>(length), 'q');
        bulk += String(tail.c_str());
        for (char c : tail)
            bytewise += c;
        EXPECT_EQ(bytewise.capacity(), bulk.capacity()) << length;
        EXPECT_EQ(bytewise, bulk) << length;
    }
}

TEST(StringCompare, EqualityAndOrder) {
    EXPECT_NE(String("ab"), String("abc"));
    EXPECT_EQ(String("abc"), String("abc"));
    // The explicit length keeps the bytes after the embedded zero. The next pair differs only
    // there, so a comparison that stopped at the zero would wrongly call them equal.
    EXPECT_EQ(String("a\0b", 3), String("a\0b", 3));
    EXPECT_NE(String("a\0b", 3), String("a\0c", 3));

    struct Case {
        const char* left;
        const char* right;
        bool less;
    };
    // Bytes are ordered as unsigned values and a prefix sorts before the longer string. With
    // signed char, 0x80 would be negative and sort before 0x7f, failing the last two cases.
    const Case cases[] = {
        {"a", "b", true},
        {"b", "a", false},
        {"ab", "abc", true},
        {"abc", "ab", false},
        {"", "a", true},
        {"a", "a", false},
        {"\x7f", "\x80", true},
        {"\xff", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, String(c.left) < String(c.right)) << c.left << " < " << c.right;
}

TEST(StringConcat, OperatorsBuildNewStrings) {
    String a("foo");
    String b = a + String("bar");
    EXPECT_EQ(String("foo"), a);
    EXPECT_EQ(String("foobar"), b);
    EXPECT_EQ(String("<foo>"), "<" + a + String(">"));
    EXPECT_EQ(String("foo"), a + String());
}

TEST(StringFind, Cases) {
    struct Case {
        const char* text;
        const char* needle;
        int32_t start;
        int32_t expected;
    };
    // A negative start counts as 0. An empty needle matches at any start up to and including the
    // length, so start 3 in "abc" gives 3 but start 4 gives -1. In "aaab" the attempt at 0 fails
    // on its third byte and the search must resume at 1, not after the bytes already compared.
    const Case cases[] = {
        {"abcabc", "bc", 0, 1},
        {"abcabc", "bc", 2, 4},
        {"abcabc", "abc", 1, 3},
        {"abcabc", "x", 0, -1},
        {"abc", "abcd", 0, -1},
        {"abc", "", 2, 2},
        {"abc", "", 3, 3},
        {"abc", "", 4, -1},
        {"abc", "c", 5, -1},
        {"aaab", "aab", 0, 1},
        {"", "", 0, 0},
        {"abc", "c", -3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, String(c.text).find(String(c.needle), c.start))
            << "'" << c.needle << "' in '" << c.text << "' from " << c.start;
    }
}

TEST(StringFind, FindLastOf) {
    EXPECT_EQ(3, String("abca").findLastOf('a'));
    EXPECT_EQ(1, String("abca").findLastOf('b'));
    EXPECT_EQ(-1, String("abca").findLastOf('z'));
    // The terminator takes part in the search, so looking for a zero byte returns the length
    // instead of -1, even for an empty string.
    EXPECT_EQ(4, String("abca").findLastOf('\0'));
    EXPECT_EQ(0, String().findLastOf('\0'));
}

TEST(StringSubstr, ValidRanges) {
    String s("hello");
    EXPECT_EQ(String("ell"), s.substr(1, 3));
    EXPECT_EQ(String("llo"), s.substr(2));
    // A count of -1 means up to the end, the same as leaving it out. A start equal to the length
    // is still valid and yields an empty string.
    EXPECT_EQ(String("llo"), s.substr(2, -1));
    EXPECT_EQ(String(""), s.substr(5, -1));
    EXPECT_EQ(String(""), s.substr(0, 0));
    EXPECT_EQ(String("hello"), s.substr(0, 5));
}

TEST(StringSubstr, BadArgumentsEndTheProcessWithTheirLine) {
    struct Case {
        int32_t start;
        int32_t count;
        int line;
    };
    // The reported line tells which check refused the call: negative start, start beyond the
    // length, count below -1, or a range past the end. For "hello", 1 + 5 is 6, one more than its
    // length. Start 6 with count 0 also overruns but reports 207, so the start is checked before
    // the range.
    const Case cases[] = {{-1, 0, 206}, {6, 0, 207}, {0, -2, 210}, {1, 5, 211}, {5, 1, 211}};
    for (const Case& c : cases) {
        auto result = runInChild([&] { String("hello").substr(c.start, c.count); });
        EXPECT_EQ(6, result.exitCode) << c.start << "," << c.count;
        EXPECT_EQ("BFE 6 String.cpp:" + std::to_string(c.line) + "\nError code 6\n", result.output);
    }
}

TEST(StringNumbers, IntegerToStringAndBack) {
    EXPECT_EQ(String("255"), VLUtil::integerToString(255, 10));
    EXPECT_EQ(String("-5"), VLUtil::integerToString(-5, 10));
    EXPECT_EQ(String("ff"), VLUtil::integerToString(255, 16));
    // Hex output shows the 32-bit two's complement pattern, without a minus sign.
    EXPECT_EQ(String("ffffffff"), VLUtil::integerToString(-1, 16));
    EXPECT_EQ(String("1f"), VLUtil::integerToString(31, 8)); // any base but 10 is hex

    EXPECT_EQ(255, VLUtil::stringToInteger("ff", 16));
    // Parsing stops at the first character that is not a digit, and no digits at all give 0.
    // Values above the signed range wrap: 4294967295 is 2^32 - 1 and comes back as -1.
    EXPECT_EQ(12, VLUtil::stringToInteger("12abc", 10));
    EXPECT_EQ(-1, VLUtil::stringToInteger("4294967295", 10));
    EXPECT_EQ(0, VLUtil::stringToInteger("", 10));
}

} // namespace
