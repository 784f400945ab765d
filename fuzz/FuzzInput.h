// Hands a fuzz input to code that reads a file by path: the bytes go into one in-memory file
// (memfd) that is rewritten for every input, so a run never touches the disk. The readers'
// trace lines go to /dev/null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fuzz {

// The path of a file holding exactly `data`.
std::string asFile(const uint8_t* data, size_t size);

// Standard output to /dev/null, once.
void silenceStdout();

// Ends the run with a crash the fuzzer records, after saying why on standard error.
[[noreturn]] void fail(const char* why);

} // namespace Fuzz
