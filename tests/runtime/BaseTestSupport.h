// Fixtures for the tests of the runtime base that need nothing of SDL: reading the log, matching
// it against a pattern, and running a panicking piece of the runtime in a child process (its
// exit status is the low 8 bits of the panic code).
#pragma once

#include "TempDir.h"

#include <functional>
#include <string>

namespace RuntimeTest {

// The low 8 bits of a code, as a Linux exit status keeps them.
inline int status(int code) { return code & 0xFF; }

// Runs `body` in a forked child with `folder` as current directory; returns the exit status
// (-1 when a signal ended it).
int runChild(const std::string& folder, const std::function<void()>& body, int seconds = 20);

// The log of `folder`.
std::string readLog(const std::string& folder);

// Whether the whole of `text` fits `pattern`: "*" stands for any run of characters, "#" for
// one or more digits, everything else for itself.
bool matches(const std::string& text, const std::string& pattern);

// Every line of `text` that contains `piece`.
int countLines(const std::string& text, const std::string& piece);

} // namespace RuntimeTest
