/*
 * Checks the variable-length number encodings and the memory and file streams that carry them.
 * Most stream tests read data whose byte values equal their offsets, so one byte read back proves
 * where a stream stood. The same rules are tried on each kind of stream: a request past the end is
 * refused as a whole, a substream of length -1 takes what is left from the current position, and a
 * clone starts again at the beginning.
 */
#include "BaseTestSupport.h"

#include "base/ResourceWriter.h"
#include "base/Stream.h"

#include <gtest/gtest.h>

#include <memory>

using Base::FileStream;
using Base::LimitedFileStream;
using Base::MemStream;
using Base::MemStreamC;
using Base::Seek;
using Base::Stream;
using TestSupport::TempDir;

namespace {

// Streams log their failures: keep log.txt out of the source tree.
class StreamTest : public ::testing::Test {
protected:
    // Must stay declared before `here`: members are destroyed in reverse, so the old working
    // directory is restored before this folder goes.
    TempDir dir;
    TestSupport::ScopedCurrentDirectory here{dir.path()};
    // Byte i holds the value i. Above 127 it may be negative as a char, so tests reading that far
    // compare through unsigned char.
    std::string bytes(int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += static_cast<char>(i);
        return out;
    }
};

} // namespace

// Each byte carries seven bits, lowest group first, and a set top bit marks the last byte. 2C 82
// is 0x2C + (2 << 7) = 44 + 256 = 300. Four bytes give 28 bits, so a fourth byte without the top
// bit is refused.
TEST_F(StreamTest, UnsignedVarints) {
    struct Case {
        std::string in;
        bool ok;
        int value;
    } cases[] = {
        {"\x85", true, 5},
        {"\x2C\x82", true, 300},
        {"\x80", true, 0},
        {"\x7F\x7F\x7F\xFF", true, (1 << 28) - 1},
        {std::string("\x01\x02\x03\x04", 4), false, 0},
        {"\x01", false, 0}, // ends early
        {"", false, 0},
    };
    for (const Case& c : cases) {
        MemStreamC stream(c.in.data(), static_cast<int>(c.in.size()));
        int value = -1;
        EXPECT_EQ(c.ok, Base::readUnsignedVarint(stream, value)) << testing::PrintToString(c.in);
        if (c.ok) {
            EXPECT_EQ(c.value, value) << testing::PrintToString(c.in);
        }
    }
}

// The same bytes as the unsigned form, but the lowest bit is the sign and the rest the magnitude.
// 48 81 is 72 + 128 = 200, even, so +100; 83 is 3, odd, so -1. A zero with the sign bit set still
// reads as 0. Losing one bit to the sign leaves magnitudes up to 2^27 - 1.
TEST_F(StreamTest, SignedVarints) {
    struct Case {
        std::string in;
        bool ok;
        int value;
    } cases[] = {
        {"\x83", true, -1},
        {"\x48\x81", true, 100},
        {std::string("\x01\x80", 2), true, 0},
        {"\x80", true, 0},
        {"\xFE", true, 63},
        {"\x7E\x7F\x7F\xFF", true, (1 << 27) - 1},
        {"\x7F\x7F\x7F\xFF", true, -((1 << 27) - 1)},
        {std::string("\x02\x00\x00\x00\x80", 5), false, 0}, // a fifth byte would be needed
        {"\x02", false, 0},
    };
    for (const Case& c : cases) {
        const std::string& in = c.in;
        // The size is passed explicitly because some inputs contain zero bytes.
        MemStreamC stream(in.data(), static_cast<int>(in.size()));
        int value = -1;
        EXPECT_EQ(c.ok, Base::readSignedVarint(stream, value)) << testing::PrintToString(in);
        // The value is checked only on success; what a failed read leaves in it is not part of the
        // contract tested here.
        if (c.ok) {
            EXPECT_EQ(c.value, value) << testing::PrintToString(in);
        }
    }
}

