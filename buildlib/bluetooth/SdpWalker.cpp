/*
 * Parses a raw SDP record without copying it. readElement turns the bytes at one position into an
 * Element pointing into the record, and checks its length before anything reads the data.
 * forEachAttribute uses it to step through the ID and value pairs of the outer sequence and hands
 * each pair to a visitor. walkSdpRecord's visitor passes the values to Walker, which recurses
 * through nested sequences and appends to the caller's listing and UUID list, while
 * sdpTextAttribute's visitor stops at the first matching ID.
 */
#include "bluetooth/SdpWalker.h"

#include "util/Report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace Brenn {

namespace {

// The values are the type codes found in the upper five bits of an element's first byte, so they
// must not be renumbered. Code elsewhere also relies on kUrl being the highest known one.
enum ElementType {
    kNil = 0,
    kUnsigned = 1,
    kSigned = 2,
    kUuid = 3,
    kText = 4,
    kBoolean = 5,
    kSequence = 6,
    kAlternative = 7,
    kUrl = 8,
};

// An element's place in the record: its type, where its data starts and how long it is.
struct Element {
    int type = 0;
    // 0 to 4 mean a fixed data size of 1, 2, 4, 8 or 16 bytes; 5 to 7 mean that a length field of
    // 1, 2 or 4 bytes follows the first byte.
    int sizeIndex = 0;
    // Points into the caller's record, so an Element is valid only as long as those bytes are.
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t totalSize = 0; // header and data
};

// Holds at most 8 bytes; with more, the leading ones would be shifted out. That is why 128-bit
// integers are printed as two halves.
uint64_t bigEndian(const unsigned char* bytes, std::size_t count) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormat(std::string& out, const char* format, ...) {
    // Longer results are cut to 127 characters. Text of a length set by the device, such as
    // strings and URLs, is therefore appended directly and not through here.
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length > 0)
        out.append(buffer,
                   static_cast<std::size_t>(length) < sizeof buffer
                       ? static_cast<std::size_t>(length)
                       : sizeof buffer - 1);
}

// The failure forms of the kit, written into the listing rather than straight to the console so
// that the record's text stays in one piece.
void failure(std::string& out, int line) {
    out += "Failure ";
    appendFormat(out, "in %s @ line %i\n", VLUtil::sourceName(__FILE__), line);
}

// With EBADMSG, which is 74 on Linux, the listing gets "74 != 0; " followed by the failure text.
void failureWithValue(std::string& out, int value, int line) {
    appendFormat(out, "%i != %i; ", value, 0);
    failure(out, line);
}

// Reads the element header at `bytes`: false when the header or the data it announces does not
// fit in `left` bytes, or the size does not suit the type. Unknown types pass here and are
// refused by the caller, which knows what it can print.
bool readElement(const unsigned char* bytes, std::size_t left, Element& element) {
    if (left < 1)
        return false;
    // For example 0x35 gives type 6, a sequence, and size index 5, so one length byte follows.
    // With 0x03 as that byte the data is 3 bytes and the whole element 5.
    element.type = bytes[0] >> 3;
    element.sizeIndex = bytes[0] & 0x07;
    std::size_t header = 1;
    if (element.sizeIndex <= 4) {
        // Nil has no data at all, although its size index 0 would mean one byte for the other
        // types.
        element.dataSize = element.type == kNil ? 0 : std::size_t{1} << element.sizeIndex;
    } else {
        std::size_t lengthBytes = std::size_t{1} << (element.sizeIndex - 5);
        // The length field itself must be present before it is read.
        if (left < 1 + lengthBytes)
            return false;
        element.dataSize = static_cast<std::size_t>(bigEndian(bytes + 1, lengthBytes));
        header += lengthBytes;
    }
    // Compared with what remains after the header instead of adding header and data, so a huge
    // announced length cannot wrap the sum. `header` is never above `left` here.
    if (element.dataSize > left - header)
        return false;
    element.data = bytes + header;
    element.totalSize = header + element.dataSize;

    const bool fixed = element.sizeIndex <= 4;
    // Later code relies on these checks: a boolean has exactly one byte to read, an integer at
    // most 16, and a UUID 2, 4 or 16.
    switch (element.type) {
    case kNil:
    case kBoolean:
        return element.sizeIndex == 0;
    case kUnsigned:
    case kSigned:
        return fixed;
    case kUuid:
        return element.sizeIndex == 1 || element.sizeIndex == 2 || element.sizeIndex == 4;
    case kText:
    case kSequence:
    case kAlternative:
    case kUrl:
        return !fixed;
    default:
        return true;
    }
}

