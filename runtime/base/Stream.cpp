/*
 * Serves bytes from memory or from files behind one interface, and decodes the resource format's
 * numbers on top of it. Reads and seeks check their bounds in 64-bit arithmetic or through
 * addFits, so a huge size is refused instead of wrapping round. Memory streams keep their own
 * position and share the underlying bytes with their sub-streams and clones. File streams leave
 * the position to the C library and reopen the file by name for a new stream. A window stores
 * absolute file offsets and translates at its borders, so its callers see positions that start at
 * 0.
 */
#include "base/Stream.h"

#include "base/Log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Base {

namespace {

// __LINE__ expands where the macro is used, so each report carries the line of the check that
// failed; moving code changes the reported numbers.
#define MEM_FAIL() reportFailure("MemStream", __LINE__)
#define FILE_FAIL() reportFailure("FileStream", __LINE__)
#define RAW_FAIL() reportFailure("FileImpl", __LINE__)
#define STREAM_FAIL() reportFailure("Stream", __LINE__)

// Every reader's byte goes through here; its failure carries the shared line 14.
bool readByte(Stream& stream, uint8_t& b) {
    // One failed byte leaves several reports: this one, then those of the reader and of each
    // reader that called it.
    if (!stream.read(&b, 1)) {
        reportFailure("Stream", 14);
        return false;
    }
    return true;
}

// The file's position, or -1 when it cannot be told or leaves the 32-bit range.
int positionOf(std::FILE* file) {
    long position = std::ftell(file);
    return position < 0 || position > INT_MAX ? -1 : static_cast<int>(position);
}

// The position after the seek, or -1.
int seekTo(std::FILE* file, long offset, int whence) {
    if (std::fseek(file, offset, whence) != 0)
        return -1;
    return positionOf(file);
}

} // namespace

// The sum is formed in 64 bits, so two int arguments cannot overflow it: INT_MAX + 1 is refused.
// On failure `out` keeps its old value.
bool addFits(long long a, long long b, int& out) {
    long long sum = a + b;
    if (sum < INT_MIN || sum > INT_MAX)
        return false;
    out = static_cast<int>(sum);
    return true;
}

// ---- MemStreamC

MemStreamC::MemStreamC(const void* data, int size)
    : mData(static_cast<const uint8_t*>(data)), mSize(size < 0 ? 0 : size), mPosition(0) {}

bool MemStreamC::isOpen() const { return mData != nullptr; }

bool MemStreamC::read(void* dst, int size) {
    // All or nothing: a read that would pass the end copies nothing and leaves the position alone.
    // The sum is widened because mPosition + size could overflow an int. A size of 0 succeeds,
    // even at the end.
    if (!isOpen() || size < 0 || static_cast<long long>(mPosition) + size > mSize) {
        MEM_FAIL();
        return false;
    }
    if (size > 0)
        std::memcpy(dst, mData + mPosition, static_cast<size_t>(size));
    mPosition += size;
    return true;
}

bool MemStreamC::write(const void*, int) {
    MEM_FAIL();
    return false;
}

bool MemStreamC::length(int& out) const {
    if (!isOpen()) {
        MEM_FAIL();
        return false;
    }
    out = mSize;
    return true;
}

bool MemStreamC::seek(Seek mode, int offset) {
    if (!isOpen()) {
        MEM_FAIL();
        return false;
    }
    long long target;
    if (mode == Seek::Start)
        target = offset;
    else if (mode == Seek::Current)
        target = static_cast<long long>(mPosition) + offset;
    else {
        MEM_FAIL();
        return false;
    }
    // A target equal to mSize is allowed, as the position after the last byte. With size 10 and
    // position 4, an offset of 6 from Current is accepted and 7 is refused.
    if (target < 0 || target > mSize) {
        MEM_FAIL();
        return false;
    }
    mPosition = static_cast<int>(target);
    return true;
}

bool MemStreamC::tell(int& out) const {
    if (!isOpen()) {
        MEM_FAIL();
        return false;
    }
    out = mPosition;
    return true;
}

const void* MemStreamC::constData() const { return mData; }

Stream* MemStreamC::createSubStream(int size) {
    // The new stream shares the bytes, and this stream's position does not move. At position 30 of
    // 100, -1 gives the remaining 70 bytes, while 71 is refused.
    if (size < 0)
        size = mSize - mPosition;
    else if (static_cast<long long>(mPosition) + size > mSize) {
        MEM_FAIL();
        return nullptr;
    }
    return new MemStreamC(mData ? mData + mPosition : nullptr, size);
}

// MemStream inherits this, so its clone is a read-only view of the same block, not a copy: later
// writes to the block show through it.
Stream* MemStreamC::clone() const { return new MemStreamC(mData, mSize); }

// ---- MemStream

