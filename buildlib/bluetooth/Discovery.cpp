/*
 * Searches a Bluetooth device for services on a worker thread and lets callers fetch the results
 * one by one. startServiceSearch stores the request and starts doServiceSearch, which pulls
 * records from a ServiceLookup, parses them, appends them to a shared list and runs the callback
 * after each record and at the end. The getNext functions and getNewService read that list through
 * one shared read index, so each service is handed out once per search. A recursive mutex guards
 * the shared state, and callbacks run without the worker holding it.
 */
#include "bluetooth/Discovery.h"

#include "bluetooth/BluezServiceLookup.h"
#include "bluetooth/SdpWalker.h"
#include "util/Report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace Brenn {

// 0 while a search runs, -2 after a failure, otherwise the number of services plus one: three
// services give 4. The initial 1 thus equals a finished search that found nothing.
std::atomic<int> gBtDiscoveryState{1};

namespace {

// The report source of the search's own failure lines, with its step numbers.
constexpr const char* kSource = "discovery";
constexpr int kStepBeginLookup = 190;
constexpr int kStepWalkRecord = 196;
constexpr int kStepNextResult = 202;
constexpr int kStepAllocate = 406;

// Everything the caller and the worker share. It lives until the process ends; its destructor
// joins a worker that is still running so that the worker never outlives it.
struct DiscoveryState {
    // Recursive because getNewService holds it while calling getNextServiceSize and
    // getNextService, which lock it again.
    std::recursive_mutex lock;
    VLUtil::Vector<ServiceRecord> services;
    // Index of the next service to hand out; equal to services.size() when all have been read.
    int32_t readIndex = 0;
    std::function<void()> callback;
    BtUuid searchClass;
    unsigned char address[6] = {};
    ServiceLookupFactory factory;
    std::thread worker;

    ~DiscoveryState() {
        if (worker.joinable())
            worker.join();
    }
};

DiscoveryState& state() {
    static DiscoveryState shared;
    return shared;
}

void lookupFailure(int error, int step) {
    std::printf("Failure %i ", error);
    std::printf("in %s @ line %i\n", kSource, step);
}

// The state is set before the callback so that the callback sees the outcome, and the lock is
// released first so that other threads can read services while it runs.
void endSearch(int finalState, const std::function<void()>& callback) {
    {
        std::lock_guard<std::recursive_mutex> guard(state().lock);
        gBtDiscoveryState = finalState;
    }
    std::fflush(stdout);
    callback();
}

void doServiceSearch() {
    std::printf("doServiceSearch\n");
    DiscoveryState& shared = state();
    unsigned char address[6];
    BtUuid searchClass;
    std::function<void()> callback;
    ServiceLookupFactory factory;
    {
        // Works from copies so that the lock is not held during the lookup, which may wait long on
        // the remote device.
        std::lock_guard<std::recursive_mutex> guard(shared.lock);
        std::memcpy(address, shared.address, sizeof address);
        searchClass = shared.searchClass;
        callback = shared.callback;
        factory = shared.factory;
    }
    std::unique_ptr<ServiceLookup> lookup =
        factory ? factory() : std::make_unique<BluezServiceLookup>();

    if (int error = lookup->begin(address, searchClass); error != 0) {
        lookupFailure(error, kStepBeginLookup);
        endSearch(-2, callback);
        return;
    }
    for (;;) {
        SdpLookupResult result;
        int found = lookup->next(result);
        if (found < 0) {
            lookupFailure(-found, kStepNextResult);
            endSearch(-2, callback);
            return;
        }
        if (found == 0)
            break;
        bool parsed;
        {
            std::lock_guard<std::recursive_mutex> guard(shared.lock);
            ServiceRecord record;
            record.port = result.port;
            record.name =
                VLUtil::String(result.name.c_str(), static_cast<int32_t>(result.name.size()));
            std::string listing;
            parsed =
                walkSdpRecord(result.record.data(), result.record.size(), listing, record.uuids);
            // Printed even when the walk failed, ahead of the failure line.
            std::fwrite(listing.data(), 1, listing.size(), stdout);
            if (!parsed) {
                std::printf("GLE %i, ", EBADMSG);
                std::printf("Failure in %s @ line %i\n", kSource, kStepWalkRecord);
                gBtDiscoveryState = -2;
            } else {
                // The size is read before the record is added, so the first service prints as s0.
                std::printf("sh s%i: port %i. %i UUIDs. Name:\"%s\" Comment:\"%s\"\n",
                            shared.services.size(),
                            record.port,
                            record.uuids.size(),
                            result.name.c_str(),
                            result.comment.c_str());
                for (const BtUuid& uuid : record.uuids)
                    std::printf("UUID: %08X-%08X-%08X-%08X\n",
                                uuid.words[0],
                                uuid.words[1],
                                uuid.words[2],
                                uuid.words[3]);
                shared.services.add(record);
            }
        }
        std::fflush(stdout);
        callback();
        // A record that cannot be parsed ends the search. The callback just made was the last one,
        // with the state already -2; services found earlier stay readable.
        if (!parsed)
            return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(shared.lock);
        std::printf("Search done\n");
        // The added one keeps an empty result apart from 0, which means running.
        gBtDiscoveryState = shared.services.size() + 1;
    }
    std::fflush(stdout);
    callback();
}

} // namespace

