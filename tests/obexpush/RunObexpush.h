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

// Runs obexpush in a network and mount namespace of its own whose only name server is
// 127.0.0.1:53: with `serverListens`, a socket there takes every query and never answers;
// without, nothing listens and every query is refused at once. No query can reach a real name
// server. Only /etc/resolv.conf and /etc/nsswitch.conf change there, by bind mounts private to
// the namespace, of files written into `directory` (the run's current folder). A namespace that
// cannot be set up prints what failed and ends the run with status 90 and up.
ChildResult runObexpushWithLocalResolver(const std::vector<std::string>& arguments,
                                         const std::string& directory,
                                         bool serverListens,
                                         int seconds);

// `count` bytes of noise, the same for the same seed.
std::string randomBytes(std::size_t count, unsigned seed);

// The exit status a Linux process shows for the program result `code`.
inline int exitStatusOf(int code) { return code & 0xFF; }

} // namespace TestSupport
