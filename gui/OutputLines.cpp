/*
 * Keeps the newest lines of a stream in blocks of bytes, bounded by line count and total size.
 * add() spreads incoming bytes over the blocks, addToLastBlock() notes where lines start and cuts
 * overlong ones, and dropOverBound() then takes the oldest from the front. Lines go by running
 * numbers that stay the same when older ones are dropped, until clear() starts again at 0. The
 * last line is the open one, still growing; it is kept and counted even when empty. The private
 * methods do not lock: apart from the constructor, their callers hold lock_.
 */
#include "OutputLines.h"

#include <algorithm>
#include <cstring>

namespace Gui {

namespace {

// Where a cut line ends.
constexpr std::string_view kCutMark = "\xE2\x80\xA6";

// Blocks kept for reuse once their lines are dropped.
constexpr size_t kSpareBlocks = 2;

} // namespace

// At least one line is allowed, since the open line stays whatever the bounds say.
OutputLines::OutputLines(size_t maxLines, size_t maxBytes, size_t longestLine, size_t blockBytes)
    : maxLines_(std::max<size_t>(maxLines, 1)),
      maxBytes_(maxBytes),
      longestLine_(longestLine),
      blockBytes_(std::max<size_t>(blockBytes, 1)) {
    reset();
}

void OutputLines::append(std::string_view bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    add(bytes);
    dropOverBound(0);
    ++version_;
}

void OutputLines::appendParagraph(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    const Block& last = blocks_.back();
    // Ends a half-written line so that the text starts on its own; an empty open line is used as
    // it is, leaving no blank line between.
    if (cutting_ || lineSize(last, last.starts.size() - 1) > 0)
        endOpenLine();
    add(text);
    // An empty text still adds one blank line.
    if (text.empty() || text.back() != '\n')
        endOpenLine();
    dropOverBound(0);
    ++version_;
}

void OutputLines::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    reset();
}

// Drops old lines ahead of time: with maxLines_ 100 and 100 lines kept, makeRoom(10) leaves 90.
void OutputLines::makeRoom(size_t lines) {
    std::lock_guard<std::mutex> hold(lock_);
    dropOverBound(lines);
    ++version_;
}

OutputLines::Span OutputLines::span() const {
    std::lock_guard<std::mutex> hold(lock_);
    // Dropped lines stay in the front block's bytes until the whole block goes; head_ counts them.
    uint64_t first = blocks_.front().first + head_;
    const Block& last = blocks_.back();
    // The end includes the open line, and the last value is true while that line is empty.
    return Span{first, first + keptLines_, version_, last.bytes.size() == last.starts.back()};
}

size_t OutputLines::longestLine() const {
    std::lock_guard<std::mutex> hold(lock_);
    return longest_;
}

std::vector<std::string> OutputLines::lines(uint64_t from, uint64_t to, uint64_t* takenFrom) const {
    std::lock_guard<std::mutex> hold(lock_);
    uint64_t first = blocks_.front().first + head_;
    // Numbers already dropped or not yet reached are left out, so the result may begin later than
    // asked. An empty range must return before blockOf(), which needs a kept number.
    from = std::max(from, first);
    to = std::min(to, first + keptLines_);
    if (takenFrom != nullptr)
        *takenFrom = from;
    std::vector<std::string> taken;
    if (from >= to)
        return taken;
    const Block* block = &blockOf(from);
    for (uint64_t number = from; number < to; ++number) {
        if (number >= block->first + block->starts.size())
            ++block;
        size_t index = static_cast<size_t>(number - block->first);
        taken.emplace_back(block->bytes, block->starts[index], lineSize(*block, index));
    }
    return taken;
}

std::string OutputLines::line(uint64_t number) const {
    // lines() takes the lock, so it must not be held here.
    std::vector<std::string> one = lines(number, number + 1);
    return one.empty() ? std::string() : std::move(one.front());
}

std::string OutputLines::text() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string text;
    text.reserve(keptBytes_);
    text.append(blocks_.front().bytes, blocks_.front().starts[head_]);
    for (size_t i = 1; i < blocks_.size(); ++i)
        text.append(blocks_[i].bytes);
    return text;
}

// The size leaves out the line end. The last line of a filled block has no following start but
// does end in '\n'; only the open line in the last block has none to subtract.
size_t OutputLines::lineSize(const Block& block, size_t index) const {
    size_t end = index + 1 < block.starts.size() ? block.starts[index + 1] - 1
                 : &block == &blocks_.back()     ? block.bytes.size()
                                                 : block.bytes.size() - 1;
    return end - block.starts[index];
}

const OutputLines::Block& OutputLines::blockOf(uint64_t number) const {
    // Finds the first block starting after `number` and steps back one; a number below the front
    // block's first would step outside.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), number,
                                  [](uint64_t n, const Block& block) { return n < block.first; });
    return *(after - 1);
}

void OutputLines::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const Block& last = blocks_.back();
        // A block takes lines until it holds blockBytes_; the line that crosses it is its last.
        size_t room = blockBytes_ > last.bytes.size() ? blockBytes_ - last.bytes.size() : 0;
        size_t take = bytes.size();
        bool full = false;
        if (take > room) {
            // With blockBytes_ 10 and 8 bytes held, room is 2: "abcde\nfg" puts six bytes here,
            // making 14, and "fg" opens the next block. Without a line end the block just grows,
            // as a line is not split over two.
            size_t end = bytes.find('\n', room);
            if (end != std::string_view::npos) {
                take = end + 1;
                full = true;
            }
        }
        addToLastBlock(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (full)
            startBlock();
    }
}

