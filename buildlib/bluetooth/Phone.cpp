/*
 * Turns the user's device choice into a stored phone address and port, and builds the texts needed
 * to send a package there. The search runs on a worker thread while findPhoneService blocks on a
 * condition variable, then joins the worker and takes the first service from the shared list.
 * Address bytes are reversed once, straight after the choice, so that the search and the stored
 * text both use the same order.
 */
#include "bluetooth/Phone.h"

#include "util/Paths.h"

#include "bluetooth/Discovery.h"
#include "platform/Process.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Brenn {

// The two arrays must not overlap: reversing in place would overwrite bytes that are still to be
// read.
void addressFromStackBytes(const unsigned char stackBytes[6], unsigned char address[6]) {
    for (int i = 0; i < 6; ++i)
        address[i] = stackBytes[5 - i];
}

VLUtil::String phoneAddressText(const unsigned char address[6]) {
    // Twelve digits and the terminating zero.
    char text[13];
    std::snprintf(text,
                  sizeof text,
                  "%02x%02x%02x%02x%02x%02x",
                  address[0],
                  address[1],
                  address[2],
                  address[3],
                  address[4],
                  address[5]);
    return VLUtil::String(text);
}

VLUtil::String runtimeTag(const VLUtil::String& runtimePath) {
    VLUtil::String tag = VLUtil::lastPathPiece(runtimePath);
    return tag.isEmpty() ? VLUtil::String("1") : tag;
}

VLUtil::String phonePackagePath(const VLUtil::String& projectDirectory,
                                const VLUtil::String& runtimePath,
                                const VLUtil::String& projectName) {
    return projectDirectory + "Output/" + runtimeTag(runtimePath) + "/" + projectName + ".jar";
}

VLUtil::String obexpushCommandLine(const VLUtil::String& program,
                                   const VLUtil::String& packagePath,
                                   const VLUtil::String& phoneAddress,
                                   int phonePort) {
    // Wide enough for any 32-bit port value: "-2147483648" takes 11 characters and the zero.
    char port[16];
    std::snprintf(port, sizeof port, "%d", phonePort);
    return program + " " + Platform::quoteArgument(packagePath.c_str()).c_str() + " " +
           phoneAddress + " " + port;
}

int findPhoneService(PhoneChooser& chooser, VLUtil::String& phoneAddress, int& phonePort) {
    unsigned char stackBytes[6] = {};
    int chosen = chooser.chooseDevices(stackBytes);
    // Tested before the general negative case, since the cancel value is itself negative and would
    // otherwise be printed as error 1.
    if (chosen == kPhoneChoiceCancelled)
        return 2;
    if (chosen < 0) {
        std::printf("BluetoothSelectDevices error %i\n", -chosen);
        return 0;
    }
    // Zero devices also ends here, as "0 devices selected!".
    if (chosen != 1) {
        std::printf("%i devices selected!\n", chosen);
        return 0;
    }
    unsigned char address[6];
    addressFromStackBytes(stackBytes, address);

    // Signalled once the search has ended or failed, not for each service found.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The callback captures this function's locals by reference, so once the search has started no
    // path may return before joinServiceSearch.
    if (!startServiceSearch(address, [&] {
            if (gBtDiscoveryState == 0)
                return;
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
            ended.notify_all();
        }))
        return 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a search that ends before the wait begins, as well as spurious
        // wake-ups.
        ended.wait(lock, [&] { return done; });
    }
    // The worker may still be leaving the callback, which uses the mutex above.
    joinServiceSearch();

    BtService service;
    if (!getNewService(service)) {
        std::printf("No service found!\n");
        return 0;
    }
    // The outputs are written only from here on, which keeps them untouched on every earlier
    // return.
    phoneAddress = phoneAddressText(address);
    phonePort = service.port;
    std::free(service.name);
    std::free(service.uuids);
    return 1;
}

} // namespace Brenn
