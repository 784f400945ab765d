#include "OutputLines.h"

#include <algorithm>

namespace Gui {

namespace {

// Where a cut line ends.
constexpr std::string_view kCutMark = "\xE2\x80\xA6";

// Drops are paid for in one move of the kept text once at least this many lines went.
constexpr size_t kLeastCompaction = 4096;

} // namespace

OutputLines::OutputLines(size_t maxLines, size_t maxBytes, size_t longestLine)
    : maxLines_(std::max<size_t>(maxLines, 1)),
      maxBytes_(maxBytes),
      longestLine_(longestLine) {
    reset();
}

void OutputLines::append(std::string_view bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    add(bytes);
    ++version_;
}

void OutputLines::appendParagraph(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (cutting_ || lineSize(starts_.size() - 1) > 0)
        endOpenLine();
    add(text);
    if (text.empty() || text.back() != '\n')
        endOpenLine();
    ++version_;
}

void OutputLines::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    reset();
}

void OutputLines::makeRoom(size_t lines) {
    std::lock_guard<std::mutex> hold(lock_);
    while (keptCount() > 1 && keptCount() + lines > maxLines_)
        dropFront();
    ++version_;
}

OutputLines::Span OutputLines::span() const {
    std::lock_guard<std::mutex> hold(lock_);
    return Span{firstLine_, firstLine_ + keptCount(), version_};
}

size_t OutputLines::longestLine() const {
    std::lock_guard<std::mutex> hold(lock_);
    return longest_;
}

std::vector<std::string> OutputLines::lines(uint64_t from, uint64_t to, uint64_t* takenFrom) const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> taken;
    from = std::max(from, firstLine_);
    if (takenFrom != nullptr)
        *takenFrom = from;
    to = std::min(to, firstLine_ + keptCount());
    for (uint64_t number = from; number < to; ++number) {
        size_t index = head_ + static_cast<size_t>(number - firstLine_);
        taken.emplace_back(data_, starts_[index], lineSize(index));
    }
    return taken;
}

std::string OutputLines::line(uint64_t number) const {
    std::vector<std::string> one = lines(number, number + 1);
    return one.empty() ? std::string() : std::move(one.front());
}

std::string OutputLines::text() const {
    std::lock_guard<std::mutex> hold(lock_);
    return data_.substr(starts_[head_]);
}

size_t OutputLines::lineSize(size_t index) const {
    size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : data_.size();
    return end - starts_[index];
}

void OutputLines::add(std::string_view bytes) {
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
    if (cutting_ || bytes.empty())
        return;
    size_t open = lineSize(starts_.size() - 1);
    size_t room = longestLine_ > open ? longestLine_ - open : 0;
    if (bytes.size() > room) {
        // A character is never cut in two: the shown line stays UTF-8.
        while (room > 0 && (static_cast<unsigned char>(bytes[room]) & 0xC0) == 0x80)
            --room;
        data_.append(bytes.substr(0, room));
        data_.append(kCutMark);
        cutting_ = true;
    } else {
        data_.append(bytes);
    }
    longest_ = std::max(longest_, data_.size() - starts_.back());
}

void OutputLines::endOpenLine() {
    data_.push_back('\n');
    starts_.push_back(data_.size());
    cutting_ = false;
    while (keptCount() > 1 &&
           (keptCount() > maxLines_ || data_.size() - starts_[head_] > maxBytes_))
        dropFront();
}

void OutputLines::dropFront() {
    ++head_;
    ++firstLine_;
    if (head_ >= kLeastCompaction && head_ >= keptCount())
        compact();
}

void OutputLines::compact() {
    size_t offset = starts_[head_];
    data_.erase(0, offset);
    starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(head_));
    for (size_t& start : starts_)
        start -= offset;
    head_ = 0;
}

void OutputLines::reset() {
    data_.clear();
    starts_.assign(1, 0);
    head_ = 0;
    firstLine_ = 0;
    longest_ = 0;
    cutting_ = false;
    ++version_;
}

} // namespace Gui
