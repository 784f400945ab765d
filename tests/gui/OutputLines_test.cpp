// The output box's line store: bounds, cut lines, paragraphs, and a comparison with a plain
// model of the same rules over random output fed in random pieces.
#include "OutputLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Gui::OutputLines;

// The ellipsis as its three UTF-8 bytes. It is added after the cut, so a cut line may be up to
// three bytes longer than the longest length given.
const std::string kCut = "\xE2\x80\xA6";

// Every kept line, as lines() gives them.
std::vector<std::string> keptLines(const OutputLines& lines) {
    OutputLines::Span span = lines.span();
    return lines.lines(span.first, span.end);
}

// The same rules on the whole text at once: lines cut at `longest` bytes (never inside a
// UTF-8 character), then the last ones that fit both bounds, the open line always.
struct Model {
    std::vector<std::string> lines;
    // How many lines were dropped from the front, which is also the number of lines[0], as
    // numbering starts at 0.
    uint64_t first = 0;
};

Model model(const std::string& text, size_t maxLines, size_t maxBytes, size_t longest) {
    Model result;
    std::string line;
    // Closes the line being built. line[cut] is the first byte left out: while it is a
    // continuation byte (10xxxxxx) the cut moves back to the start of that character. With longest
    // 5, "ab\xC3\xA9\xC3\xA9tail" has \xA9 at index 5, so the cut moves to 4 and "ab\xC3\xA9" is
    // kept.
    auto push = [&] {
        if (line.size() > longest) {
            size_t cut = longest;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            line = line.substr(0, cut) + kCut;
        }
        result.lines.push_back(line);
        line.clear();
    };
    for (char c : text) {
        if (c == '\n')
            push();
        else
            line += c;
    }
    // The open line counts even when empty: "" gives one line and "a\n" gives two. The drop loop
    // and bytes() rely on there being at least one.
    push();
    // The size of the lines joined by newlines, with none after the last: "bbbb", "cccc" and ""
    // make 5 + 5 + 1 - 1 = 10. Lines are measured after cutting, mark included.
    auto bytes = [&] {
        size_t total = 0;
        for (const std::string& kept : result.lines)
            total += kept.size() + 1;
        return total - 1;
    };
    while (result.lines.size() > 1 && (result.lines.size() > maxLines || bytes() > maxBytes)) {
        result.lines.erase(result.lines.begin());
        ++result.first;
    }
    return result;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

TEST(OutputLines, KeepsTheTextAsWrittenWithAnOpenLastLine) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    // The pieces never reach either bound, so text() must return the input byte for byte, with a
    // carriage return kept as part of its line.
    const Case cases[] = {
        {{}, {""}},
        {{"a\nb\n"}, {"a", "b", ""}},
        {{"a", "b", "\nc"}, {"ab", "c"}},
        {{"\n\n"}, {"", "", ""}},
        {{"x\r\n"}, {"x\r", ""}},
    };
    for (const Case& c : cases) {
        OutputLines lines(100, 1 << 20);
        std::string all;
        for (const std::string& piece : c.pieces) {
            lines.append(piece);
            all += piece;
        }
        EXPECT_EQ(keptLines(lines), c.lines) << all;
        EXPECT_EQ(lines.text(), all);
        EXPECT_EQ(lines.span().first, 0u);
        EXPECT_EQ(lines.span().end, c.lines.size());
    }
}

TEST(OutputLines, ParagraphsStartOnALineOfTheirOwnAndEndIt) {
    struct Case {
        const char* before;
        const char* paragraph;
        const char* text;
    };
    // A newline goes in front only when the open line has text, and behind only when the paragraph
    // lacks one, so no blank lines appear.
    const Case cases[] = {
        {"", "Running: x", "Running: x\n"},
        {"out\n", "Done.\n", "out\nDone.\n"},
        {"no line end", "Done.", "no line end\nDone.\n"},
        {"", "two\nlines", "two\nlines\n"},
    };
    for (const Case& c : cases) {
        OutputLines lines(100, 1 << 20);
        lines.append(c.before);
        lines.appendParagraph(c.paragraph);
        EXPECT_EQ(lines.text(), c.text) << c.before << "|" << c.paragraph;
    }
}

