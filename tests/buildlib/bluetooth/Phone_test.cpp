/*
 * Checks how a phone is chosen and how the command that sends a package to it is put together. The
 * first tests cover the pure text steps: address bytes to hex, runtime to package path, and path,
 * address and port to an obexpush command line. The later ones run findPhoneService with a chooser
 * that gives a fixed answer and a feed that supplies the services. That function returns 1 for a
 * phone found, 2 for a cancelled choice and 0 for the other failures, and only success may change
 * the caller's address and port.
 */
#include "bluetooth/Phone.h"

#include "FeedServiceLookup.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string text(const VLUtil::String& s) { return std::string(s.c_str(), s.length()); }

TEST(Phone, StackAddressBytesAreStoredMostSignificantFirst) {
    const unsigned char stack[6] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    unsigned char address[6];
    Brenn::addressFromStackBytes(stack, address);
    EXPECT_EQ(text(Brenn::phoneAddressText(address)), "010203040506");

    // The bytes are reversed, so 0xAB, first in the stack's order, ends up last. The text is lower
    // case and keeps leading zeros: 0x01 becomes "01".
    const unsigned char mixed[6] = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    Brenn::addressFromStackBytes(mixed, address);
    EXPECT_EQ(text(Brenn::phoneAddressText(address)), "0123456789ab");
}

TEST(Phone, PackagePathNamesTheRuntimesPackage) {
    // The part after the last slash or backslash names the output folder. If it is empty, as with
    // a trailing separator or an empty runtime, folder "1" is used.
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
    // In these paths only a double quote and a backslash gain a backslash in front; spaces, $, ;
    // and backquotes stay as they are within the quotes.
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
    for (const Case& each : cases) {
        const std::string line =
            text(Brenn::obexpushCommandLine("obexpush", each.path, "0123456789ab", 9));
        EXPECT_EQ(line, each.line);
        // The executor's own splitting hands obexpush the path as one argument, unchanged.
        EXPECT_EQ(Platform::splitCommandLine(line),
                  (std::vector<std::string>{"obexpush", each.path, "0123456789ab", "9"}))
            << line;
    }
    // With no phone stored yet the line is short of arguments; obexpush then prints its usage.
    EXPECT_EQ(text(Brenn::obexpushCommandLine("obexpush", "/p/x.jar", "", -1)),
              "obexpush \"/p/x.jar\"  -1");
}

} // namespace

namespace {

using TestSupport::FixedChooser;

Brenn::SdpLookupResult service(int port) { return TestSupport::pushService(port); }

TEST(Phone, ChosenDeviceGivesItsAddressAndFirstChannel) {
    auto feed = std::make_shared<TestSupport::Feed>();
    // Two services, so that the test shows the first one's channel, 9, being taken rather than 12.
    feed->results = {service(9), service(12)};
    TestSupport::useFeed(feed);
    FixedChooser chooser(1);
    VLUtil::String address;
    int port = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Brenn::findPhoneService(chooser, address, port), 1);
    // Ends the capture and drops the search's log, which other tests check.
    testing::internal::GetCapturedStdout();
    Brenn::setServiceLookupFactory({});
    EXPECT_EQ(text(address), "010203040506");
    EXPECT_EQ(port, 9);
    // The chooser's bytes 06 05 04 03 02 01 in reverse: the search must get the converted address,
    // not the stack's order.
    const unsigned char searched[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(0, memcmp(feed->address, searched, 6));
}

TEST(Phone, EveryOtherOutcomeLeavesTheStoredPhoneAlone) {
    struct Case {
        const char* name;
        // What the chooser returns: a count of devices, the cancel value, or a negated error, so
        // -5 is printed as "error 5".
        int answer;
        std::vector<Brenn::SdpLookupResult> services;
        int beginError;
        int result;
        std::string line;
    } cases[] = {
        {"cancelled", Brenn::kPhoneChoiceCancelled, {service(9)}, 0, 2, ""},
        {"dialog error", -5, {service(9)}, 0, 0, "BluetoothSelectDevices error 5\n"},
        {"no device", 0, {service(9)}, 0, 0, "0 devices selected!\n"},
        {"two devices", 2, {service(9)}, 0, 0, "2 devices selected!\n"},
        {"no service", 1, {}, 0, 0, "No service found!\n"},
        {"device unreachable", 1, {}, 112, 0, "No service found!\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto feed = std::make_shared<TestSupport::Feed>();
        feed->results = each.services;
        feed->beginError = each.beginError;
        TestSupport::useFeed(feed);
        FixedChooser chooser(each.answer);
        // Neither value can come from the chooser or the feed, which would give 010203040506 and
        // 9, so any write to them shows up.
        VLUtil::String address("0123456789ab");
        int port = 7;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Brenn::findPhoneService(chooser, address, port), each.result);
        const std::string output = testing::internal::GetCapturedStdout();
        Brenn::setServiceLookupFactory({});
        EXPECT_EQ(chooser.calls, 1);
        EXPECT_EQ(text(address), "0123456789ab");
        EXPECT_EQ(port, 7);
        // Cancelling has to stay silent. The other outcomes are matched by substring, because a
        // search that ran prints its own lines before "No service found!".
        if (each.line.empty()) {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_NE(output.find(each.line), std::string::npos) << output;
        }
        // Only a chosen device is searched.
        EXPECT_EQ(output.find("doServiceSearch") != std::string::npos, each.answer == 1);
    }
}

} // namespace
