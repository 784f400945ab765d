// A service lookup that hands out records the test gives it, for driving the search without a
// Bluetooth stack: a failure at the start or at a given record, and a gate that holds the search
// at its first record until the test opens it (bounded, so a test that forgets cannot hang).
#pragma once

#include "bluetooth/Discovery.h"
#include "bluetooth/Phone.h"
#include "bluetooth/ServiceLookup.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace TestSupport {

struct Feed {
    std::vector<Brenn::SdpLookupResult> results;
    int beginError = 0; // non-zero: begin fails with it
    int failAt = -1;    // next() fails with nextError instead of handing out this record
    int nextError = 0;
    bool gated = false; // next() waits for open() first

    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
    unsigned char address[6] = {};
    Brenn::BtUuid searchClass;

    void open() {
        std::lock_guard<std::mutex> guard(mutex);
        isOpen = true;
        changed.notify_all();
    }
};

class FeedServiceLookup : public Brenn::ServiceLookup {
public:
    explicit FeedServiceLookup(std::shared_ptr<Feed> feed) : mFeed(std::move(feed)) {}

    int begin(const unsigned char address[6], const Brenn::BtUuid& serviceClass) override {
        std::copy(address, address + 6, mFeed->address);
        mFeed->searchClass = serviceClass;
        return mFeed->beginError;
    }

    int next(Brenn::SdpLookupResult& result) override {
        if (mFeed->gated) {
            std::unique_lock<std::mutex> lock(mFeed->mutex);
            mFeed->changed.wait_for(lock, std::chrono::seconds(10), [&] { return mFeed->isOpen; });
        }
        if (mIndex == mFeed->failAt)
            return -mFeed->nextError;
        if (mIndex >= static_cast<int>(mFeed->results.size()))
            return 0;
        result = mFeed->results[static_cast<std::size_t>(mIndex++)];
        return 1;
    }

private:
    std::shared_ptr<Feed> mFeed;
    int mIndex = 0;
};

// Makes every following search use `feed`.
inline void useFeed(const std::shared_ptr<Feed>& feed) {
    Brenn::setServiceLookupFactory([feed] { return std::make_unique<FeedServiceLookup>(feed); });
}

// A device choice with a fixed answer: the device's stack bytes are 06 05 04 03 02 01.
class FixedChooser : public Brenn::PhoneChooser {
public:
    explicit FixedChooser(int answer) : answer(answer) {}
    int chooseDevices(unsigned char stackBytes[6]) override {
        ++calls;
        const unsigned char device[6] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
        std::copy(device, device + 6, stackBytes);
        return answer;
    }
    int answer;
    int calls = 0;
};

// An OBEX Object Push service record on RFCOMM channel `port`.
inline Brenn::SdpLookupResult pushService(int port) {
    Brenn::SdpLookupResult out;
    out.port = port;
    out.name = "OBEX Object Push";
    out.record = {0x35, 0x08, 0x09, 0x00, 0x01, 0x35, 0x03, 0x19, 0x11, 0x05};
    return out;
}

} // namespace TestSupport
