// Base::Syscall, the system object: exactly one exists, made on the heap by main and never
// destroyed (the process ends through RuntimeExit, a panic or the close watchdog). It owns the
// resource table and the 32 handle slots; gSyscall points at it. Its constructor runs the whole
// platform initialisation (the platform layer defines it). Main thread only.
#pragma once

#include "base/ResourceArray.h"
#include "base/Stream.h"

#include <cstdint>

namespace Base {

struct HandleRecord {
    uint8_t* buffer; // owned
};

struct HandleSlot {
    HandleRecord* record; // owned
    uint32_t word;
    bool inUse;
};

class Syscall {
public:
    static const int kHandleSlots = 32;

    Syscall();
    virtual ~Syscall();
    Syscall(const Syscall&) = delete;
    Syscall& operator=(const Syscall&) = delete;

    // Loads the whole resource file into the table; false (after a failure report) when the
    // file is malformed. A stream that is not open or holds nothing gives an empty table.
    bool loadResources(Stream& file);

    // The result of the platform initialisation the constructor ran.
    bool initialised() const { return mInitialised; }

    ResourceArray mRes;
    HandleSlot mHandles[kHandleSlots];

private:
    bool platformInit();
    bool mInitialised;
};

extern Syscall* gSyscall;

} // namespace Base