MemStream::MemStream(int size) : MemStreamC(nullptr, size), mBuffer(nullptr) {
    // The base starts with null data and clamps a negative size to 0, so returning here leaves a
    // stream that is not open.
    if (size < 0) {
        MEM_FAIL();
        return;
    }
    // One byte at least, so that an empty block is still an open stream.
    mBuffer = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!mBuffer)
        MEM_FAIL();
    // Both pointers name the same block: reads go through mData, writes through mBuffer, and only
    // mBuffer is freed. After a failed allocation mData stays null, which is what isOpen tests.
    mData = mBuffer;
}

MemStream::~MemStream() { std::free(mBuffer); }

bool MemStream::write(const void* src, int size) {
    // Writing obeys the same limits as reading, since the block never grows. Both share one
    // position, so bytes just written need a seek back before they can be read.
    if (!isOpen() || size < 0 || static_cast<long long>(mPosition) + size > mSize) {
        MEM_FAIL();
        return false;
    }
    if (size > 0)
        std::memcpy(mBuffer + mPosition, src, static_cast<size_t>(size));
    mPosition += size;
    return true;
}

void* MemStream::mutableData() { return mBuffer; }

// ---- FileStream

FileStream::FileStream(const char* name) : mSource(nullptr), mName(name ? name : "") {
    // The name is kept as well as the handle because createSubStream and clone open the file
    // again; it must still lead to the same file then.
    mSource = std::fopen(mName.c_str(), "rb");
}

FileStream::~FileStream() { closeSource(); }

void FileStream::closeSource() {
    if (mSource)
        std::fclose(mSource);
    // Clearing the pointer makes a second call harmless: a LimitedFileStream constructor that
    // gives up closes the file, and the destructor calls this again.
    mSource = nullptr;
}

bool FileStream::isOpen() const { return mSource != nullptr; }

bool FileStream::read(void* dst, int size) {
    if (!isOpen() || size < 0) {
        FILE_FAIL();
        return false;
    }
    if (size == 0)
        return true;
    if (std::fread(dst, 1, static_cast<size_t>(size), mSource) != static_cast<size_t>(size)) {
        RAW_FAIL();
        return false;
    }
    return true;
}

bool FileStream::write(const void*, int) {
    FILE_FAIL();
    return false;
}

bool FileStream::length(int& out) const {
    if (!isOpen()) {
        FILE_FAIL();
        return false;
    }
    // Finding the end moves the real file position, so it is noted first and restored below.
    // Without that, asking for the length would disturb the next read.
    int position = positionOf(mSource);
    int end = seekTo(mSource, 0, SEEK_END);
    if (position < 0 || end < 0) {
        RAW_FAIL();
        return false;
    }
    if (seekTo(mSource, position, SEEK_SET) != position) {
        RAW_FAIL();
        return false;
    }
    out = end;
    return true;
}

bool FileStream::seek(Seek mode, int offset) {
    if (!isOpen()) {
        FILE_FAIL();
        return false;
    }
    if (mode == Seek::Start) {
        if (offset < 0 || seekTo(mSource, offset, SEEK_SET) != offset) {
            RAW_FAIL();
            return false;
        }
        return true;
    }
    if (mode == Seek::Current) {
        int position = positionOf(mSource);
        int target;
        // The expected position is worked out before moving, so a target below 0 or beyond INT_MAX
        // is refused with the file untouched. The seek must then land exactly there.
        if (position < 0 || !addFits(position, offset, target) || target < 0 ||
            seekTo(mSource, offset, SEEK_CUR) != target) {
            RAW_FAIL();
            return false;
        }
        return true;
    }
    FILE_FAIL();
    return false;
}

bool FileStream::tell(int& out) const {
    if (!isOpen()) {
        FILE_FAIL();
        return false;
    }
    int position = positionOf(mSource);
    if (position < 0) {
        RAW_FAIL();
        return false;
    }
    out = position;
    return true;
}

// A window of `size` bytes (the rest up to `end` when negative) from the absolute `position`.
Stream* FileStream::openWindow(int position, int end, int size) const {
    // Both `position` and `end` are absolute, so a window opened inside a window cannot reach past
    // its parent. For a parent [100, 150) at position 120, a negative size gives 30 bytes, [120,
    // 150).
    if (size < 0)
        size = end - position;
    else if (static_cast<long long>(position) + size > end) {
        FILE_FAIL();
        return nullptr;
    }
    LimitedFileStream* sub = new LimitedFileStream(mName.c_str(), position, size);
    if (!sub->isOpen()) {
        delete sub;
        FILE_FAIL();
        return nullptr;
    }
    return sub;
}

Stream* FileStream::createSubStream(int size) {
    int position, total;
    // This works only where tell counts from the start of the file. LimitedFileStream's tell
    // counts from its window, hence its own override.
    if (!tell(position) || !length(total)) {
        FILE_FAIL();
        return nullptr;
    }
    return openWindow(position, total, size);
}

Stream* FileStream::clone() const { return new FileStream(mName.c_str()); }

// ---- LimitedFileStream

