// obexpush's command line:
// `obexpush [--tcp host[:port]] [--timeout seconds] file address port [maxPacketSize]`.
// Checks the arguments, reads the file whole into memory, sends it over RFCOMM (or OBEX over TCP
// with --tcp), waiting at most the time limit for the connect and for each answer, and returns
// the program's result (0 sent, negative otherwise). Single-threaded, but for the resolver's
// own thread while the name of a --tcp host is looked up.
#pragma once

#include "Connection.h"

#include <memory>
#include <string>

namespace ObexPush {

// Program results of the command line and file steps.
constexpr int kResultUsage = -1;
constexpr int kResultBadPort = -2;
constexpr int kResultBadMaxPacketSize = -3;
constexpr int kResultCannotOpen = -4;
constexpr int kResultCannotSeekEnd = -5;
constexpr int kResultCannotSeekStart = -6;
constexpr int kResultCannotRead = -7;
constexpr int kResultBadAddress = -11;

// Twelve hexadecimal digits, two per byte, most significant byte first, and nothing else.
bool parseAddress(const char* text, unsigned char address[6]);

// The part of a path after its last "/" or "\", or the whole path when it has neither.
std::string fileNameOf(const std::string& path);

// Reads the file and sends it over `connection`, which this function connects and closes.
// Prints the file step's messages; returns 0 or the failing result.
int sendFile(const char* path, Connection& connection, int maxPacketSize);

// The whole program: everything it prints, and its result.
int obexpushMain(int argc, char** argv);

} // namespace ObexPush
