// BtUuid: a 128-bit Bluetooth UUID as four 32-bit words, most significant first. A plain value;
// safe to copy between threads.
#pragma once

#include <cstdint>

namespace Brenn {

struct BtUuid {
    uint32_t words[4] = {0, 0, 0, 0};

    // A 16- or 32-bit SDP UUID widened with the Bluetooth base UUID
    // 00000000-0000-1000-8000-00805F9B34FB.
    static BtUuid fromShort(uint32_t value) {
        return BtUuid{{value, 0x00001000, 0x80000080, 0x5F9B34FB}};
    }
    // Sixteen bytes as SDP sends them, most significant first.
    static BtUuid fromBytes(const unsigned char bytes[16]) {
        BtUuid uuid;
        for (int i = 0; i < 16; ++i)
            uuid.words[i / 4] = (uuid.words[i / 4] << 8) | bytes[i];
        return uuid;
    }
    // True when the UUID lies on the base UUID, so that words[0] is its short form.
    bool isShort() const {
        return words[1] == 0x00001000 && words[2] == 0x80000080 && words[3] == 0x5F9B34FB;
    }
    void toBytes(unsigned char bytes[16]) const {
        for (int i = 0; i < 16; ++i)
            bytes[i] = static_cast<unsigned char>(words[i / 4] >> (24 - 8 * (i % 4)));
    }

    bool operator==(const BtUuid& other) const {
        return words[0] == other.words[0] && words[1] == other.words[1] &&
               words[2] == other.words[2] && words[3] == other.words[3];
    }
    bool operator!=(const BtUuid& other) const { return !(*this == other); }
};

// The OBEX Object Push service class, the one the phone search looks for.
constexpr uint32_t kObexObjectPushClass = 0x1105;

} // namespace Brenn
