/*
 * Runs service searches against a scripted feed instead of a Bluetooth stack, then checks the
 * callbacks, the printed log and the services handed out. Search installs the feed, starts the
 * search, records the global state at each callback and joins the worker before a test reads the
 * results. The state is 0 while a search runs, 1 plus the number of services when it completes,
 * and -2 when it fails. State, service list and read position outlive a single search, so the
 * tests depend on a new search resetting them.
 */
#include "bluetooth/Discovery.h"

#include "ChildProcess.h"
#include "FeedServiceLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Brenn::BtUuid;
using Brenn::gBtDiscoveryState;
using TestSupport::Feed;

// The Object Push record on channel 9 as libbluetooth encodes it (UUIDs 1105, 0100, 0003, 0008).
const std::vector<unsigned char> kObjectPushRecord = {
    0x35, 0x33, 0x09, 0x00, 0x01, 0x35, 0x03, 0x19, 0x11, 0x05, 0x09, 0x00, 0x04, 0x35,
    0x11, 0x35, 0x03, 0x19, 0x01, 0x00, 0x35, 0x05, 0x19, 0x00, 0x03, 0x08, 0x09, 0x35,
    0x03, 0x19, 0x00, 0x08, 0x09, 0x01, 0x00, 0x25, 0x10, 0x4f, 0x42, 0x45, 0x58, 0x20,
    0x4f, 0x62, 0x6a, 0x65, 0x63, 0x74, 0x20, 0x50, 0x75, 0x73, 0x68};
// A record with the single attribute 0x0001 = sequence { UUID 1105 }.
const std::vector<unsigned char> kShortRecord = {
    0x35, 0x08, 0x09, 0x00, 0x01, 0x35, 0x03, 0x19, 0x11, 0x05};

// The port is given separately and need not occur in the record: kShortRecord holds no channel,
// yet it is used with ports 9, 12 and others.
Brenn::SdpLookupResult result(int port,
                              const std::string& name,
                              const std::string& comment,
                              const std::vector<unsigned char>& record) {
    Brenn::SdpLookupResult out;
    out.port = port;
    out.name = name;
    out.comment = comment;
    out.record = record;
    return out;
}

const unsigned char kAddress[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// One search from start to end: the state seen by each callback, and everything printed.
class Search {
public:
    explicit Search(std::shared_ptr<Feed> feed) : mFeed(std::move(feed)) {
        // Uses the member because the parameter has been moved from. The feed replaces whichever
        // one was installed before, so with two Search objects alive the later one supplies the
        // records.
        TestSupport::useFeed(mFeed);
    }
    // Puts the real lookup back so that later tests don't inherit this feed. The callback captures
    // `this`, so finish() has to join the worker before the object is destroyed.
    ~Search() { Brenn::setServiceLookupFactory({}); }

    int start() {
        return Brenn::startServiceSearch(kAddress, [this] {
            std::lock_guard<std::mutex> guard(mMutex);
            // Stores the value at the time of the callback, because the global changes as the
            // search goes on.
            states.push_back(gBtDiscoveryState);
            mChanged.notify_all();
        });
    }

    // Waits (bounded) for the callback that ends the search, then for the worker.
    void finish() {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait_for(lock, std::chrono::seconds(10), [this] {
                // Callbacks with state 0 only report progress; a non-zero state, positive or -2,
                // is the last one.
                return !states.empty() && states.back() != 0;
            });
        }
        // The lock is released before the join: a callback still waiting for mMutex could not
        // finish otherwise, and the join would block for good.
        Brenn::joinServiceSearch();
    }

    // start() and finish(), with the output captured.
    std::string run() {
        // Capturing begins before start(), since the worker may print as soon as it exists.
        testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(start(), 1);
        finish();
        return testing::internal::GetCapturedStdout();
    }

    // Written under mMutex by the callback; tests read it without the lock, which is valid only
    // after finish() has joined the worker.
    std::vector<int> states;

private:
    std::shared_ptr<Feed> mFeed;
    std::mutex mMutex;
    std::condition_variable mChanged;
};

std::string uuidLines(std::initializer_list<uint32_t> shorts) {
    std::string out;
    for (uint32_t value : shorts) {
        char line[64];
        // Widens a short UUID with the Bluetooth base: 0x1105 gives "UUID:
        // 00001105-00001000-80000080-5F9B34FB". Such a line has 42 characters, so 64 bytes are
        // enough.
        std::snprintf(line, sizeof line, "UUID: %08X-00001000-80000080-5F9B34FB\n", value);
        out += line;
    }
    return out;
}

