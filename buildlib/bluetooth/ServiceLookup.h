// The seam between the service search and the Bluetooth stack: asks one remote device for the
// records of one service class and hands them over one at a time, each with its raw bytes for
// the search's own SDP walker. BluezServiceLookup is the real one; tests feed records.
//
// One lookup serves one search and is used from the search's worker thread only; the search owns
// it and destroys it when the search ends.
#pragma once

#include "bluetooth/BtUuid.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Brenn {

struct SdpLookupResult {
    int port = 0;                      // the RFCOMM channel, 0 when the record names none
    std::string name;                  // the service's name, "" when it has none
    std::string comment;               // the service's description, "" when it has none
    std::vector<unsigned char> record; // the record: attribute ID / value pairs in one sequence
};

class ServiceLookup {
public:
    virtual ~ServiceLookup() = default;

    // Starts the lookup at the device (six address bytes, most significant first) for records
    // of `serviceClass`. 0, or a non-zero error code (an errno value).
    virtual int begin(const unsigned char address[6], const BtUuid& serviceClass) = 0;
    // 1 with the next record in `result`, 0 when there are no more, or minus an error code.
    virtual int next(SdpLookupResult& result) = 0;
};

// Makes the lookup for one search.
using ServiceLookupFactory = std::function<std::unique_ptr<ServiceLookup>()>;

} // namespace Brenn