LimitedFileStream::LimitedFileStream(const char* name, int start, int size)
    : FileStream(name), mStart(start), mEnd(start) {
    if (!isOpen()) {
        FILE_FAIL();
        return;
    }
    if (start < 0 || size < 0 || !addFits(start, size, mEnd)) {
        FILE_FAIL();
        closeSource();
        return;
    }
    // Both ends are tried, the start last, so that a successful check also leaves the stream at
    // the window's first byte. Closing the file on failure is what makes isOpen false.
    if (seekTo(mSource, mEnd, SEEK_SET) != mEnd || seekTo(mSource, mStart, SEEK_SET) != mStart) {
        RAW_FAIL();
        closeSource();
    }
}

bool LimitedFileStream::read(void* dst, int size) {
    int position;
    // The qualified call yields the absolute position, which the comparison with mEnd needs; this
    // class's own tell would give it relative to mStart.
    if (!FileStream::tell(position))
        return false;
    if (size < 0 || static_cast<long long>(position) + size > mEnd) {
        FILE_FAIL();
        return false;
    }
    return FileStream::read(dst, size);
}

bool LimitedFileStream::length(int& out) const {
    if (!isOpen()) {
        FILE_FAIL();
        return false;
    }
    out = mEnd - mStart;
    return true;
}

bool LimitedFileStream::seek(Seek mode, int offset) {
    int position;
    if (!FileStream::tell(position))
        return false;
    // The target is made absolute before the check. In a window [100, 150) at position 120, Start
    // with 10 goes to 110, Current with 10 to 130, and Current with 31 is refused at 151.
    long long target = mode == Seek::Start ? static_cast<long long>(mStart) + offset
                                           : static_cast<long long>(position) + offset;
    if (target < mStart || target > mEnd) {
        FILE_FAIL();
        return false;
    }
    return FileStream::seek(Seek::Start, static_cast<int>(target));
}

bool LimitedFileStream::tell(int& out) const {
    int position;
    if (!FileStream::tell(position))
        return false;
    out = position - mStart;
    return true;
}

Stream* LimitedFileStream::createSubStream(int size) {
    int position;
    if (!FileStream::tell(position))
        return nullptr;
    return openWindow(position, mEnd, size);
}

Stream* LimitedFileStream::clone() const {
    if (!isOpen()) {
        FILE_FAIL();
        return nullptr;
    }
    return new LimitedFileStream(mName.c_str(), mStart, mEnd - mStart);
}

// ---- readers

bool readUnsignedVarint(Stream& stream, int& out) {
    out = 0;
    int shift = 0;
    for (;;) {
        uint8_t b;
        if (!readByte(stream, b)) {
            STREAM_FAIL();
            return false;
        }
        // Each byte adds seven higher bits. The bytes 0x2C 0x82 give 44, then 2 << 7 = 256,
        // together 300; bit 7 of 0x82 ends the number.
        out |= (b & 0x7F) << shift;
        if (b & 0x80)
            return true;
        shift += 7;
        // After shifts of 0, 7, 14 and 21 a fifth byte is refused, which keeps the result below
        // 2^28 and so never negative.
        if (shift >= 28) {
            STREAM_FAIL();
            return false;
        }
    }
}

bool readSignedVarint(Stream& stream, int& out) {
    uint8_t b;
    if (!readByte(stream, b)) {
        STREAM_FAIL();
        return false;
    }
    // The magnitude is gathered first and negated at the end. The bytes 0x49 0x81 give 36 with the
    // sign bit set, then 1 << 6 = 64, so the result is -100.
    out = (b >> 1) & 0x3F;
    bool negative = (b & 1) != 0;
    if (!(b & 0x80)) {
        int shift = 6;
        for (;;) {
            if (shift >= 27) {
                STREAM_FAIL();
                return false;
            }
            uint8_t c;
            if (!readByte(stream, c)) {
                STREAM_FAIL();
                return false;
            }
            out |= (c & 0x7F) << shift;
            if (c & 0x80)
                break;
            shift += 7;
        }
    }
    if (negative)
        out = -out;
    return true;
}

bool readUInt16(Stream& stream, uint16_t& out) {
    uint8_t first, second;
    if (!readByte(stream, first) || !readByte(stream, second)) {
        STREAM_FAIL();
        return false;
    }
    // The low byte comes first: 0x34 0x12 gives 0x1234. The || above guarantees the order of the
    // two reads.
    out = static_cast<uint16_t>(first | (second << 8));
    return true;
}

bool readInt16(Stream& stream, int16_t& out) {
    uint16_t value;
    if (!readUInt16(stream, value)) {
        STREAM_FAIL();
        return false;
    }
    out = static_cast<int16_t>(value);
    return true;
}

bool copyInto(Stream& src, MemStream& dst) {
    int size;
    // length fails for a block that was never allocated, so mutableData is not null when the read
    // below uses it.
    if (!dst.length(size)) {
        STREAM_FAIL();
        return false;
    }
    if (!src.read(dst.mutableData(), size)) {
        STREAM_FAIL();
        return false;
    }
    return true;
}

} // namespace Base
