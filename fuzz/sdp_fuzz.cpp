// Feeds arbitrary bytes to the SDP record walker and the text lookup, as a device could send
// them. The sanitizers catch any read outside the input.
#include "bluetooth/SdpWalker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that one byte too far is outside the allocation.
    std::vector<unsigned char> bytes(data, data + size);
    std::string listing;
    VLUtil::Vector<Brenn::BtUuid> uuids;
    Brenn::walkSdpRecord(bytes.data(), bytes.size(), listing, uuids);
    std::string text;
    Brenn::sdpTextAttribute(bytes.data(), bytes.size(), 0x0100, text);
    return 0;
}
