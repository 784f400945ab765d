// The pieces of choosing and sending to a phone that need no project manager: the device choice
// and the service search behind "Select phone", the stored form of a phone's address, the
// package path for a runtime, and the obexpush command line. All but findPhoneService are pure
// functions for any thread; findPhoneService blocks its caller until the search has ended.
#pragma once

#include "util/String.h"

namespace Brenn {

// The device choice of "Select phone": the GUI shows its device dialog, tests give a fixed
// answer.
class PhoneChooser {
public:
    virtual ~PhoneChooser() = default;
    // Lets the user choose at most one device. Result: the number chosen, with the first one's
    // address in `stackBytes` (least significant first, as the Bluetooth stack gives it);
    // kPhoneChoiceCancelled when the user closed the dialog; any other negative value is minus an
    // error code.
    virtual int chooseDevices(unsigned char stackBytes[6]) = 0;
};

constexpr int kPhoneChoiceCancelled = -1;

// "Select phone" up to saving the configuration: the choice, the service search for the chosen
// device (waited for without a time limit), and its first service. 1 with `phoneAddress` (twelve
// lower-case hexadecimal digits) and `phonePort` filled in; 2 when the user cancelled; 0 on any
// failure, after its console line ("BluetoothSelectDevices error <code>", "<n> devices
// selected!", "No service found!"). Both outputs are untouched unless the result is 1.
int findPhoneService(PhoneChooser& chooser, VLUtil::String& phoneAddress, int& phonePort);

// Six address bytes as the Bluetooth stack hands them (least significant first, BlueZ's bdaddr_t
// order) turned most significant first, the order the search and obexpush use.
void addressFromStackBytes(const unsigned char stackBytes[6], unsigned char address[6]);

// The address as it is stored in the configuration: twelve lower-case hexadecimal digits, most
// significant byte first (01 02 03 04 05 06 -> "010203040506").
VLUtil::String phoneAddressText(const unsigned char address[6]);

// The runtime's tag: the last piece of the runtime path ("profiles\runtimes\1" -> "1"), split at
// "\" or "/"; "1" when that piece is empty.
VLUtil::String runtimeTag(const VLUtil::String& runtimePath);

// The package the Java ME packager wrote for the runtime: `projectDirectory` (ending in a
// separator) + "Output/" + tag + "/" + `projectName` + ".jar".
VLUtil::String phonePackagePath(const VLUtil::String& projectDirectory,
                                const VLUtil::String& runtimePath,
                                const VLUtil::String& projectName);

// `program`, the package path in double quotes, the address and the port in signed decimal,
// separated by single spaces. Inside the quotes a double quote or a backslash is escaped with a
// backslash, so the command executor's splitting gives the path back unchanged as one argument.
VLUtil::String obexpushCommandLine(const VLUtil::String& program,
                                   const VLUtil::String& packagePath,
                                   const VLUtil::String& phoneAddress,
                                   int phonePort);

} // namespace Brenn