// Returns 1 when a search was started, 0 when the callback is empty or a search is in progress.
// Results of the previous search are discarded, read or not.
int startServiceSearch(const unsigned char address[6], std::function<void()> cb) {
    if (!cb)
        return 0;
    DiscoveryState& shared = state();
    std::thread previous;
    {
        std::lock_guard<std::recursive_mutex> guard(shared.lock);
        // A search is running, or this is its worker, still inside its last callback.
        if (gBtDiscoveryState == 0 || shared.worker.get_id() == std::this_thread::get_id()) {
            std::printf("Discovery already in progress\n");
            return 0;
        }
        previous = std::move(shared.worker);
    }
    // The last worker has made its final callback and is on its way out; it may still want the
    // lock inside that callback, so it is joined without holding it.
    if (previous.joinable())
        previous.join();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    shared.callback = std::move(cb);
    shared.services = VLUtil::Vector<ServiceRecord>();
    shared.readIndex = 0;
    gBtDiscoveryState = 0;
    shared.searchClass = BtUuid::fromShort(kObexObjectPushClass);
    std::memcpy(shared.address, address, sizeof shared.address);
    // The lock is still held, so the new worker waits at its first lock until the request and
    // shared.worker are in place.
    shared.worker = std::thread(doServiceSearch);
    return 1;
}

// Only looks: the read index stays, so a following getNextService returns the same service if no
// other reader comes between. The name size includes the terminating zero.
int getNextServiceSize(BtServiceSize& size) {
    DiscoveryState& shared = state();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    if (shared.readIndex >= shared.services.size())
        return 0;
    const ServiceRecord& next = shared.services[shared.readIndex];
    size.nameBufSize = next.name.length() + 1;
    size.uuidCount = next.uuids.size();
    return 1;
}

// The caller supplies the buffers and their capacities. A name of 10 characters with nameBufSize 8
// is cut to 7 and a zero; with nameBufSize 0 the name is left untouched. uuidCount goes in as
// capacity and comes back as the number copied. The index advances even when something was cut, so
// the rest cannot be fetched again.
int getNextService(BtService& service) {
    DiscoveryState& shared = state();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    if (shared.readIndex >= shared.services.size())
        return 0;
    VL_ASSERT(service.nameBufSize >= 0, 120003);
    const ServiceRecord& next = shared.services[shared.readIndex++];
    service.port = next.port;
    if (service.nameBufSize > 0) {
        int32_t length = next.name.length();
        if (length > service.nameBufSize - 1)
            length = service.nameBufSize - 1;
        std::memcpy(service.name, next.name.c_str(), static_cast<std::size_t>(length));
        service.name[length] = '\0';
    }
    int32_t count = next.uuids.size();
    if (count > service.uuidCount)
        count = service.uuidCount;
    for (int32_t i = 0; i < count; ++i)
        service.uuids[i] = next.uuids[i];
    service.uuidCount = count;
    return 1;
}

int getNewService(BtService& service) {
    DiscoveryState& shared = state();
    // Held over both calls below, so no other reader can take the service between measuring and
    // copying it.
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    BtServiceSize size;
    if (!getNextServiceSize(size))
        return 0;
    service.nameBufSize = size.nameBufSize;
    service.uuidCount = size.uuidCount;
    // Both buffers come from malloc and pass to the caller, who releases them with free.
    service.name = static_cast<char*>(std::malloc(static_cast<std::size_t>(size.nameBufSize)));
    // Room for at least one UUID, because malloc(0) may return null and would look like a failed
    // allocation.
    service.uuids = static_cast<BtUuid*>(std::malloc(
        sizeof(BtUuid) * static_cast<std::size_t>(size.uuidCount > 0 ? size.uuidCount : 1)));
    if (service.name == nullptr || service.uuids == nullptr)
        VLUtil::bluetoothFatalError(kSource, kStepAllocate);
    return getNextService(service);
}

// Waits for the worker, if there is one. Called from the worker's own callback it returns at once,
// since a thread cannot join itself. The thread is moved out so that the join happens without the
// lock, which the worker needs to finish.
void joinServiceSearch() {
    DiscoveryState& shared = state();
    std::thread finishing;
    {
        std::lock_guard<std::recursive_mutex> guard(shared.lock);
        if (!shared.worker.joinable() || shared.worker.get_id() == std::this_thread::get_id())
            return;
        finishing = std::move(shared.worker);
    }
    finishing.join();
}

// A worker copies the factory when it starts, so a change does not affect a search already past
// that point. An empty factory selects BluezServiceLookup.
void setServiceLookupFactory(ServiceLookupFactory factory) {
    DiscoveryState& shared = state();
    std::lock_guard<std::recursive_mutex> guard(shared.lock);
    shared.factory = std::move(factory);
}

} // namespace Brenn