class Walker {
public:
    Walker(std::string& listing, VLUtil::Vector<BtUuid>& uuids) : mOut(listing), mUuids(uuids) {}

    // Lists one element and everything nested in it, indented by two blanks per level. False means
    // that a failure line has been written and the walk must stop; the text and UUIDs gathered so
    // far stay in the caller's objects.
    bool element(const Element& e, int level);

private:
    void integer(const Element& e);
    void uuid(const Element& e);

    std::string& mOut;
    VLUtil::Vector<BtUuid>& mUuids;
};

void Walker::integer(const Element& e) {
    const bool isSigned = e.type == kSigned;
    const int bits = 8 << e.sizeIndex;
    appendFormat(mOut, "%sint%i: ", isSigned ? "" : "u", bits);
    // Too wide for a 64-bit value, so it is printed as 32 hexadecimal digits without a decimal
    // form, whether signed or not.
    if (bits == 128) {
        appendFormat(
            mOut, "%016" PRIX64 "%016" PRIX64 "\n", bigEndian(e.data, 8), bigEndian(e.data + 8, 8));
        return;
    }
    const uint64_t raw = bigEndian(e.data, e.dataSize);
    const int digits = bits / 4;
    if (isSigned) {
        // Sign-extend from the element's own width.
        const int shift = 64 - bits;
        // Moves the element's top bit to bit 63 so that the arithmetic shift back copies the sign:
        // the 8-bit 0xFE is shifted by 56 each way and gives -2, printed as "-2 (0xFE)".
        const int64_t value = static_cast<int64_t>(raw << shift) >> shift;
        appendFormat(mOut, "%" PRId64 " (0x%0*" PRIX64 ")\n", value, digits, raw);
    } else {
        appendFormat(mOut, "%" PRIu64 " (0x%0*" PRIX64 ")\n", raw, digits, raw);
    }
}

void Walker::uuid(const Element& e) {
    BtUuid value;
    if (e.dataSize == 16) {
        value = BtUuid::fromBytes(e.data);
        appendFormat(mOut,
                     "UUID %08X-%08X-%08X-%08X\n",
                     value.words[0],
                     value.words[1],
                     value.words[2],
                     value.words[3]);
    } else {
        // 2 or 4 bytes, as readElement lets no other short size through.
        const uint32_t shortValue = static_cast<uint32_t>(bigEndian(e.data, e.dataSize));
        value = BtUuid::fromShort(shortValue);
        appendFormat(mOut, e.dataSize == 2 ? "UUID %04X\n" : "UUID %08X\n", shortValue);
    }
    mUuids.add(value);
}

