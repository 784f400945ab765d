// Feeds arbitrary bytes to the XML reader as a file's contents, through a subclass that records
// every event, so the handlers' arguments are read in full.
#include "RecordingParser.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen of zero bytes is refused; an empty file has a test of its own.
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (file == nullptr)
        return 0;
    TestSupport::RecordingParser reader;
    std::FILE* devnull = std::fopen("/dev/null", "w");
    std::FILE* saved = stdout;
    stdout = devnull; // error lines are expected; keep the fuzzer's output readable
    reader.parseStream(file, "fuzz.xml");
    stdout = saved;
    std::fclose(devnull);
    std::fclose(file);
    return 0;
}
