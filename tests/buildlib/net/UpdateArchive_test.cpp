/*
 * Checks which zip archives Brenn::checkUpdateArchive accepts and which problem it reports for the
 * others. The helpers build small archives byte by byte, so a test can declare names, modes, extra
 * fields and sizes that an ordinary zip tool would not write. Each test walks a table of cases: a
 * null problem means the archive must be accepted, other text must occur somewhere in the reported
 * message. The checks are EXPECT ones, so one failing case does not hide the next.
 */
#include "net/NetSettings.h"
#include "net/UpdateArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Zip numbers are little-endian: 0x7075 becomes the bytes 75 70. Bits above the low 16 are
// dropped.
void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8 & 0xff);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

struct Entry {
    // Not explicit, so that a braced list such as {"profiles/p", 0010644} in a case table makes an
    // Entry. The default mode is a regular file, rw-r--r--.
    Entry(std::string name, uint32_t mode = 0100644, std::string extra = "", uint32_t size = 0)
        : name(std::move(name)), mode(mode), extra(std::move(extra)), size(size) {}
    std::string name;
    uint32_t mode;
    std::string extra;
    uint32_t size; // the uncompressed size the entry declares
};

Entry sized(std::string name, uint32_t size) { return Entry(std::move(name), 0100644, "", size); }

