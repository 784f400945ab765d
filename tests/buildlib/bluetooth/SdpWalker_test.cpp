#include "bluetooth/SdpWalker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Brenn::BtUuid;

// "35 03 09 00 01" -> the bytes, in a vector of exactly that size so that a read past the end is
// a read past the allocation (the sanitizer build catches it).
std::vector<unsigned char> hex(const std::string& text) {
    std::vector<unsigned char> bytes;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(at, 2), nullptr, 16)));
        at += 2;
    }
    return bytes;
}

// One attribute (ID 0x0009) holding `value`, inside the record's sequence.
std::string record(const std::string& value) {
    const std::size_t size = 3 + hex(value).size();
    char header[8];
    std::snprintf(header, sizeof header, "35 %02zX ", size);
    return header + std::string("09 00 09 ") + value;
}

struct WalkCase {
    const char* name;
    std::string bytes;
    bool ok;
    std::string listing;
    std::vector<BtUuid> uuids;
};

const std::string kAttribute9 = "Attribute ID 9, streamSize: ";

void expectWalk(const WalkCase& each) {
    std::vector<unsigned char> bytes = hex(each.bytes);
    std::string listing;
    VLUtil::Vector<BtUuid> uuids;
    EXPECT_EQ(Brenn::walkSdpRecord(bytes.data(), bytes.size(), listing, uuids), each.ok);
    EXPECT_EQ(listing, each.listing);
    ASSERT_EQ(static_cast<std::size_t>(uuids.size()), each.uuids.size());
    for (std::size_t i = 0; i < each.uuids.size(); ++i)
        EXPECT_TRUE(uuids[static_cast<int32_t>(i)] == each.uuids[i]) << i;
}

TEST(SdpWalker, ObexObjectPushRecordListsEveryElementAndItsUuids) {
    // As libbluetooth encodes an Object Push record on RFCOMM channel 9.
    expectWalk({"object push",
                "35 33 09 00 01 35 03 19 11 05 09 00 04 35 11 35 03 19 01 00 35 05 19 00 03 08 09 "
                "35 03 19 00 08 09 01 00 25 10 4f 42 45 58 20 4f 62 6a 65 63 74 20 50 75 73 68",
                true,
                "Attribute ID 1, streamSize: 5 bytes\n"
                "Sequence, 5 bytes.\n"
                "  UUID 1105\n"
                "Attribute ID 4, streamSize: 19 bytes\n"
                "Sequence, 19 bytes.\n"
                "  Sequence, 5 bytes.\n"
                "    UUID 0100\n"
                "  Sequence, 7 bytes.\n"
                "    UUID 0003\n"
                "    uint8: 9 (0x09)\n"
                "  Sequence, 5 bytes.\n"
                "    UUID 0008\n"
                "Attribute ID 256, streamSize: 18 bytes\n"
                "String: \"OBEX Object Push\"\n",
                {BtUuid::fromShort(0x1105),
                 BtUuid::fromShort(0x0100),
                 BtUuid::fromShort(0x0003),
                 BtUuid::fromShort(0x0008)}});
}

TEST(SdpWalker, EachElementKindPrintsItsForm) {
    const BtUuid rfcomm{{0x00000003, 0x00001000, 0x80000080, 0x5F9B34FB}};
    const BtUuid custom{{0x01234567, 0x89ABCDEF, 0x00112233, 0x44556677}};
    const WalkCase cases[] = {
        {"uint8", record("08 FF"), true, kAttribute9 + "2 bytes\nuint8: 255 (0xFF)\n", {}},
        {"int8", record("10 FF"), true, kAttribute9 + "2 bytes\nint8: -1 (0xFF)\n", {}},
        {"uint16", record("09 12 34"), true, kAttribute9 + "3 bytes\nuint16: 4660 (0x1234)\n", {}},
        {"int16", record("11 80 00"), true, kAttribute9 + "3 bytes\nint16: -32768 (0x8000)\n", {}},
        {"uint32",
         record("0A FF FF FF FE"),
         true,
         kAttribute9 + "5 bytes\nuint32: 4294967294 (0xFFFFFFFE)\n",
         {}},
        {"int32",
         record("12 7F FF FF FF"),
         true,
         kAttribute9 + "5 bytes\nint32: 2147483647 (0x7FFFFFFF)\n",
         {}},
        {"uint64",
         record("0B 00 00 00 01 00 00 00 00"),
         true,
         kAttribute9 + "9 bytes\nuint64: 4294967296 (0x0000000100000000)\n",
         {}},
        {"int64",
         record("13 FF FF FF FF FF FF FF FE"),
         true,
         kAttribute9 + "9 bytes\nint64: -2 (0xFFFFFFFFFFFFFFFE)\n",
         {}},
        {"uint128",
         record("0C 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"),
         true,
         kAttribute9 + "17 bytes\nuint128: 000102030405060708090A0B0C0D0E0F\n",
         {}},
        {"int128",
         record("14 FF 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"),
         true,
         kAttribute9 + "17 bytes\nint128: FF0102030405060708090A0B0C0D0E0F\n",
         {}},
        {"uuid16 widened",
         record("19 00 03"),
         true,
         kAttribute9 + "3 bytes\nUUID 0003\n",
         {rfcomm}},
        {"uuid32 widened",
         record("1A 00 00 00 03"),
         true,
         kAttribute9 + "5 bytes\nUUID 00000003\n",
         {rfcomm}},
        {"uuid128 big-endian",
         record("1C 01 23 45 67 89 AB CD EF 00 11 22 33 44 55 66 77"),
         true,
         kAttribute9 + "17 bytes\nUUID 01234567-89ABCDEF-00112233-44556677\n",
         {custom}},
        {"nil", record("00"), true, kAttribute9 + "1 bytes\nNIL\n", {}},
        {"booleans",
         record("35 04 28 01 28 00"),
         true,
         kAttribute9 + "6 bytes\nSequence, 6 bytes.\n  true\n  false\n",
         {}},
        {"string kept raw",
         record("25 04 61 22 00 62"),
         true,
         kAttribute9 + "6 bytes\nString: \"a\"" + std::string(1, '\0') + "b\"\n",
         {}},
        {"string with 16-bit length",
         record("26 00 02 68 69"),
         true,
         kAttribute9 + "5 bytes\nString: \"hi\"\n",
         {}},
        {"url", record("45 05 68 74 74 70 3A"), true, kAttribute9 + "7 bytes\nURL: http:\n", {}},
        {"alternative",
         record("3D 06 35 02 08 01 08 02"),
         true,
         kAttribute9 + "8 bytes\nAlternative, 8 bytes.\n  Sequence, 4 bytes.\n    uint8: 1 (0x01)\n"
                       "  uint8: 2 (0x02)\n",
         {}},
        {"sequence with 32-bit length",
         record("37 00 00 00 03 19 11 05"),
         true,
         kAttribute9 + "8 bytes\nSequence, 8 bytes.\n  UUID 1105\n",
         {BtUuid::fromShort(0x1105)}},
        {"empty record", "35 00", true, "", {}},
        {"empty sequence",
         record("35 00"),
         true,
         kAttribute9 + "2 bytes\nSequence, 2 bytes.\n",
         {}},
    };
    for (const WalkCase& each : cases) {
        SCOPED_TRACE(each.name);
        expectWalk(each);
    }
}

