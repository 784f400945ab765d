/*
 * Checks that the zip library is loaded at run time, with its functions reached through pointers
 * in one shared object, and that a failed load names what was missing.
 */
#include "net/ZipLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZipLibrary, LoadsOnceWithEveryFunction) {
    std::string why;
    const Brenn::ZipLibrary* zip = Brenn::zipLibrary(&why);
    ASSERT_NE(nullptr, zip) << why;
    EXPECT_EQ(zip, Brenn::zipLibrary(nullptr));
    zip_error_t error;
    zip->error_init(&error);
    // The 0 leaves the buffer with the caller, as a string literal must never be freed.
    zip_source_t* source = zip->source_buffer_create("not a zip", 9, 0, &error);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(nullptr, zip->open_from_source(source, ZIP_RDONLY, &error));
    EXPECT_STRNE("", zip->error_strerror(&error));
    // A failed open does not take over the source, so it is still freed here.
    zip->source_free(source);
    zip->error_fini(&error);
}

TEST(ZipLibrary, AMissingLibraryOrFunctionSaysWhich) {
    const std::pair<const char*, const char*> cases[] = {
        {"libvl-no-such-zip.so.4", "libvl-no-such-zip.so.4"}, // no such file
        {"libc.so.6", "zip_discard"},                         // loads, has none of them
    };
    for (const auto& [name, named] : cases) {
        std::string why;
        EXPECT_EQ(nullptr, Brenn::loadZipLibrary(name, &why)) << name;
        EXPECT_NE(std::string::npos, why.find(named)) << name << ": " << why;
    }
}

} // namespace
