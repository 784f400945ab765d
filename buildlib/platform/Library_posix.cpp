/*
 * Wraps dlopen and dlsym, turning a null result into dlerror's text for the caller.
 */
#include "platform/Library.h"

#include <dlfcn.h>

namespace Platform {

namespace {

void setWhy(std::string* why) {
    const char* error = dlerror();
    if (why != nullptr)
        *why = error != nullptr ? error : "unknown error";
}

} // namespace

void* openLibrary(const char* name, std::string* why) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        setWhy(why);
    return library;
}

void* librarySymbol(void* library, const char* symbol, std::string* why) {
    // Clears any older error, so that the text setWhy reads belongs to this lookup.
    dlerror();
    void* address = dlsym(library, symbol);
    if (address == nullptr)
        setWhy(why);
    return address;
}

} // namespace Platform
