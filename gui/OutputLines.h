// OutputLines: the text of the output box, kept as the bytes the tools wrote, line by line, up
// to a bound. A build's worker thread adds to it while the GUI thread paints from it, so both
// sides only ever take the lock for a moment: adding a read's bytes, or copying the few lines a
// paint shows. Nothing here converts the whole text; lines are decoded when they are shown.
//
// Lines are numbered from the last clear(), also those dropped for the bound, so that a number
// keeps naming the same line while the front is dropped. There is always at least one line: the
// last one is open (it has had no line end yet) and may be empty, as in a text document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Gui {

class OutputLines {
public:
    // Keeps at most `maxLines` lines and `maxBytes` bytes of them; the oldest go first. A
    // line is kept up to `longestLine` bytes, marked with "…" where it was cut. Lines are
    // stored in blocks of about `blockBytes`.
    OutputLines(size_t maxLines,
                size_t maxBytes,
                size_t longestLine = 16 * 1024,
                size_t blockBytes = size_t{1} << 20);

    // Text as a tool wrote it; "\n" ends a line.
    void append(std::string_view bytes);
    // `text` on a line of its own (after a line end when the open line has text), ended.
    void appendParagraph(std::string_view text);
    void clear();
    // Drops old lines until `lines` more fit within the bound.
    void makeRoom(size_t lines);

    struct Span {
        uint64_t first = 0;   // the first line kept: how many were dropped since clear()
        uint64_t end = 0;     // one past the last (open) line
        uint64_t version = 0; // changes with every change of the text
        bool openEmpty = true; // the open line has nothing yet
    };
    Span span() const;
    uint64_t firstLine() const { return span().first; }
    uint64_t endLine() const { return span().end; }
    // The bytes of the longest line kept since clear() (also of lines dropped since).
    size_t longestLine() const;

    // Lines [from, to) of those kept; numbers outside give nothing. `takenFrom`, when given,
    // gets the number of the first line returned.
    std::vector<std::string> lines(uint64_t from, uint64_t to, uint64_t* takenFrom = nullptr) const;
    std::string line(uint64_t number) const;
    // Every kept line, joined by "\n".
    std::string text() const;

private:
    // Lines are kept in blocks of about a megabyte, so that dropping the oldest lines never
    // moves the others, and a dropped block's memory takes the next lines.
    struct Block {
        std::string bytes;            // its lines, each ended by "\n" but the open line
        std::vector<uint32_t> starts; // where each line starts in bytes
        uint64_t first = 0;           // the number of its first line
    };

    size_t lineSize(const Block& block, size_t index) const;
    const Block& blockOf(uint64_t number) const;
    void add(std::string_view bytes);
    void addToLastBlock(std::string_view bytes);
    void appendToOpenLine(std::string_view bytes);
    void endOpenLine();
    void startBlock();
    void dropOverBound(size_t linesToCome);
    void dropFront();
    void reset();

    const size_t maxLines_;
    const size_t maxBytes_;
    const size_t longestLine_;
    const size_t blockBytes_;

    mutable std::mutex lock_;
    // Guarded by lock_. The kept lines start at line head_ of the first block; the open line
    // is the last one of the last block.
    std::vector<Block> blocks_;
    std::vector<Block> spare_;
    size_t head_ = 0;
    size_t keptLines_ = 0;
    size_t keptBytes_ = 0;
    uint64_t version_ = 0;
    size_t longest_ = 0;
    // Whether the open line was cut: the rest of it up to its line end is left out.
    bool cutting_ = false;
};

} // namespace Gui