bool Walker::element(const Element& e, int level) {
    // Checked before any output or descent, which bounds the recursion however deeply the device
    // nests its sequences.
    if (level > kSdpMaxLevel) {
        failure(mOut, __LINE__);
        return false;
    }
    // readElement accepts unknown types as long as their length fits; they are refused here,
    // before the switch, whose default branch would treat them as containers.
    if (e.type > kUrl) {
        failure(mOut, __LINE__);
        return false;
    }
    mOut.append(static_cast<std::size_t>(level) * 2, ' ');
    switch (e.type) {
    case kNil:
        mOut += "NIL\n";
        return true;
    case kUnsigned:
    case kSigned:
        integer(e);
        return true;
    case kUuid:
        uuid(e);
        return true;
    case kText:
        mOut += "String: \"";
        mOut.append(reinterpret_cast<const char*>(e.data), e.dataSize);
        mOut += "\"\n";
        return true;
    case kBoolean:
        mOut += e.data[0] ? "true\n" : "false\n";
        return true;
    case kUrl:
        mOut += "URL: ";
        mOut.append(reinterpret_cast<const char*>(e.data), e.dataSize);
        mOut += "\n";
        return true;
    default: // a sequence or an alternative
        break;
    }
    // The size printed includes the container's own header.
    appendFormat(mOut,
                 "%s, %i bytes.\n",
                 e.type == kSequence ? "Sequence" : "Alternative",
                 static_cast<int>(e.totalSize));
    // Each child is limited to what is left of this container, not of the record, so it cannot
    // reach into the next sibling. Every element is at least one byte long, so the loop advances;
    // an empty container is valid and lists nothing more.
    for (std::size_t at = 0; at < e.dataSize;) {
        Element child;
        if (!readElement(e.data + at, e.dataSize - at, child)) {
            failureWithValue(mOut, EBADMSG, __LINE__);
            return false;
        }
        if (!element(child, level + 1))
            return false;
        at += child.totalSize;
    }
    return true;
}

} // namespace

namespace {

// Calls `visit` with each attribute ID and value of the record until it returns false; false
// when the record's framing is broken.
template <typename Visit>
bool forEachAttribute(const unsigned char* bytes, std::size_t size, Visit visit) {
    Element record;
    // The outer sequence must fill the buffer exactly; trailing bytes count as broken framing.
    if (!readElement(bytes, size, record) || record.type != kSequence || record.totalSize != size)
        return false;
    for (std::size_t at = 0; at < record.dataSize;) {
        Element id;
        Element value;
        const unsigned char* next = record.data + at;
        const std::size_t left = record.dataSize - at;
        // An attribute is a 16-bit unsigned ID followed by one element of any kind.
        if (!readElement(next, left, id) || id.type != kUnsigned || id.sizeIndex != 1 ||
            !readElement(next + id.totalSize, left - id.totalSize, value))
            return false;
        // A visitor that stops early is not a framing error, so the result is true and the visitor
        // has to record its own outcome.
        if (!visit(static_cast<int>(bigEndian(id.data, 2)), value))
            return true;
        at += id.totalSize + value.totalSize;
    }
    return true;
}

} // namespace

bool sdpTextAttribute(const unsigned char* bytes,
                      std::size_t size,
                      int attributeId,
                      std::string& text) {
    bool found = false;
    // The result is ignored on purpose: text found before a later break in the framing still
    // counts. Only top-level attributes are looked at, and the first one with the ID decides, even
    // when it is not a string.
    forEachAttribute(bytes, size, [&](int id, const Element& value) {
        if (id != attributeId)
            return true;
        if (value.type == kText) {
            text.assign(reinterpret_cast<const char*>(value.data), value.dataSize);
            found = true;
        }
        return false;
    });
    return found;
}

bool walkSdpRecord(const unsigned char* bytes,
                   std::size_t size,
                   std::string& listing,
                   VLUtil::Vector<BtUuid>& uuids) {
    Walker walker(listing, uuids);
    bool walked = true;
    bool framed = forEachAttribute(bytes, size, [&](int id, const Element& value) {
        appendFormat(listing,
                     "Attribute ID %i, streamSize: %i bytes\n",
                     id,
                     static_cast<int>(value.totalSize));
        walked = walker.element(value, 0);
        return walked;
    });
    // Only broken framing is reported here; when an element was refused, the walker has already
    // written its failure line.
    if (!framed)
        failureWithValue(listing, EBADMSG, __LINE__);
    return framed && walked;
}

} // namespace Brenn
