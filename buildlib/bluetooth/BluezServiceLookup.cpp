/*
 * Asks a Bluetooth device over SDP, through libbluetooth, for its records of one service class and
 * hands them out one at a time. begin opens the session and fetches the whole record list in one
 * request; next then steps through that list without further traffic, and describe turns each
 * record into port, raw bytes and texts. begin reports errors as positive errno values, next as
 * negative ones. The list and the session belong to the object until its destructor.
 */
#include "bluetooth/BluezServiceLookup.h"

#include "bluetooth/SdpWalker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Brenn {

namespace {

void freeRecord(void* record) { sdp_record_free(static_cast<sdp_record_t*>(record)); }

uuid_t stackUuid(const BtUuid& uuid) {
    uuid_t out;
    // Takes the shortest form that fits: 0x1105 on the base UUID goes out as 16 bits, a larger
    // short value as 32, anything else as 16 bytes.
    if (uuid.isShort() && uuid.words[0] <= 0xFFFF) {
        sdp_uuid16_create(&out, static_cast<uint16_t>(uuid.words[0]));
    } else if (uuid.isShort()) {
        sdp_uuid32_create(&out, uuid.words[0]);
    } else {
        unsigned char bytes[16];
        uuid.toBytes(bytes);
        sdp_uuid128_create(&out, bytes);
    }
    return out;
}

// Never 0, because begin returns this value and 0 there means success.
int lastError() { return errno != 0 ? errno : EIO; }

} // namespace

BluezServiceLookup::~BluezServiceLookup() {
    sdp_list_free(mRecords, freeRecord);
    if (mSession != nullptr)
        sdp_close(mSession);
}

int BluezServiceLookup::begin(const unsigned char address[6], const BtUuid& serviceClass) {
    bdaddr_t local{};
    bdaddr_t target;
    // bdaddr_t holds the lowest byte first, so address[5] goes to b[0].
    for (int i = 0; i < 6; ++i)
        target.b[i] = address[5 - i];
    errno = 0;
    mSession = sdp_connect(&local, &target, SDP_RETRY_IF_BUSY);
    if (mSession == nullptr)
        return lastError();

    uuid_t searched = stackUuid(serviceClass);
    // A range packs its first attribute ID in the high 16 bits and its last in the low: 0x0000 to
    // 0xFFFF.
    uint32_t allAttributes = 0x0000FFFF;
    sdp_list_t* search = sdp_list_append(nullptr, &searched);
    sdp_list_t* attributes = sdp_list_append(nullptr, &allAttributes);
    errno = 0;
    int result =
        sdp_service_search_attr_req(mSession, search, SDP_ATTR_REQ_RANGE, attributes, &mRecords);
    // Saved before the frees below can change errno.
    int error = lastError();
    // No free function, as the elements are local variables.
    sdp_list_free(search, nullptr);
    sdp_list_free(attributes, nullptr);
    if (result < 0)
        return error;
    mNext = mRecords;
    return 0;
}

int BluezServiceLookup::next(SdpLookupResult& result) {
    if (mNext == nullptr)
        return 0;
    const sdp_record_t* record = static_cast<const sdp_record_t*>(mNext->data);
    mNext = mNext->next;
    return describe(record, result) ? 1 : -ENOMEM;
}

bool BluezServiceLookup::describe(const sdp_record_t* record, SdpLookupResult& result) {
    result = SdpLookupResult();
    sdp_list_t* protocols = nullptr;
    if (sdp_get_access_protos(record, &protocols) == 0) {
        int channel = sdp_get_proto_port(protocols, RFCOMM_UUID);
        result.port = channel > 0 ? channel : 0;
        // Each element is itself a list, so the inner lists go before the outer one.
        for (sdp_list_t* each = protocols; each != nullptr; each = each->next)
            sdp_list_free(static_cast<sdp_list_t*>(each->data), nullptr);
        sdp_list_free(protocols, nullptr);
    }
    sdp_buf_t bytes;
    std::memset(&bytes, 0, sizeof bytes);
    if (sdp_gen_record_pdu(record, &bytes) < 0)
        return false;
    result.record.assign(bytes.data, bytes.data + bytes.data_size);
    std::free(bytes.data);
    // The texts come from the bytes: libbluetooth's string getter relies on a terminating zero
    // that a record it built itself does not have.
    sdpTextAttribute(
        result.record.data(), result.record.size(), SDP_ATTR_SVCNAME_PRIMARY, result.name);
    sdpTextAttribute(
        result.record.data(), result.record.size(), SDP_ATTR_SVCDESC_PRIMARY, result.comment);
    return true;
}

} // namespace Brenn