TEST_F(StreamTest, WriterAndReadersAgree) {
    std::string out;
    // The values sit on both sides of length changes: a signed number fits one byte up to 63 and
    // two up to 8191, an unsigned one fits one byte up to 127. The last is the largest magnitude
    // the signed form holds.
    const int values[] = {0, 1, 63, 64, 127, 128, 300, 8191, 8192, 1 << 20, (1 << 27) - 1};
    for (int v : values) {
        Base::ResourceWriter::putUnsigned(out, v);
        Base::ResourceWriter::putSigned(out, v);
        Base::ResourceWriter::putSigned(out, -v);
    }
    Base::ResourceWriter::putUInt16(out, 0xBEEF);
    MemStreamC stream(out.data(), static_cast<int>(out.size()));
    // Must read in exactly the order written: unsigned, signed, negated. One wrong length would
    // shift every later value.
    for (int v : values) {
        int u, s, n;
        ASSERT_TRUE(Base::readUnsignedVarint(stream, u));
        ASSERT_TRUE(Base::readSignedVarint(stream, s));
        ASSERT_TRUE(Base::readSignedVarint(stream, n));
        EXPECT_EQ(v, u);
        EXPECT_EQ(v, s);
        EXPECT_EQ(-v, n);
    }
    int16_t little;
    ASSERT_TRUE(Base::readInt16(stream, little));
    // The same 16 bits read as signed: 48879 - 65536 = -16657.
    EXPECT_EQ(static_cast<int16_t>(0xBEEF), little);
    uint16_t none;
    // Fails because the stream is used up, which also shows that the readers consumed all that was
    // written.
    EXPECT_FALSE(Base::readUInt16(stream, none));
}

TEST_F(StreamTest, MemoryViewBounds) {
    std::string data = bytes(10);
    MemStreamC stream(data.data(), 10);
    // The end itself is a valid position: seeking to 10 of 10 works, and so does reading zero
    // bytes there.
    ASSERT_TRUE(stream.seek(Seek::Start, 10));
    char b;
    EXPECT_TRUE(stream.read(&b, 0));
    EXPECT_FALSE(stream.read(&b, 1));
    EXPECT_FALSE(stream.read(&b, -1));
    EXPECT_TRUE(stream.seek(Seek::Current, 0));
    EXPECT_FALSE(stream.seek(Seek::Start, 11));
    EXPECT_FALSE(stream.seek(Seek::Start, -1));
    // A memory stream refuses an unknown seek mode, whereas LimitedFileStream below takes it as
    // relative to the position.
    EXPECT_FALSE(stream.seek(static_cast<Seek>(2), 0));
    EXPECT_FALSE(stream.write("x", 1));
    EXPECT_EQ(nullptr, stream.mutableData());
    int position;
    ASSERT_TRUE(stream.tell(position));
    // None of the refused calls above moved the position.
    EXPECT_EQ(10, position);

    // Null data means closed, whatever length is given.
    MemStreamC closed(nullptr, 4);
    EXPECT_FALSE(closed.isOpen());
    int length;
    EXPECT_FALSE(closed.length(length));
}

TEST_F(StreamTest, SubStreamOfTheRestStartsAtThePosition) {
    std::string data = bytes(10);
    MemStreamC stream(data.data(), 10);
    ASSERT_TRUE(stream.seek(Seek::Start, 4));
    // Six bytes remain after offset 4, so -1 gives a length of 6 and asking for 7 gives null. The
    // caller owns the returned stream.
    std::unique_ptr<Stream> sub(stream.createSubStream(-1));
    ASSERT_TRUE(sub);
    int length;
    ASSERT_TRUE(sub->length(length));
    EXPECT_EQ(6, length);
    char first;
    ASSERT_TRUE(sub->read(&first, 1));
    EXPECT_EQ(4, first);
    EXPECT_EQ(nullptr, stream.createSubStream(7));
    std::unique_ptr<Stream> copy(stream.clone());
    int position;
    ASSERT_TRUE(copy->tell(position));
    EXPECT_EQ(0, position);
}

TEST_F(StreamTest, OwnedBlockWritesWithinItsSize) {
    MemStream block(4);
    ASSERT_TRUE(block.isOpen());
    EXPECT_TRUE(block.write("abcd", 4));
    // The block does not grow: after four bytes a fifth is refused.
    EXPECT_FALSE(block.write("e", 1));
    EXPECT_EQ(0, std::string(static_cast<char*>(block.mutableData()), 4).compare("abcd"));
    EXPECT_EQ(block.constData(), block.mutableData());
    // Size zero is an open, empty block; only a negative size leaves it closed.
    MemStream empty(0);
    EXPECT_TRUE(empty.isOpen());
    MemStream negative(-3);
    EXPECT_FALSE(negative.isOpen());
}

TEST_F(StreamTest, CopyIntoFillsTheWholeDestination) {
    std::string data = bytes(10);
    MemStreamC source(data.data(), 10);
    ASSERT_TRUE(source.seek(Seek::Start, 2));
    MemStream block(5);
    // The destination's size decides how much is copied: five bytes, offsets 2 to 6. The block is
    // left at its start, ready for reading.
    ASSERT_TRUE(Base::copyInto(source, block));
    EXPECT_EQ(data.substr(2, 5), std::string(static_cast<char*>(block.mutableData()), 5));
    int position;
    ASSERT_TRUE(block.tell(position));
    EXPECT_EQ(0, position);
    MemStream tooBig(4);
    // The source now stands at 7 with three bytes left, too few to fill a block of four.
    EXPECT_FALSE(Base::copyInto(source, tooBig));
}

