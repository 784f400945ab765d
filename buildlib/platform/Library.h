// Shared libraries opened when first needed rather than at start: a library that only one
// rarely used feature needs (and everything it pulls in) then costs nothing to programs that
// never use it.
#pragma once

#include <string>

namespace Platform {

// Opens the library `name` (a soname such as "libzip.so.4") with every symbol bound at once;
// nullptr with the reason in `why` when it cannot be loaded. The library stays loaded.
void* openLibrary(const char* name, std::string* why);

// The address of `symbol` in an opened library; nullptr with the reason when it has none.
void* librarySymbol(void* library, const char* symbol, std::string* why);

} // namespace Platform
