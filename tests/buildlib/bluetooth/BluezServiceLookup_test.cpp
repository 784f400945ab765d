// The BlueZ side of the search, as far as a machine without a Bluetooth radio allows: what is
// taken from a record libbluetooth holds, and a lookup that cannot reach the device.
#include "bluetooth/BluezServiceLookup.h"
#include "bluetooth/Discovery.h"
#include "bluetooth/SdpWalker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Brenn::BtUuid;

// An Object Push record as a phone would publish it, built with libbluetooth itself.
sdp_record_t* objectPushRecord(uint8_t channel, bool withDescription) {
    // The caller owns the returned record and has to release it with sdp_record_free; the lists
    // and data built along the way are released here.
    sdp_record_t* record = sdp_record_alloc();
    uuid_t push, l2cap, rfcomm, obex;
    sdp_uuid16_create(&push, OBEX_OBJPUSH_SVCLASS_ID);
    sdp_uuid16_create(&l2cap, L2CAP_UUID);
    sdp_uuid16_create(&rfcomm, RFCOMM_UUID);
    sdp_uuid16_create(&obex, OBEX_UUID);
    sdp_list_t* classes = sdp_list_append(nullptr, &push);
    sdp_set_service_classes(record, classes);
    sdp_data_t* port = sdp_data_alloc(SDP_UINT8, &channel);
    sdp_list_t* l2capProtocol = sdp_list_append(nullptr, &l2cap);
    sdp_list_t* rfcommProtocol = sdp_list_append(nullptr, &rfcomm);
    // sdp_list_append on a non-empty list adds at the tail and returns the same head, so the
    // result can be dropped. The RFCOMM entry becomes { UUID, channel }.
    sdp_list_append(rfcommProtocol, port);
    sdp_list_t* obexProtocol = sdp_list_append(nullptr, &obex);
    sdp_list_t* stack = sdp_list_append(nullptr, l2capProtocol);
    sdp_list_append(stack, rfcommProtocol);
    sdp_list_append(stack, obexProtocol);
    // Three levels are needed: the access list holds one protocol stack, the stack holds one list
    // per protocol, and each of those starts with the protocol's UUID.
    sdp_list_t* access = sdp_list_append(nullptr, stack);
    sdp_set_access_protos(record, access);
    sdp_set_info_attr(
        record, "OBEX Object Push", nullptr, withDescription ? "Send files here" : nullptr);
    // Freeing starts only after the sdp_set calls have copied the values into the record. The
    // lists are freed with a null function, which releases just their nodes: the UUIDs live on
    // this function's stack, and `port` has already been freed by its own call.
    sdp_data_free(port);
    sdp_list_free(l2capProtocol, nullptr);
    sdp_list_free(rfcommProtocol, nullptr);
    sdp_list_free(obexProtocol, nullptr);
    sdp_list_free(stack, nullptr);
    sdp_list_free(access, nullptr);
    sdp_list_free(classes, nullptr);
    return record;
}

TEST(BluezServiceLookup, RecordGivesChannelNameDescriptionAndWalkableBytes) {
    sdp_record_t* record = objectPushRecord(9, true);
    Brenn::SdpLookupResult result;
    ASSERT_TRUE(Brenn::BluezServiceLookup::describe(record, result));
    // The record goes away before the result is examined, so the checks below also require that
    // `result` holds its own copies.
    sdp_record_free(record);
    EXPECT_EQ(result.port, 9);
    EXPECT_EQ(result.name, "OBEX Object Push");
    EXPECT_EQ(result.comment, "Send files here");

    std::string listing;
    VLUtil::Vector<BtUuid> uuids;
    ASSERT_TRUE(Brenn::walkSdpRecord(result.record.data(), result.record.size(), listing, uuids))
        << listing;
    // The service class attribute comes first, then the protocol stack from the bottom up: L2CAP,
    // RFCOMM, OBEX.
    const uint32_t expected[] = {0x1105, 0x0100, 0x0003, 0x0008};
    ASSERT_EQ(uuids.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(uuids[i] == BtUuid::fromShort(expected[i])) << i;
    EXPECT_NE(listing.find("uint8: 9 (0x09)\n"), std::string::npos) << listing;
}

TEST(BluezServiceLookup, RecordWithoutRfcommOrTextsGivesPortZeroAndEmptyTexts) {
    sdp_record_t* record = sdp_record_alloc();
    uuid_t push;
    sdp_uuid16_create(&push, OBEX_OBJPUSH_SVCLASS_ID);
    sdp_list_t* classes = sdp_list_append(nullptr, &push);
    sdp_set_service_classes(record, classes);
    Brenn::SdpLookupResult result;
    // Old values are put in first, so a describe() that merely skipped absent attributes would
    // leave 7 and "stale" behind and fail the checks.
    result.port = 7;
    result.name = "stale";
    ASSERT_TRUE(Brenn::BluezServiceLookup::describe(record, result));
    sdp_list_free(classes, nullptr);
    sdp_record_free(record);
    EXPECT_EQ(result.port, 0);
    EXPECT_EQ(result.name, "");
    EXPECT_EQ(result.comment, "");
}

TEST(BluezServiceLookup, UnreachableDeviceFailsTheSearchWithOneCallback) {
    Brenn::setServiceLookupFactory({}); // the real lookup
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> states;
    const unsigned char address[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    testing::internal::CaptureStdout();
    ASSERT_EQ(Brenn::startServiceSearch(address,
                                        [&] {
                                            std::lock_guard<std::mutex> guard(mutex);
                                            states.push_back(Brenn::gBtDiscoveryState);
                                            changed.notify_all();
                                        }),
              1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before waiting, so a callback that ran earlier still ends the
        // wait at once.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return !states.empty(); });
    }
    // After the join `states` can be read without the mutex, and the captured output is complete.
    Brenn::joinServiceSearch();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(states, std::vector<int>{-2});
    // rfind with position 0 tests for a prefix. The error number after "Failure " depends on the
    // machine, so it is left open here, and the last check only rules out 0.
    EXPECT_EQ(output.rfind("doServiceSearch\nFailure ", 0), 0u) << output;
    EXPECT_NE(output.find(" in discovery @ line 190\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Failure 0 "), std::string::npos) << output;
}

} // namespace