TEST(OutputLines, DropsTheOldestLinesForEitherBoundAndNumbersStayPut) {
    OutputLines byCount(3, 1 << 20);
    byCount.append("1\n2\n3\n4\n5");
    EXPECT_EQ(keptLines(byCount), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(byCount.firstLine(), 2u);
    EXPECT_EQ(byCount.line(3), "4");
    EXPECT_EQ(byCount.line(1), "") << "a dropped line is gone";
    uint64_t from = 0;
    // The range asked for starts at dropped lines; the answer starts at the first kept one, and
    // `from` tells its number.
    EXPECT_EQ(byCount.lines(0, 4, &from), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(from, 2u);

    OutputLines byBytes(100, 10);
    byBytes.append("aaaa\nbbbb\ncccc\n");
    // The 15 bytes appended exceed the bound of 10; without "aaaa\n" exactly 10 are left, which
    // still fits.
    EXPECT_EQ(byBytes.text(), "bbbb\ncccc\n");
    // The open line stays, however long.
    byBytes.append("a line longer than the bound");
    // The 28 bytes went into the empty open line, and every line before it had to go.
    EXPECT_EQ(byBytes.text(), "a line longer than the bound");

    byCount.makeRoom(2);
    EXPECT_EQ(byCount.text(), "5") << "room for two more lines within three";
    byCount.clear();
    EXPECT_EQ(byCount.text(), "");
    // Numbering starts again at 0 after clear(), although lines had been dropped before.
    EXPECT_EQ(byCount.span().first, 0u);
}

TEST(OutputLines, CutsLongLinesAtACharacterAndSkipsTheirRest) {
    // "é" is two bytes; a cut at 5 would split the third.
    OutputLines lines(100, 1 << 20, 5);
    lines.append("ab\xC3\xA9\xC3\xA9tail\nnext\n");
    EXPECT_EQ(keptLines(lines), (std::vector<std::string>{"ab\xC3\xA9" + kCut, "next", ""}));
    // The same line in pieces, one ending at the cut.
    OutputLines pieces(100, 1 << 20, 5);
    // The first piece is exactly five bytes and ends in half a character. Only the next byte shows
    // that the line is too long, so the half already taken must go again.
    for (const char* piece : {"ab\xC3\xA9\xC3", "\xA9", "ta", "il\nnext\n"})
        pieces.append(piece);
    EXPECT_EQ(pieces.text(), lines.text());
    EXPECT_EQ(pieces.longestLine(), 4 + kCut.size());
    // At the bound and one past it.
    OutputLines edge(100, 1 << 20, 5);
    edge.append("12345\n123456\n");
    EXPECT_EQ(keptLines(edge), (std::vector<std::string>{"12345", "12345" + kCut, ""}));
}

TEST(OutputLines, AnyPiecesGiveWhatTheWholeTextGives) {
    // The fixed seed gives the same rounds on every run, so a failing round number can be
    // repeated.
    std::mt19937 random(7);
    const std::vector<std::string> words = {"a", "error: x", "\n", "\n\n", "\xC3\xA9", "\t",
                                            std::string(300, 'w'), std::string(2000, 'l')};
    for (int round = 0; round < 60; ++round) {
        size_t maxLines = 1 + random() % 40;
        size_t maxBytes = 50 + random() % 5000;
        // At 1 even "\xC3\xA9" does not fit and is cut to the bare mark; the 2000-byte word is too
        // long for every value drawn here.
        size_t longest = 1 + random() % 700;
        // Small blocks, so that lines cross many of them and whole blocks are dropped.
        size_t block = 16 + random() % 4000;
        std::string text;
        while (text.size() < 3000 + random() % 40000)
            text += words[random() % words.size()];
        OutputLines lines(maxLines, maxBytes, longest, block);
        for (size_t at = 0; at < text.size();) {
            // Pieces are at least one byte, so the loop advances, and they may end inside a
            // character or be larger than a block.
            size_t size = std::min<size_t>(1 + random() % 3000, text.size() - at);
            lines.append(std::string_view(text).substr(at, size));
            at += size;
        }
        Model expected = model(text, maxLines, maxBytes, longest);
        ASSERT_EQ(keptLines(lines), expected.lines) << "round " << round;
        ASSERT_EQ(lines.firstLine(), expected.first) << "round " << round;
        ASSERT_EQ(lines.text(), joined(expected.lines)) << "round " << round;
        // Any part of the kept lines, as a view asks for them.
        uint64_t from = expected.first + random() % expected.lines.size();
        // May lie past the last line, in which case fewer lines come back than were asked for.
        uint64_t to = from + random() % 20;
        std::vector<std::string> part = lines.lines(from, to);
        ASSERT_TRUE(std::equal(part.begin(), part.end(),
                               expected.lines.begin() + static_cast<long>(from - expected.first)))
            << "round " << round;
    }
}

TEST(OutputLines, ManyMegabytesCrossBlocksAndTheBoundHolds) {
    const std::string line = "src/main.c: a line of tool output, about as long as most are\n";
    // The line count is the bound that acts here: 10000 lines of 61 bytes are far below 64 MiB.
    OutputLines lines(10000, 64 << 20);
    std::string piece;
    while (piece.size() < (300u << 10))
        piece += line;
    const int pieces = 40;
    for (int i = 0; i < pieces; ++i)
        lines.append(piece);
    // The piece holds whole lines only, so the division is exact: 5037 lines each, 201480 in all.
    // The empty open line adds one to the end of the span.
    uint64_t total = pieces * (piece.size() / line.size());
    EXPECT_EQ(lines.span().end, total + 1);
    EXPECT_EQ(lines.span().end - lines.span().first, 10000u);
    std::vector<std::string> kept = keptLines(lines);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end() - 1,
                            [&](const std::string& l) { return l + "\n" == line; }));
    EXPECT_EQ(lines.text().size(), 9999 * line.size());
}

TEST(OutputLines, OneThreadAddsWhileAnotherReads) {
    OutputLines lines(1000, 1 << 20);
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            lines.append(std::to_string(i) + "\n");
    });
    // Whatever the moment, each line read is the number of its place.
    for (int round = 0; round < 2000; ++round) {
        OutputLines::Span span = lines.span();
        uint64_t from = 0;
        // The oldest lines are the next to be dropped, possibly between span() and this call. The
        // numbers are therefore checked against `from`, not span.first.
        std::vector<std::string> taken = lines.lines(span.first, span.first + 5, &from);
        for (size_t i = 0; i < taken.size(); ++i) {
            // An empty entry is the open line, whose number has not been written yet.
            if (!taken[i].empty()) {
                ASSERT_EQ(taken[i], std::to_string(from + i));
            }
        }
    }
    writer.join();
    // With 20000 lines and the empty open one added, the last 1000 start at 19001, so this line is
    // still kept.
    EXPECT_EQ(lines.line(19999), "19999");
}

} // namespace
