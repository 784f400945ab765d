// Runs the obexpush program built beside the tests, the way VeloraBuild does: arguments, no
// shell, standard output captured. Also starts a real OBEX server (obex_tcp) for one run in a
// network namespace of its own, so its fixed port is private and only loopback exists.
#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

namespace TestSupport {

// `arguments` without the program; `directory`: the current folder of the run ("" = this one).
// The program is killed (SIGALRM) once it has run for `seconds`.
ChildResult runObexpush(const std::vector<std::string>& arguments,
                        const std::string& directory = "",
                        int seconds = 60);

// runObexpush with its standard output on `stdoutPath` (such as /dev/full) instead; the captured
// output is then its standard error. `addressSpaceLimit` (bytes, 0 = none) caps its memory.
ChildResult runObexpushWithStdout(const std::vector<std::string>& arguments,
                                  const std::string& stdoutPath,
                                  long addressSpaceLimit = 0);

// Starts obex_tcp in `storeDirectory` inside a fresh network namespace, waits until it listens
// on 127.0.0.1:650, runs obexpush there with `--tcp 127.0.0.1` before `arguments`, then waits
// for the server to end. The result is obexpush's; the server's output goes to `serverLog`.
ChildResult runObexpushAgainstObexTcp(const std::vector<std::string>& arguments,
                                      const std::string& storeDirectory,
                                      const std::string& serverLog);

// `count` bytes of noise, the same for the same seed.
std::string randomBytes(std::size_t count, unsigned seed);

// The exit status a Linux process shows for the program result `code`.
inline int exitStatusOf(int code) { return code & 0xFF; }

} // namespace TestSupport
