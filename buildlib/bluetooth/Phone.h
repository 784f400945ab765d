// The pieces of sending a package to a phone that need no project manager: the stored form of a
// phone's address, the package path for a runtime, and the obexpush command line. Pure
// functions; any thread.
#pragma once

#include "util/String.h"

namespace Brenn {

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
VLUtil::String obexpushCommandLine(const VLUtil::String& program, const VLUtil::String& packagePath,
                                   const VLUtil::String& phoneAddress, int phonePort);

} // namespace Brenn