TEST(Discovery, NoServiceEndsWithStateOneAndAnEmptyList) {
    auto feed = std::make_shared<Feed>();
    Search search(feed);
    const std::string output = search.run();
    EXPECT_EQ(output, "doServiceSearch\nSearch done\n");
    EXPECT_EQ(search.states, std::vector<int>{1});
    EXPECT_EQ(gBtDiscoveryState, 1);
    Brenn::BtService service;
    EXPECT_EQ(Brenn::getNewService(service), 0);
    // When nothing is left the name stays null, so the caller has nothing to free.
    EXPECT_EQ(service.name, nullptr);
    // The search asked for Object Push at the given device.
    EXPECT_EQ(0, memcmp(feed->address, kAddress, 6));
    EXPECT_TRUE(feed->searchClass == BtUuid::fromShort(0x1105));
}

TEST(Discovery, TwoServicesAreHandedOutInOrder) {
    auto feed = std::make_shared<Feed>();
    feed->results = {result(9, "OBEX Object Push", "push", kObjectPushRecord),
                     result(12, "Second", "", kShortRecord)};
    Search search(feed);
    const std::string output = search.run();
    // One callback with 0 for each of the two records, then the final 1 + 2 = 3.
    EXPECT_EQ(search.states, (std::vector<int>{0, 0, 3}));
    EXPECT_EQ(gBtDiscoveryState, 3);
    const std::string first =
        "sh s0: port 9. 4 UUIDs. Name:\"OBEX Object Push\" Comment:\"push\"\n" +
        uuidLines({0x1105, 0x0100, 0x0003, 0x0008});
    const std::string second =
        "Attribute ID 1, streamSize: 5 bytes\nSequence, 5 bytes.\n  UUID 1105\n"
        "sh s1: port 12. 1 UUIDs. Name:\"Second\" Comment:\"\"\n" +
        uuidLines({0x1105});
    EXPECT_EQ(output.rfind("doServiceSearch\nAttribute ID 1, streamSize: 5 bytes\n", 0), 0u);
    // The expected text is one contiguous piece, so each service's summary must directly follow
    // the listing of its own record, and nothing may be printed between them.
    EXPECT_NE(output.find("String: \"OBEX Object Push\"\n" + first + second + "Search done\n"),
              std::string::npos)
        << output;

    Brenn::BtServiceSize size;
    ASSERT_EQ(Brenn::getNextServiceSize(size), 1);
    // 16 characters plus the terminator. Asking for the size doesn't advance the read position:
    // the next call still returns this first service.
    EXPECT_EQ(size.nameBufSize, 17);
    EXPECT_EQ(size.uuidCount, 4);
    Brenn::BtService service;
    ASSERT_EQ(Brenn::getNewService(service), 1);
    EXPECT_EQ(service.port, 9);
    EXPECT_STREQ(service.name, "OBEX Object Push");
    ASSERT_EQ(service.uuidCount, 4);
    EXPECT_TRUE(service.uuids[2] == BtUuid({{0x00000003, 0x00001000, 0x80000080, 0x5F9B34FB}}));
    // getNewService allocates the name and the UUID array, and the caller releases both with
    // std::free.
    std::free(service.name);
    std::free(service.uuids);

    ASSERT_EQ(Brenn::getNewService(service), 1);
    EXPECT_EQ(service.port, 12);
    EXPECT_STREQ(service.name, "Second");
    EXPECT_EQ(service.uuidCount, 1);
    std::free(service.name);
    std::free(service.uuids);
    EXPECT_EQ(Brenn::getNextServiceSize(size), 0);
    EXPECT_EQ(Brenn::getNewService(service), 0);
}

TEST(Discovery, CopiesStayInsideTheCallersBuffers) {
    auto feed = std::make_shared<Feed>();
    // One service per case below, because each getNextService call moves on to the next.
    for (int i = 0; i < 4; ++i)
        feed->results.push_back(result(i + 1, "OBEX Object Push", "", kObjectPushRecord));
    Search search(feed);
    search.run();

    struct Case {
        int32_t nameBufSize;
        int32_t uuidCapacity;
        const char* name;
        int32_t uuidsWritten;
    } cases[] = {
        {5, 4, "OBEX", 4},
        {1, 4, "", 4},
        {0, 2, "untouched", 2}, // no room even for the terminator
        {40, 0, "OBEX Object Push", 0},
    };
    for (const Case& each : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "untouched");
        BtUuid uuids[5];
        // A marker in the first element beyond the stated capacity: index 4 of 5 for capacity 4,
        // index 0 for capacity 0. It must survive the copy.
        uuids[each.uuidCapacity].words[0] = 0xDEADBEEF;
        Brenn::BtService service;
        service.name = name;
        service.nameBufSize = each.nameBufSize;
        service.uuids = uuids;
        // uuidCount works both ways: capacity going in, number written coming out. With room for 2
        // of the record's 4 UUIDs it comes back as 2.
        service.uuidCount = each.uuidCapacity;
        ASSERT_EQ(Brenn::getNextService(service), 1);
        EXPECT_STREQ(name, each.name) << each.nameBufSize;
        EXPECT_EQ(service.uuidCount, each.uuidsWritten);
        EXPECT_EQ(uuids[each.uuidCapacity].words[0], 0xDEADBEEFu) << "written past the buffer";
    }
}