std::string nested(int levels) {
    // `levels` sequences, each holding the next, the innermost holding one uint8.
    std::string bytes = "08 07";
    for (int i = 0; i < levels; ++i) {
        char header[8];
        std::snprintf(header, sizeof header, "35 %02zX ", hex(bytes).size());
        bytes = header + bytes;
    }
    return bytes;
}

TEST(SdpWalker, NestingStopsBelowLevelSixteen) {
    // The attribute's value is level 0, so 16 sequences put the integer at level 16.
    std::vector<unsigned char> deepest = hex(record(nested(16)));
    std::string listing;
    VLUtil::Vector<BtUuid> uuids;
    EXPECT_TRUE(Brenn::walkSdpRecord(deepest.data(), deepest.size(), listing, uuids));
    EXPECT_NE(listing.find(std::string(32, ' ') + "uint8: 7 (0x07)\n"), std::string::npos);

    std::vector<unsigned char> tooDeep = hex(record(nested(17)));
    listing.clear();
    EXPECT_FALSE(Brenn::walkSdpRecord(tooDeep.data(), tooDeep.size(), listing, uuids));
    EXPECT_EQ(listing.find("uint8"), std::string::npos);
    EXPECT_NE(listing.find("Failure in SdpWalker.cpp @ line "), std::string::npos) << listing;
}

TEST(SdpWalker, MalformedRecordsFailWithoutReadingPastTheEnd) {
    const char* const cases[] = {
        "",                                          // nothing at all
        "35",                                        // a sequence without its length
        "35 05 09 00 09",                            // the record longer than the bytes
        "35 05 09 00 09 08 01 FF",                   // bytes after the record
        "09 00 09",                                  // a record that is no sequence
        "35 02 08 01",                               // an attribute ID that is no uint16
        "35 03 09 00 09",                            // an attribute ID without a value
        "35 04 09 00 09 09",                         // a value cut inside its data
        "35 05 09 00 09 26 00",                      // a string whose length field is cut
        "35 06 09 00 09 25 05 41",                   // a string longer than the record
        "35 07 09 00 09 35 02 0A 01",                // a sequence whose element runs past it
        "35 08 09 00 09 35 03 08 01 08",             // the same, with an element before
        "35 05 09 00 09 48 00",                      // type 9 (unknown)
        "35 05 09 00 09 F8 00",                      // type 31 (unknown)
        "35 05 09 00 09 18 01",                      // an 8-bit UUID
        "35 0C 09 00 09 1B 00 01 02 03 04 05 06 07", // a 64-bit UUID
        "35 05 09 00 09 01 00",                      // nil with a size
        "35 05 09 00 09 29 01",                      // a boolean of two bytes
        "35 05 09 00 09 30 01",                      // a sequence with a fixed size
        "35 05 09 00 09 0D 00",                      // an integer with a length field
        "37 FF FF FF FF 00",                         // a 32-bit length far past the end
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        std::vector<unsigned char> data = hex(bytes);
        std::string listing;
        VLUtil::Vector<BtUuid> uuids;
        EXPECT_FALSE(Brenn::walkSdpRecord(data.data(), data.size(), listing, uuids));
        EXPECT_NE(listing.find("Failure in SdpWalker.cpp @ line "), std::string::npos) << listing;
    }
}

} // namespace
