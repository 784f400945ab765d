/*
 * Opens libzip at run time and fills a table of its function pointers, through which callers then
 * reach the library. zipLibrary runs loadZipLibrary once and keeps the outcome, failure included,
 * for the life of the process.
 */
#include "net/ZipLibrary.h"

#include "platform/Library.h"

namespace Brenn {

namespace {

// Function is deduced from the slot, so the compiler cannot tell whether the symbol name fits it;
// each pair must be matched by hand.
template <typename Function>
bool bind(void* library, const char* symbol, Function& slot, std::string* why) {
    slot = reinterpret_cast<Function>(Platform::librarySymbol(library, symbol, why));
    return slot != nullptr;
}

struct Loaded {
    std::unique_ptr<ZipLibrary> library;
    std::string why;
};

} // namespace

std::unique_ptr<ZipLibrary> loadZipLibrary(const char* name, std::string* why) {
    void* handle = Platform::openLibrary(name, why);
    if (handle == nullptr)
        return nullptr;
    auto zip = std::make_unique<ZipLibrary>();
    // The chain stops at the first symbol not found, so the reason is about that one, and a partly
    // filled table is never returned.
    bool bound =
        bind(handle, "zip_discard", zip->discard, why) &&
        bind(handle, "zip_fclose", zip->fclose, why) &&
        bind(handle, "zip_get_name", zip->get_name, why) &&
        bind(handle, "zip_file_get_external_attributes", zip->file_get_external_attributes, why) &&
        bind(handle, "zip_stat_index", zip->stat_index, why) &&
        bind(handle, "zip_stat_init", zip->stat_init, why) &&
        bind(handle, "zip_fopen_index", zip->fopen_index, why) &&
        bind(handle, "zip_fread", zip->fread, why) &&
        bind(handle, "zip_strerror", zip->strerror, why) &&
        bind(handle, "zip_file_strerror", zip->file_strerror, why) &&
        bind(handle, "zip_error_init", zip->error_init, why) &&
        bind(handle, "zip_error_fini", zip->error_fini, why) &&
        bind(handle, "zip_error_strerror", zip->error_strerror, why) &&
        bind(handle, "zip_source_buffer_create", zip->source_buffer_create, why) &&
        bind(handle, "zip_source_free", zip->source_free, why) &&
        bind(handle, "zip_open_from_source", zip->open_from_source, why) &&
        bind(handle, "zip_get_num_entries", zip->get_num_entries, why);
    return bound ? std::move(zip) : nullptr;
}

const ZipLibrary* zipLibrary(std::string* why) {
    // A static local is initialised once even when threads race here. A failed load is kept too:
    // later calls get the same reason without another try.
    static const Loaded loaded = [] {
        Loaded result;
        result.library = loadZipLibrary(VL_LIBZIP_SONAME, &result.why);
        return result;
    }();
    if (loaded.library == nullptr && why != nullptr)
        *why = loaded.why;
    return loaded.library.get();
}

} // namespace Brenn