TEST_F(StreamTest, FileStreamReadsSeeksAndNeverWrites) {
    dir.write("data", bytes(50));
    FileStream file("data");
    ASSERT_TRUE(file.isOpen());
    int length, position;
    ASSERT_TRUE(file.seek(Seek::Start, 7));
    ASSERT_TRUE(file.length(length));
    EXPECT_EQ(50, length);
    ASSERT_TRUE(file.tell(position));
    EXPECT_EQ(7, position); // length puts the position back
    EXPECT_TRUE(file.seek(Seek::Current, 3));
    char b;
    ASSERT_TRUE(file.read(&b, 1));
    // Offset 7 plus 3 is 10, so the byte read is 10.
    EXPECT_EQ(10, b);
    EXPECT_FALSE(file.seek(Seek::Current, -100));
    EXPECT_FALSE(file.write("x", 1));
    ASSERT_TRUE(file.seek(Seek::Start, 45));
    char rest[10];
    // Five bytes remain, and a read that cannot be met in full fails.
    EXPECT_FALSE(file.read(rest, 10));

    FileStream missing("nothing-here");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.read(&b, 1));
    EXPECT_FALSE(missing.length(length));
}

TEST_F(StreamTest, FileSubStreamsOutliveTheirParent) {
    dir.write("data", bytes(50));
    std::unique_ptr<Stream> sub, copy;
    {
        FileStream file("data");
        ASSERT_TRUE(file.seek(Seek::Start, 40));
        sub.reset(file.createSubStream(-1));
        copy.reset(file.clone());
        EXPECT_EQ(nullptr, file.createSubStream(11));
    }
    // The parent is gone by now, so both streams must reach the file without it.
    ASSERT_TRUE(sub && copy);
    int length;
    ASSERT_TRUE(sub->length(length));
    EXPECT_EQ(10, length);
    char b;
    ASSERT_TRUE(sub->read(&b, 1));
    EXPECT_EQ(40, b);
    // The clone reads byte 0 although its parent stood at 40.
    ASSERT_TRUE(copy->read(&b, 1));
    EXPECT_EQ(0, b);
}

TEST_F(StreamTest, LimitedWindowIsRelativeToItsStart) {
    dir.write("data", bytes(200));
    // The window covers file offsets 100 to 119, but positions and lengths are counted from its
    // start.
    LimitedFileStream window("data", 100, 20);
    ASSERT_TRUE(window.isOpen());
    int position, length;
    ASSERT_TRUE(window.tell(position));
    EXPECT_EQ(0, position);
    ASSERT_TRUE(window.length(length));
    EXPECT_EQ(20, length);
    EXPECT_FALSE(window.seek(Seek::Start, 21));
    char buffer[21];
    EXPECT_FALSE(window.read(buffer, 21));
    // Returns byte 100, so the refused read of 21 bytes did not move the position.
    ASSERT_TRUE(window.read(buffer, 2));
    EXPECT_EQ(100, static_cast<unsigned char>(buffer[0]));
    ASSERT_TRUE(window.seek(static_cast<Seek>(2), 5)); // any other mode: from the position
    ASSERT_TRUE(window.tell(position));
    EXPECT_EQ(7, position);
    EXPECT_FALSE(window.seek(Seek::Current, -8));
    EXPECT_FALSE(window.write("x", 1));

    // At position 7 of 20, 13 bytes remain and the first is file byte 107; a length of 14 would
    // pass the window's end, though the file goes on.
    std::unique_ptr<Stream> sub(window.createSubStream(-1));
    ASSERT_TRUE(sub);
    ASSERT_TRUE(sub->length(length));
    EXPECT_EQ(13, length);
    ASSERT_TRUE(sub->read(buffer, 1));
    EXPECT_EQ(107, static_cast<unsigned char>(buffer[0]));
    EXPECT_EQ(nullptr, window.createSubStream(14));
    std::unique_ptr<Stream> copy(window.clone());
    ASSERT_TRUE(copy->read(buffer, 1));
    EXPECT_EQ(100, static_cast<unsigned char>(buffer[0]));

    LimitedFileStream missing("nothing-here", 0, 5);
    EXPECT_FALSE(missing.isOpen());
    // A window that failed to open cannot be cloned.
    EXPECT_EQ(nullptr, missing.clone());
    LimitedFileStream negative("data", -1, 5);
    EXPECT_FALSE(negative.isOpen());
}
