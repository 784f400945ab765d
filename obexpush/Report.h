// obexpush's console output and its two ways of ending early, the kit's assertion and panic
// forms. obexpush links nothing of the build library or the runtime, so it carries its own copy
// of the forms it needs. Single-threaded, like the rest of the program.
#pragma once

#include <cstddef>

namespace ObexPush {

// The panic codes obexpush raises, from the kit's shared table.
constexpr int kPanicInternalError = 1; // a diagnostic line could not be written
constexpr int kPanicOutOfMemory = 2;

// printf to standard output. A line that cannot be written ends the program with panic 1:
// the caller reads nothing but the output and the exit code, so going on silently would hide
// what happened.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends what say() has buffered to standard output; a failure there is panic 1 as well. Called
// once per exchange with the device, so the output appears as the transfer goes on at the cost
// of one write per packet rather than one per line.
void flushOutput();

// "Velora Panic <code>", a blank line and the code's message in double quotes, then the process
// ends with the code. Written to standard output, or to standard error when standard output is
// what failed.
[[noreturn]] void panic(int code);

// "Assert failure <expression> in <source> @ line <line>", then panic(code).
[[noreturn]] void assertFailure(const char* expression, const char* source, int line, int code);

// malloc that never returns null: an allocation that fails is reported as the assertion "a" in
// the source "array" and ends the program with panic 2. `size` 0 allocates one byte.
void* allocateBytes(std::size_t size);

} // namespace ObexPush
