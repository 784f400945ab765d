/*
 * Reads a zip archive's records in memory and refuses it at the first broken rule, leaving the
 * reason in the caller's `problem`. checkUpdateArchive finds the end record, makes sure the
 * central directory fills the bytes right before it, then walks the directory through the name,
 * type and size checks. Reader's number and text reads do not check bounds, so the order of the
 * tests matters: a record's extent is proved before its name and extra fields are read.
 */
#include "net/UpdateArchive.h"

#include <cstring>
#include <set>

namespace Brenn {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr int32_t kEndSize = 22;
constexpr int32_t kCentralSize = 46;
constexpr uint16_t kUnicodePathField = 0x7075;
constexpr uint16_t kUnixModeField = 0x756e; // "ASi": check sum, then the Unix mode
constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kSymbolicLink = 0120000;
constexpr uint32_t kRegularFile = 0100000;
constexpr uint32_t kFolder = 0040000;
constexpr uint32_t kSizeIn64BitField = 0xffffffff;

class Reader {
public:
    Reader(const char* bytes, int32_t size)
        : bytes_(reinterpret_cast<const uint8_t*>(bytes)), size_(size) {}

    // The sum is 64-bit, so a large offset cannot wrap round and pass. u16, u32 and text do not
    // call this; their callers must already know that the range lies inside the buffer.
    bool has(int64_t at, int64_t count) const {
        return at >= 0 && count >= 0 && at + count <= size_;
    }
    // Zip numbers are little-endian and are put together byte by byte, so the host's byte order
    // and alignment do not matter: 0x50 0x4b reads as 0x4b50.
    uint16_t u16(int64_t at) const {
        return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    uint32_t u32(int64_t at) const {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }
    std::string text(int64_t at, int64_t count) const {
        return std::string(reinterpret_cast<const char*>(bytes_ + at), static_cast<size_t>(count));
    }

private:
    const uint8_t* bytes_;
    int32_t size_;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// unzip turns "\" into "/" for archives made on other systems, so both split pieces here.
bool leadsOut(const std::string& name) {
    if (name.empty() || isSeparator(name[0]) || name.find('\0') != std::string::npos)
        return true;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return true;
    size_t start = 0;
    // Walks the pieces between separators. "profiles/../x" is refused at its second piece, while
    // "a..b" is a single piece and passes. `start` may equal size(), which gives a last empty
    // piece; beyond that, compare would throw.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

// unzip searches backwards from the end for the end record; the first one it meets is the one
// it uses, so that is the one checked here, and it must end exactly where the file does.
int64_t findEndRecord(const Reader& zip, int32_t size) {
    // The archive comment's length is a 16-bit number, so the record cannot begin more than 0xffff
    // bytes before its last possible place. A 100-byte file is tried from offset 78 down to 0.
    int64_t lowest = size - kEndSize - 0xffff;
    for (int64_t at = size - kEndSize; at >= 0 && at >= lowest; --at) {
        if (zip.u32(at) == kEndSignature)
            return at + kEndSize + zip.u16(at + 20) == size ? at : -1;
    }
    return -1;
}

bool fail(std::string& problem, const std::string& why) {
    problem = why;
    return false;
}

// The separator is part of the prefix, so "profiles2/x" fails while the folder entry "profiles/"
// itself passes.
bool insideUpdateFolder(const std::string& name) {
    const size_t length = sizeof kUpdateFolder - 1;
    return name.size() >= length && name.compare(0, length, kUpdateFolder) == 0;
}

// A type of 0 says nothing (archives made elsewhere); unzip makes a link from either place
// that says "link", and the update carries files and folders only.
bool checkEntryType(uint32_t mode, const std::string& name, std::string& problem) {
    const uint32_t type = mode & kFileTypeMask;
    if (type == kSymbolicLink)
        return fail(problem, "the entry '" + name + "' is a symbolic link");
    if (type != 0 && type != kRegularFile && type != kFolder)
        return fail(problem, "the entry '" + name + "' is neither a file nor a folder");
    return true;
}

bool checkEntryName(const Reader& zip, int64_t entry, std::string& problem) {
    const uint16_t nameLength = zip.u16(entry + 28);
    const uint16_t extraLength = zip.u16(entry + 30);
    const std::string name = zip.text(entry + kCentralSize, nameLength);
    if (leadsOut(name))
        return fail(problem,
                    "the entry '" + name + "' would be written outside the installation folder");
    // The upper half of the external attributes holds the Unix mode: 0x81a40000 gives 0x81a4,
    // octal 0100644, a regular file.
    if (!checkEntryType(zip.u32(entry + 38) >> 16, name, problem))
        return false;
    if (!insideUpdateFolder(name))
        return fail(problem, "the entry '" + name + "' lies outside the folder " + kUpdateFolder);
    const int64_t extraEnd = entry + kCentralSize + nameLength + extraLength;
    for (int64_t field = entry + kCentralSize + nameLength; field + 4 <= extraEnd;) {
        const uint16_t id = zip.u16(field);
        const uint16_t length = zip.u16(field + 2);
        if (field + 4 + length > extraEnd)
            return fail(problem, "the entry '" + name + "' has a damaged extra field");
        // A version byte and a 4-byte check sum come before the name, so a field of length 15
        // carries a 10-byte name that starts 9 bytes after the field does.
        if (id == kUnicodePathField && length >= 5) {
            const std::string unicodeName = zip.text(field + 9, length - 5);
            if (leadsOut(unicodeName))
                return fail(problem,
                            "the entry '" + name +
                                "' has a Unicode name leading outside the installation folder");
            if (!insideUpdateFolder(unicodeName))
                return fail(problem,
                            "the entry '" + name + "' has a Unicode name outside the folder " +
                                kUpdateFolder);
        }
        // The mode follows the 4-byte field header and a 4-byte check sum, hence offset 8 and at
        // least 6 bytes of data.
        if (id == kUnixModeField && length >= 6 &&
            !checkEntryType(zip.u16(field + 8), name, problem))
            return false;
        field += 4 + length;
    }
    return true;
}

// unzip takes an all-ones size or offset as "the real value is in a 64-bit extra field", which
// would make the sizes read here meaningless.
bool checkEntrySizes(const Reader& zip, int64_t entry, int64_t& declared, std::string& problem) {
    for (int64_t field : {entry + 20, entry + 24, entry + 42}) {
        if (zip.u32(field) == kSizeIn64BitField)
            return fail(problem, "64-bit zip archives are not accepted");
    }
    // At most 65535 entries of less than 4 GiB each stay below 2^48, so the sum cannot overflow.
    declared += zip.u32(entry + 24);
    return true;
}

} // namespace

bool checkUpdateArchive(const char* bytes,
                        int32_t size,
                        int64_t sizeLimit,
                        int64_t& declaredBytes,
                        std::string& problem) {
    declaredBytes = 0;
    const Reader zip(bytes, size);
    if (size < kEndSize)
        return fail(problem, "it is not a zip archive");
    const int64_t end = findEndRecord(zip, size);
    if (end < 0)
        return fail(problem, "it is not a zip archive");
    // The 64-bit locator is a 20-byte record that stands directly before the end record.
    if (end >= 20 && zip.u32(end - 20) == kEnd64LocatorSignature)
        return fail(problem, "64-bit zip archives are not accepted");
    const uint16_t disk = zip.u16(end + 4);
    const uint16_t directoryDisk = zip.u16(end + 6);
    const uint16_t entriesHere = zip.u16(end + 8);
    const uint16_t entries = zip.u16(end + 10);
    const uint32_t directorySize = zip.u32(end + 12);
    const uint32_t directoryStart = zip.u32(end + 16);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries)
        return fail(problem, "multi-disk zip archives are not accepted");
    // A directory of 92 bytes starting at 1000 needs its end record at 1092. Ten bytes put in
    // front of the archive move that record to 1102, and the archive is refused.
    if (static_cast<int64_t>(directoryStart) + directorySize != end)
        return fail(problem, "its central directory is not where its end record says");

    int64_t entry = directoryStart;
    std::set<std::string> names;
    for (uint32_t i = 0; i < entries; ++i) {
        if (!zip.has(entry, kCentralSize) || zip.u32(entry) != kCentralSignature)
            return fail(problem, "its central directory is damaged");
        const int64_t next =
            entry + kCentralSize + zip.u16(entry + 28) + zip.u16(entry + 30) + zip.u16(entry + 32);
        // Must come before checkEntryName, which reads the name and extra fields without asking
        // has(). A record at 1000 with a 12-byte name, 9 extra bytes and no comment ends at 1067.
        if (next > end)
            return fail(problem, "its central directory is damaged");
        if (!checkEntryName(zip, entry, problem) ||
            !checkEntrySizes(zip, entry, declaredBytes, problem))
            return false;
        const std::string name = zip.text(entry + kCentralSize, zip.u16(entry + 28));
        if (!names.insert(name).second)
            return fail(problem, "the archive holds '" + name + "' more than once");
        entry = next;
    }
    // A count that is too low would leave records unvisited and so unchecked; the walk has to stop
    // exactly on the end record.
    if (entry != end)
        return fail(problem, "its central directory holds more than its end record counts");
    // A sum equal to the limit passes. The caller also uses declaredBytes to judge whether the
    // update fits on the disk.
    if (declaredBytes > sizeLimit)
        return fail(problem,
                    "its entries declare " + std::to_string(declaredBytes) +
                        " bytes in all, more than the limit of " + std::to_string(sizeLimit) +
                        " bytes");
    return true;
}

} // namespace Brenn
