// What the runtime's fuzz targets share: a folder of their own to work in ("resources" and
// "log.txt" are relative names), the system object brought up once with SDL's dummy drivers, and
// panics that jump back to the fuzzer instead of ending it. A panic leaves what the interrupted
// work held unreleased, so these targets turn leak checking off.
#pragma once

#include "base/Syscall.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>

namespace Fuzz {

// From LLVMFuzzerInitialize: makes the corpus paths on the command line absolute and changes
// into a new folder below /tmp named after `name`.
void enterOwnFolder(int* argc, char*** argv, const char* name);

// The system object with the dummy video and audio drivers and the build tree's kit, network
// taken down (nothing here uses it). Made on the first call.
Base::Syscall* runtime();

// Writes `data` as the file "resources" and empties the log, so it does not grow without end.
void writeResources(const uint8_t* data, size_t size);

// Where a panic jumps back to while panicsJumpBack() is in force.
extern std::jmp_buf gPanicked;
void panicsJumpBack(bool on);

} // namespace Fuzz
