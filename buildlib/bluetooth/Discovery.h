// The Bluetooth service search: finds the OBEX Object Push services of one remote device on a
// worker thread and keeps them in a process-wide list that the caller then reads one by one.
//
// Pattern: startServiceSearch with a completion callback; wait until the callback sees
// gBtDiscoveryState non-zero; read the services with getNewService (or getNextServiceSize and
// getNextService). Every piece of the state below is shared by the caller's thread and the worker
// under one recursive lock, which also serialises the record walks; the callback runs on the
// worker without the lock held and may call any function here except joinServiceSearch.
// joinServiceSearch must run before anything the worker touches goes away (the owner of the
// search, normally the project manager, calls it when it is destroyed).
#pragma once

#include "bluetooth/BtUuid.h"
#include "bluetooth/ServiceLookup.h"
#include "util/String.h"
#include "util/Vector.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace Brenn {

// One entry of the service list.
struct ServiceRecord {
    int32_t port = 0;             // RFCOMM channel, 0 when the device gave none
    VLUtil::String name;          // the service's name as the device reports it
    VLUtil::Vector<BtUuid> uuids; // every UUID in the record, in the order met
};

// A service copied out for the caller, into buffers the caller provides.
struct BtService {
    int32_t port = 0;
    char* name = nullptr;    // receives the name, cut to nameBufSize - 1 bytes, zero-terminated
    int32_t nameBufSize = 0; // bytes at `name`; must not be negative
    BtUuid* uuids = nullptr; // receives the UUIDs
    int32_t uuidCount = 0;   // in: entries at `uuids`; out: entries written
};

// The buffer sizes the next unread service needs.
struct BtServiceSize {
    int32_t nameBufSize = 0; // the name's length plus 1
    int32_t uuidCount = 0;
};

// 0 while a search runs; after it the number of services found plus 1; -2 after a failed
// search; non-zero (1) before the first search.
extern std::atomic<int> gBtDiscoveryState;

// Starts a search of the device (six address bytes, most significant first) and returns at
// once. `cb` is called on the worker after every service found (gBtDiscoveryState is then 0),
// after the end of the search and after a failure. 1 when started; 0, after "Discovery already
// in progress", when a search is running or `cb` is empty.
int startServiceSearch(const unsigned char address[6], std::function<void()> cb);

// 1 with the sizes of the next unread service; 0 when every service has been read.
int getNextServiceSize(BtServiceSize& size);
// Copies the next unread service into the caller's buffers and moves on: 1, or 0 when none is
// left. At most `uuidCount` UUIDs are written and `uuidCount` becomes the number written.
// A negative nameBufSize is a broken invariant (assertion, code 120003).
int getNextService(BtService& service);
// getNextService into buffers allocated here with malloc, which the caller frees with free():
// 1, or 0 when no unread service exists (nothing allocated).
int getNewService(BtService& service);

// Waits until the worker of the last search has ended. Not from the callback.
void joinServiceSearch();

// The lookup the following searches use; an empty factory restores BlueZ's. Not while a search
// runs.
void setServiceLookupFactory(ServiceLookupFactory factory);

} // namespace Brenn
