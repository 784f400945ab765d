#include "bluetooth/Phone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const VLUtil::String& s) {
    return std::string(s.c_str(), s.length());
}

TEST(Phone, StackAddressBytesAreStoredMostSignificantFirst) {
    const unsigned char stack[6] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    unsigned char address[6];
    Brenn::addressFromStackBytes(stack, address);
    EXPECT_EQ(text(Brenn::phoneAddressText(address)), "010203040506");

    const unsigned char mixed[6] = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    Brenn::addressFromStackBytes(mixed, address);
    EXPECT_EQ(text(Brenn::phoneAddressText(address)), "0123456789ab");
}

TEST(Phone, PackagePathNamesTheRuntimesPackage) {
    const std::pair<const char*, const char*> cases[] = {
        {"profiles\\runtimes\\1", "/work/demo/Output/1/Demo.jar"},
        {"profiles\\runtimes\\3", "/work/demo/Output/3/Demo.jar"},
        {"profiles/runtimes/S60v3", "/work/demo/Output/S60v3/Demo.jar"},
        {"7", "/work/demo/Output/7/Demo.jar"},
        {"profiles\\runtimes\\", "/work/demo/Output/1/Demo.jar"},
        {"", "/work/demo/Output/1/Demo.jar"},
    };
    for (const auto& [runtime, path] : cases)
        EXPECT_EQ(text(Brenn::phonePackagePath("/work/demo/", runtime, "Demo")), path) << runtime;
}

TEST(Phone, CommandLineQuotesThePackagePath) {
    struct Case {
        const char* path;
        const char* line;
    } cases[] = {
        {"/work/demo/Output/1/Demo.jar",
         "obexpush \"/work/demo/Output/1/Demo.jar\" 0123456789ab 9"},
        {"/my work/a b/Output/1/D.jar", "obexpush \"/my work/a b/Output/1/D.jar\" 0123456789ab 9"},
        {"/w/say \"hi\"/x.jar", "obexpush \"/w/say \\\"hi\\\"/x.jar\" 0123456789ab 9"},
        {"/w/back\\slash/x.jar", "obexpush \"/w/back\\\\slash/x.jar\" 0123456789ab 9"},
        {"/w/$(rm -rf x);&`y`/x.jar", "obexpush \"/w/$(rm -rf x);&`y`/x.jar\" 0123456789ab 9"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(text(Brenn::obexpushCommandLine("obexpush", each.path, "0123456789ab", 9)),
                  each.line);
    // With no phone stored yet the line is short of arguments; obexpush then prints its usage.
    EXPECT_EQ(text(Brenn::obexpushCommandLine("obexpush", "/p/x.jar", "", -1)),
              "obexpush \"/p/x.jar\"  -1");
}

} // namespace
