// The panic codes shared by the whole runtime base: four subsystem ranges, each with a message
// table, and the composition of the panic text. Read-only data; safe from any thread.
#pragma once

#include <cstddef>

namespace Base {

// The subsystem name of the code's range ("HELPERS", "BASE", "SDL", "BT"), or null when the
// code lies in no range.
const char* errorSubsystem(int code);

// The code's message, or null when the code has none.
const char* errorMessage(int code);

// Writes the panic text for `code` into `buffer` (at most size - 1 characters and a 0):
// "Velora Panic <code>\n\n", the subsystem line for codes above 40040, the quoted message.
// A code without a message gets "Unknown error code" and no subsystem line.
void composePanicText(int code, char* buffer, size_t size);

} // namespace Base