// A stored zip archive with the given entries, laid out as zip writes it. No entry carries data:
// only the sizes they declare differ.
std::string archive(const std::vector<Entry>& entries, const std::string& comment = "") {
    std::string local;
    std::string central;
    for (const Entry& e : entries) {
        // Where this entry's local header starts, which the central directory must repeat. After a
        // first entry "profiles/" it is 30 header bytes + 9 name bytes = 39.
        uint32_t offset = static_cast<uint32_t>(local.size());
        put32(local, 0x04034b50);
        put16(local, 10);
        put16(local, 0);
        put16(local, 0);
        put32(local, 0);
        put32(local, 0);
        put32(local, 0);
        // The size stands here and in the central header alike, while the compressed size before
        // it stays 0 because no data follows.
        put32(local, e.size);
        put16(local, static_cast<uint32_t>(e.name.size()));
        put16(local, 0);
        local += e.name;

        put32(central, 0x02014b50);
        // The high byte 3 names Unix as the creating system, which gives the mode in the external
        // attributes its meaning.
        put16(central, 3u << 8 | 30);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, 0);
        put32(central, 0);
        put32(central, e.size);
        put16(central, static_cast<uint32_t>(e.name.size()));
        put16(central, static_cast<uint32_t>(e.extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // Unix modes sit in the upper 16 bits of the external attributes: 0100644 is 0x81a4 and
        // becomes 0x81a40000. Mode 0 leaves them empty, so that only an extra field can tell the
        // file type.
        put32(central, e.mode << 16);
        put32(central, offset);
        central += e.name + e.extra;
    }
    std::string out = local + central;
    // The end record holds the entry count twice, for this disk and in all, then the size and
    // offset of the central directory. The directory follows the local headers directly, so its
    // offset is their total size.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, static_cast<uint32_t>(local.size()));
    put16(out, static_cast<uint32_t>(comment.size()));
    return out + comment;
}

// An Info-ZIP Unicode path field: version 1, a check sum of the ordinary name, then the
// replacement name. The length counts the 5 bytes before the name, so "../evil" gives 5 + 7 = 12.
// The check sum is left 0, and the tests still expect the name to be judged.
std::string unicodePath(const std::string& name) {
    std::string field;
    put16(field, 0x7075);
    put16(field, static_cast<uint32_t>(5 + name.size()));
    field += '\1';
    put32(field, 0);
    return field + name;
}

// The "ASi" Unix extra field with the given mode: check sum, mode, size, owner, group.
std::string unixMode(uint32_t mode) {
    std::string field;
    put16(field, 0x756e);
    // 4 + 2 + 4 + 2 + 2 bytes follow.
    put16(field, 14);
    put32(field, 0);
    put16(field, mode);
    put32(field, 0);
    put16(field, 0);
    put16(field, 0);
    return field;
}

TEST(UpdateArchive, RefusesWhatUnzipWouldPlaceOutside) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem; // nullptr: accepted
    };
    const std::string good = archive({{"profiles/"}, {"profiles/version.dat"}});
    // Some cases also fix the order of the checks: "profiles" as a link must be reported as a
    // link, not as lying outside the folder. The damaged field announces 0x40 = 64 bytes and has
    // none; its explicit length 4 keeps the final zero byte. "MZ" in front shifts everything by 2,
    // so the recorded offsets no longer fit. Cutting 30 bytes removes the whole 22-byte end record
    // and 8 bytes of the central directory.
    const Case cases[] = {
        {"plain", good, nullptr},
        {"dots inside names", archive({{"profiles/..x/a..b"}}), nullptr},
        {"drive letter", archive({{"C:/evil"}}), "would be written outside"},
        {"Unicode name leads out",
         archive({{"profiles/good.txt", 0100644, unicodePath("../evil")}}),
         "Unicode name leading outside"},
        {"damaged extra field",
         archive({{"profiles/good.txt", 0100644, std::string("\x75\x70\x40\x00", 4)}}),
         "damaged extra field"},
        {"link to a folder", archive({{"profiles", 0120777}}), "is a symbolic link"},
        {"a link said by the Unix extra field",
         archive({{"profiles/x", 0, unixMode(0120777)}}),
         "the entry 'profiles/x' is a symbolic link"},
        {"a file said by the Unix extra field",
         archive({{"profiles/x", 0, unixMode(0100644)}}),
         nullptr},
        {"a named pipe",
         archive({{"profiles/p", 0010644}}),
         "the entry 'profiles/p' is neither a file nor a folder"},
        {"a device said by the Unix extra field",
         archive({{"profiles/d", 0, unixMode(0020644)}}),
         "the entry 'profiles/d' is neither a file nor a folder"},
        {"a folder", archive({{"profiles/d/", 0040755}, {"profiles/d/a"}}), nullptr},
        {"a name twice",
         archive({{"profiles/a"}, {"profiles/b"}, {"profiles/a"}}),
         "the archive holds 'profiles/a' more than once"},
        {"data before the archive", "MZ" + good, "not where its end record says"},
        {"data after the archive", good + "junk", "not a zip archive"},
        {"end record inside the comment", archive({{"a"}}, archive({})), "end record"},
        {"cut short", good.substr(0, good.size() - 30), "not a zip archive"},
        {"empty", "", "not a zip archive"},
    };
    for (const Case& c : cases) {
        std::string problem;
        int64_t declared = -1;
        bool accepted = Brenn::checkUpdateArchive(c.bytes.data(),
                                                  static_cast<int32_t>(c.bytes.size()),
                                                  Brenn::kDefaultUpdateSizeLimit,
                                                  declared,
                                                  problem);
        // Acceptance must agree with the table in both directions; the message is printed to show
        // why a good archive was refused.
        EXPECT_EQ(accepted, c.problem == nullptr) << c.name << ": " << problem;
        if (c.problem != nullptr) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
}

