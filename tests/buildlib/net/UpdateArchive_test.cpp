#include "net/UpdateArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8 & 0xff);
}

void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

struct Entry {
    Entry(std::string name, uint32_t mode = 0100644, std::string extra = "")
        : name(std::move(name)), mode(mode), extra(std::move(extra)) {}
    std::string name;
    uint32_t mode;
    std::string extra;
};

// A stored (uncompressed, empty) zip archive with the given entries, laid out as zip writes it.
std::string archive(const std::vector<Entry>& entries, const std::string& comment = "") {
    std::string local;
    std::string central;
    for (const Entry& e : entries) {
        uint32_t offset = static_cast<uint32_t>(local.size());
        put32(local, 0x04034b50);
        put16(local, 10);
        put16(local, 0);
        put16(local, 0);
        put32(local, 0);
        put32(local, 0);
        put32(local, 0);
        put32(local, 0);
        put16(local, static_cast<uint32_t>(e.name.size()));
        put16(local, 0);
        local += e.name;

        put32(central, 0x02014b50);
        put16(central, 3u << 8 | 30);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, 0);
        put32(central, 0);
        put32(central, 0);
        put16(central, static_cast<uint32_t>(e.name.size()));
        put16(central, static_cast<uint32_t>(e.extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.mode << 16);
        put32(central, offset);
        central += e.name + e.extra;
    }
    std::string out = local + central;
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

std::string unicodePath(const std::string& name) {
    std::string field;
    put16(field, 0x7075);
    put16(field, static_cast<uint32_t>(5 + name.size()));
    field += '\1';
    put32(field, 0);
    return field + name;
}

TEST(UpdateArchive, RefusesWhatUnzipWouldPlaceOutside) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem; // nullptr: accepted
    };
    const std::string good = archive({{"profiles/"}, {"profiles/version.dat"}});
    const Case cases[] = {
        {"plain", good, nullptr},
        {"dots inside names", archive({{"profiles/..x/a..b"}}), nullptr},
        {"drive letter", archive({{"C:/evil"}}), "would be written outside"},
        {"Unicode name leads out",
         archive({{"good.txt", 0100644, unicodePath("../evil")}}),
         "Unicode name leading outside"},
        {"damaged extra field",
         archive({{"good.txt", 0100644, std::string("\x75\x70\x40\x00", 4)}}),
         "damaged extra field"},
        {"link to a folder", archive({{"profiles", 0120777}}), "is a symbolic link"},
        {"data before the archive", "MZ" + good, "not where its end record says"},
        {"data after the archive", good + "junk", "not a zip archive"},
        {"end record inside the comment", archive({{"a"}}, archive({})), "end record"},
        {"cut short", good.substr(0, good.size() - 30), "not a zip archive"},
        {"empty", "", "not a zip archive"},
    };
    for (const Case& c : cases) {
        std::string problem;
        bool accepted = Brenn::checkUpdateArchive(
            c.bytes.data(), static_cast<int32_t>(c.bytes.size()), problem);
        EXPECT_EQ(accepted, c.problem == nullptr) << c.name << ": " << problem;
        if (c.problem != nullptr) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        }
    }
}

} // namespace