void OutputLines::addToLastBlock(std::string_view bytes) {
    Block& block = blocks_.back();
    if (!cutting_) {
        // The line starts go in first; when no line needs cutting, the bytes follow in one copy.
        const size_t added = block.starts.size();
        const size_t base = block.bytes.size();
        size_t open = base - block.starts.back();
        size_t longest = longest_;
        bool cut = false;
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        for (const char* at = begin; at < end && !cut;) {
            const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
            size_t size = open + static_cast<size_t>((lineEnd != nullptr ? lineEnd : end) - at);
            cut = size > longestLine_;
            longest = std::max(longest, size);
            if (lineEnd == nullptr)
                break;
            block.starts.push_back(static_cast<uint32_t>(base + (lineEnd + 1 - begin)));
            open = 0;
            at = lineEnd + 1;
        }
        if (!cut) {
            block.bytes.append(bytes);
            keptLines_ += block.starts.size() - added;
            keptBytes_ += bytes.size();
            longest_ = longest;
            return;
        }
        // Takes back the starts noted above; bytes and counts were not touched yet, so the slower
        // pass below can begin afresh.
        block.starts.resize(added);
    }
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            appendToOpenLine(bytes);
            return;
        }
        appendToOpenLine(bytes.substr(0, end));
        endOpenLine();
        bytes.remove_prefix(end + 1);
    }
}

void OutputLines::appendToOpenLine(std::string_view bytes) {
    // Once a line is cut, the rest of it is discarded until endOpenLine().
    if (cutting_ || bytes.empty())
        return;
    Block& block = blocks_.back();
    const size_t start = block.starts.back();
    const size_t open = block.bytes.size() - start;
    const size_t before = block.bytes.size();
    if (open + bytes.size() <= longestLine_) {
        block.bytes.append(bytes);
    } else {
        // The cut never falls inside a character, also when the line came in pieces: the
        // shown line stays UTF-8.
        auto byteAt = [&](size_t i) {
            return static_cast<unsigned char>(i < open ? block.bytes[start + i] : bytes[i - open]);
        };
        // Steps back while the first byte left out continues a character. With longestLine_ 4 and
        // "abc" followed by a two-byte character, cut goes from 4 to 3 and the line becomes "abc"
        // plus the mark, which comes on top of the limit.
        size_t cut = longestLine_;
        while (cut > 0 && (byteAt(cut) & 0xC0) == 0x80)
            --cut;
        // The character's first bytes may have been stored by an earlier call; they are removed
        // again.
        if (cut < open)
            block.bytes.resize(start + cut);
        else
            block.bytes.append(bytes.substr(0, cut - open));
        block.bytes.append(kCutMark);
        cutting_ = true;
    }
    // keptBytes_ leaves out dropped lines and may be below `before`; the unsigned subtraction then
    // wraps and the addition brings it back.
    keptBytes_ -= before;
    keptBytes_ += block.bytes.size();
    longest_ = std::max(longest_, block.bytes.size() - start);
}

void OutputLines::endOpenLine() {
    Block& block = blocks_.back();
    block.bytes.push_back('\n');
    block.starts.push_back(static_cast<uint32_t>(block.bytes.size()));
    ++keptLines_;
    ++keptBytes_;
    cutting_ = false;
}

void OutputLines::startBlock() {
    // The open line is empty here: its start moves to the new block.
    Block& last = blocks_.back();
    // keptLines_ stays as it is, since the open line only moves. Without its start, the old
    // block's starts count exactly its ended lines, which gives the next block's first number.
    last.starts.pop_back();
    uint64_t first = last.first + last.starts.size();
    Block next;
    if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
    } else {
        next.bytes.reserve(blockBytes_);
    }
    next.bytes.clear();
    next.starts.assign(1, 0);
    next.first = first;
    blocks_.push_back(std::move(next));
}

void OutputLines::dropOverBound(size_t linesToCome) {
    // Stopping at one line protects the open line, even when it alone exceeds maxBytes_.
    while (keptLines_ > 1 && (keptLines_ + linesToCome > maxLines_ || keptBytes_ > maxBytes_))
        dropFront();
}

void OutputLines::dropFront() {
    Block& front = blocks_.front();
    // The one added is the line end, which lineSize() leaves out; a dropped line is always an
    // ended one.
    keptBytes_ -= lineSize(front, head_) + 1;
    --keptLines_;
    if (++head_ < front.starts.size())
        return;
    // The open line is never dropped, so the front block is not the last one here.
    if (spare_.size() < kSpareBlocks)
        spare_.push_back(std::move(front));
    blocks_.erase(blocks_.begin());
    head_ = 0;
}

void OutputLines::reset() {
    // Keeps up to kSpareBlocks of the old blocks, so their memory can be used again.
    while (!blocks_.empty()) {
        if (spare_.size() < kSpareBlocks)
            spare_.push_back(std::move(blocks_.back()));
        blocks_.pop_back();
    }
    blocks_.emplace_back();
    blocks_.back().starts.assign(1, 0);
    if (!spare_.empty()) {
        blocks_.back() = std::move(spare_.back());
        spare_.pop_back();
        blocks_.back().bytes.clear();
        blocks_.back().starts.assign(1, 0);
        blocks_.back().first = 0;
    }
    head_ = 0;
    keptLines_ = 1;
    keptBytes_ = 0;
    longest_ = 0;
    cutting_ = false;
    // The version counts on over a clear, so a reader comparing versions notices it although line
    // numbers restart.
    ++version_;
}

} // namespace Gui