TEST(Discovery, FailuresEndTheSearchWithStateMinusTwo) {
    struct Case {
        const char* name;
        std::shared_ptr<Feed> feed;
        std::string failureText;
        std::vector<int> states;
        int servicesKept;
    };
    auto beginFails = std::make_shared<Feed>();
    beginFails->beginError = 112;
    auto secondFails = std::make_shared<Feed>();
    secondFails->results = {result(9, "a", "", kShortRecord), result(10, "b", "", kShortRecord)};
    // Record 0 is handed out and next() then returns -5, which is logged as 5. The first service
    // stays in the list, hence states {0, -2} and one kept.
    secondFails->failAt = 1;
    secondFails->nextError = 5;
    auto malformed = std::make_shared<Feed>();
    // The sequence announces 5 bytes but only 4 follow, so the walk fails before the service is
    // added or reported.
    malformed->results = {result(9, "bad", "", {0x35, 0x05, 0x09, 0x00, 0x01, 0x35})};
    const Case cases[] = {
        {"unreachable device",
         beginFails,
         "doServiceSearch\nFailure 112 in discovery @ line 190\n",
         {-2},
         0},
        {"lookup step fails", secondFails, "Failure 5 in discovery @ line 202\n", {0, -2}, 1},
        {"malformed record", malformed, "GLE 74, Failure in discovery @ line 196\n", {-2}, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Search search(each.feed);
        const std::string output = search.run();
        EXPECT_NE(output.find(each.failureText), std::string::npos) << output;
        EXPECT_EQ(output.find("Search done"), std::string::npos);
        EXPECT_EQ(search.states, each.states);
        EXPECT_EQ(gBtDiscoveryState, -2);
        int kept = 0;
        Brenn::BtService service;
        // Draining the list counts what survived the failure and frees each copy.
        while (Brenn::getNewService(service) == 1) {
            ++kept;
            std::free(service.name);
            std::free(service.uuids);
        }
        EXPECT_EQ(kept, each.servicesKept);
    }
}

TEST(Discovery, SearchWhileOneRunsIsRefusedAndTheNextStartsAfresh) {
    auto feed = std::make_shared<Feed>();
    feed->results = {result(9, "first", "", kShortRecord)};
    // The gate keeps the worker inside next(), so the first search is certainly still running when
    // the two further starts are refused.
    feed->gated = true;
    Search search(feed);
    testing::internal::CaptureStdout();
    ASSERT_EQ(search.start(), 1);
    EXPECT_EQ(gBtDiscoveryState, 0);
    EXPECT_EQ(Brenn::startServiceSearch(kAddress, [] {}), 0);
    EXPECT_EQ(Brenn::startServiceSearch(kAddress, nullptr), 0);
    // Opened before finish(), which would otherwise sit out its bounded wait.
    feed->open();
    search.finish();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Discovery already in progress\n"), std::string::npos);
    EXPECT_EQ(gBtDiscoveryState, 2);

    // The next search empties the list and reads from its start.
    auto second = std::make_shared<Feed>();
    second->results = {result(4, "second", "", kShortRecord)};
    Search again(second);
    again.run();
    Brenn::BtService service;
    // "first" was never read, so getting "second" here shows that the old list was dropped.
    ASSERT_EQ(Brenn::getNewService(service), 1);
    EXPECT_STREQ(service.name, "second");
    std::free(service.name);
    std::free(service.uuids);
    EXPECT_EQ(Brenn::getNewService(service), 0);
}

TEST(Discovery, NegativeNameBufferSizeIsABrokenInvariant) {
    // The failed assertion ends the process, so it has to happen in a child.
    TestSupport::ChildResult child = TestSupport::runInChild([] {
        auto feed = std::make_shared<Feed>();
        feed->results = {result(9, "a", "", kShortRecord)};
        Search search(feed);
        search.start();
        search.finish();
        Brenn::BtService service;
        service.nameBufSize = -1;
        Brenn::getNextService(service);
    });
    // An exit status keeps only the low 8 bits: 120003 & 0xFF is 195. The full code is checked in
    // the output instead.
    EXPECT_EQ(child.exitCode, 120003 & 0xFF);
    EXPECT_NE(child.output.find("Assert failure service.nameBufSize >= 0 in Discovery.cpp @ line "),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("Error code 120003\n"), std::string::npos);
}

} // namespace