TEST(UpdateArchive, EverythingOutsideTheProfileFolderIsRefused) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* problem; // nullptr: accepted
    };
    // The folder is matched with its slash and by exact case, so "profilesx/a", "Profiles/a" and a
    // plain file "profiles" all fail. An extra name is held to the same rule as the ordinary one.
    const Case cases[] = {
        {"the folder and what is in it", {{"profiles/"}, {"profiles/a/b.txt"}}, nullptr},
        {"a program the next update runs",
         {{"profiles/version.dat"}, {"bin/unzip"}},
         "the entry 'bin/unzip' lies outside the folder profiles/"},
        {"beside the folder", {{"profilesx/a"}}, "'profilesx/a' lies outside"},
        {"a file in place of the folder", {{"profiles"}}, "'profiles' lies outside"},
        {"another case", {{"Profiles/a"}}, "'Profiles/a' lies outside"},
        {"a backslash is no separator here", {{"profiles\\a"}}, "lies outside"},
        {"through the current folder", {{"./profiles/a"}}, "'./profiles/a' lies outside"},
        {"a Unicode name that unzip prefers",
         {{"profiles/a", 0100644, unicodePath("bin/unzip")}},
         "the entry 'profiles/a' has a Unicode name outside the folder profiles/"},
        {"a Unicode name inside", {{"profiles/a", 0100644, unicodePath("profiles/b")}}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string bytes = archive(c.entries);
        std::string problem;
        int64_t declared = 0;
        bool accepted = Brenn::checkUpdateArchive(bytes.data(),
                                                  static_cast<int32_t>(bytes.size()),
                                                  Brenn::kDefaultUpdateSizeLimit,
                                                  declared,
                                                  problem);
        EXPECT_EQ(accepted, c.problem == nullptr) << c.name << ": " << problem;
        if (c.problem != nullptr) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
}

TEST(UpdateArchive, DeclaredSizesCountAgainstTheLimit) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        int64_t limit;
        int64_t declared;
        const char* problem; // nullptr: accepted
    };
    const int64_t gib = int64_t(1) << 30;
    // The limit itself is still allowed: 600 + 400 = 1000 passes, 600 + 401 does not. 0xfffffffe
    // is the largest size that is not the all-ones mark. The expected sum needs the int64_t cast,
    // since 4 * 0xfffffffe in 32 bits would wrap to 4294967288 instead of 17179869176.
    const Case cases[] = {
        {"small", {sized("profiles/a", 10), sized("profiles/b", 20)}, gib, 30, nullptr},
        {"exactly the limit",
         {sized("profiles/a", 600), sized("profiles/b", 400)},
         1000,
         1000,
         nullptr},
        {"one byte over",
         {sized("profiles/a", 600), sized("profiles/b", 401)},
         1000,
         1001,
         "its entries declare 1001 bytes in all, more than the limit of 1000 bytes"},
        // Each entry alone is under the limit; only the sum tells. A 32-bit sum would wrap.
        {"three entries of 1 GiB",
         {sized("profiles/a", 1u << 30),
          sized("profiles/b", 1u << 30),
          sized("profiles/c", 1u << 30)},
         gib,
         3 * gib,
         "its entries declare 3221225472 bytes in all, more than the limit of 1073741824 bytes"},
        {"four entries near 4 GiB",
         {sized("profiles/a", 0xfffffffe),
          sized("profiles/b", 0xfffffffe),
          sized("profiles/c", 0xfffffffe),
          sized("profiles/d", 0xfffffffe)},
         gib,
         4 * int64_t(0xfffffffe),
         "more than the limit"},
        // All ones sends unzip to a 64-bit field for the real size.
        {"size in a 64-bit field",
         {sized("profiles/a", 0xffffffff)},
         gib,
         0,
         "64-bit zip archives are not accepted"},
    };
    for (const Case& c : cases) {
        const std::string bytes = archive(c.entries);
        std::string problem;
        // Starts at -1, a value no case expects, so the 64-bit case shows that the checker itself
        // sets 0 when it refuses.
        int64_t declared = -1;
        bool accepted = Brenn::checkUpdateArchive(
            bytes.data(), static_cast<int32_t>(bytes.size()), c.limit, declared, problem);
        EXPECT_EQ(accepted, c.problem == nullptr) << c.name << ": " << problem;
        // Compared for refused archives too: the full sum must be reported even when it is over
        // the limit.
        EXPECT_EQ(declared, c.declared) << c.name;
        if (c.problem != nullptr) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
}

} // namespace
