// A service lookup that hands out records the test gives it, for driving the search without a
// Bluetooth stack: a failure at the start or at a given record, and a gate that holds the search
// at its first record until the test opens it (bounded, so a test that forgets cannot hang).
#pragma once

#include "bluetooth/Discovery.h"
#include "bluetooth/ServiceLookup.h"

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

} // namespace TestSupport
