// libzip, opened the first time an update is unpacked rather than when a program starts: it
// pulls in a crypto library whose loading and binding took about 2 ms of every start of the
// window and of vlbuild, which need it only to install a profile update.
#pragma once

#include <zip.h>

#include <memory>
#include <string>

namespace Brenn {

// The functions the unpacker uses, named as in zip.h without the "zip_" prefix.
struct ZipLibrary {
    decltype(&zip_discard) discard;
    decltype(&zip_fclose) fclose;
    decltype(&zip_get_name) get_name;
    decltype(&zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&zip_stat_index) stat_index;
    decltype(&zip_stat_init) stat_init;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_strerror) strerror;
    decltype(&zip_file_strerror) file_strerror;
    decltype(&zip_error_init) error_init;
    decltype(&zip_error_fini) error_fini;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_source_buffer_create) source_buffer_create;
    decltype(&zip_source_free) source_free;
    decltype(&zip_open_from_source) open_from_source;
    decltype(&zip_get_num_entries) get_num_entries;
};

// Loads the library `name` and every function above; nullptr with the reason in `why` when the
// library or one of them is missing.
std::unique_ptr<ZipLibrary> loadZipLibrary(const char* name, std::string* why);

// The library the build was made against, loaded once for the process (safe on any thread);
// nullptr with the reason when it cannot be.
const ZipLibrary* zipLibrary(std::string* why);

} // namespace Brenn
