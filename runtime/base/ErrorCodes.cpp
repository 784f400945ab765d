/*
 * Turns a panic code into text by splitting it into a range base and an index into that range's
 * message table. errorSubsystem and errorMessage both go through rangeOf, so they agree on which
 * codes are known, and composePanicText builds on the two. The tables are constant and the text
 * goes into the caller's buffer, so no state is kept between calls.
 */
#include "base/ErrorCodes.h"

#include <cstdio>

namespace Base {

namespace {

const char* const kHelpers[] = {"", "Internal error", "Out of memory"};

// A text's position is its code minus 40000, so the order is fixed and a new text can only go at
// the end. The last one, index 40, belongs to code 40040, a bound composePanicText also spells
// out.
const char* const kBase[] = {
    "",
    "Invalid resource type",
    "Attempted to destroy a resource in flux",
    "Resource handle out of bounds",
    "Attempted to overwrite an existing resource",
    "Attempted to load a UBIN from memory",
    "Data object access out of bounds",
    "Resource file inconsistent",
    "Division by zero",
    "No more available tile layers",
    "Invalid tile layer handle",
    "Tile layer inactive",
    "Connection handle invalid",
    "HTTP method invalid",
    "Attempted to write to a non-POST connection",
    "Connection already reading",
    "Connection already writing",
    "Data object is read-only",
    "Connection is not HTTP",
    "HTTP connection is not in Setup state",
    "HTTP connection is not Finished",
    "HTTP connection is already Finished",
    "Connection is not idle",
    "Sound channel handle invalid",
    "Sound channel inactive",
    "Sound loop count invalid",
    "Store handle invalid",
    "Data object access failed",
    "Store write failed",
    "Store read failed",
    "Memory alignment error",
    "Failed to read MIME type",
    "The program file is broken",
    "Memory access out of bounds",
    "Bad syscall",
    "Instruction memory access out of bounds",
    "Illegal instruction form",
    "Illegal instruction",
    "Function is not supported on this platform",
    "Failed to load program",
    "Function is not yet implemented on this platform",
};

const char* const kSdl[] = {
    "",
    "Failed to loop sound",
    "Failed to load sound",
    "Environment variable VELORADIR could not be found",
    "Failed to load image",
    "Failed to load sprite",
    "Failed to load tileset",
    "The screen is not set to 32-bit color depth",
    "Undefined keycode",
    "Failed to calculate text size",
    "Failed to render text",
};

const char* const kBt[] = {
    "", "Maximum SDP level reached", "Discovery already in progress", "Negative buffer size"};

struct Range {
    const char* name;
    int base;
    const char* const* messages;
    int count; // table entries, index 0 included
};

// The length comes from the array type, so a longer table widens its range by itself; a plain
// pointer would not compile here.
template <size_t N> constexpr int countOf(const char* const (&)[N]) { return static_cast<int>(N); }

const Range kRanges[] = {
    {"HELPERS", 0, kHelpers, countOf(kHelpers)},
    {"BASE", 40000, kBase, countOf(kBase)},
    {"SDL", 80000, kSdl, countOf(kSdl)},
    {"BT", 120000, kBt, countOf(kBt)},
};

const Range* rangeOf(int code) {
    for (const Range& range : kRanges) {
        int index = code - range.base;
        // Index 0 is the empty filler and counts as no message. 80002 has index 2 in SDL, "Failed
        // to load sound"; 80011 has index 11, equal to the count, and lies in no range.
        if (index >= 1 && index < range.count)
            return &range;
    }
    return nullptr;
}

} // namespace

const char* errorSubsystem(int code) {
    const Range* range = rangeOf(code);
    return range ? range->name : nullptr;
}

const char* errorMessage(int code) {
    const Range* range = rangeOf(code);
    return range ? range->messages[code - range->base] : nullptr;
}

void composePanicText(int code, char* buffer, size_t size) {
    // With no room even for the terminator, the buffer is left untouched.
    if (size == 0)
        return;
    size_t used = 0;
    auto append = [&](int written) {
        if (written > 0)
            used += static_cast<size_t>(written);
        // snprintf returns the length the full text would have had, so a cut text could push used
        // past the end. With size 16 the 20 characters for code 40003 set used to 15, and later
        // pieces get one byte, just the terminator.
        if (used >= size)
            used = size - 1;
    };
    append(std::snprintf(buffer, size, "Velora Panic %i\n\n", code));
    const char* subsystem = errorSubsystem(code);
    const char* message = errorMessage(code);
    // A known code is at least 1, so in effect this picks the SDL and BT ranges.
    if (subsystem && (code < 1 || code > 40040))
        append(std::snprintf(buffer + used, size - used, "The %s subsystem reports: ", subsystem));
    append(std::snprintf(
        buffer + used, size - used, "\"%s\"\n", message ? message : "Unknown error code"));
}

} // namespace Base
