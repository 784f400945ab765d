// What the runner's files share: how a tool is started, how its end reads, how its output moves.
// Internal to the platform layer.
#pragma once

#include "platform/Process.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace Platform {

// 128 + the signal's number for a tool a signal ended, its exit code otherwise.
int exitCodeOf(int status);
// The result of a tool that ended with the wait status `status`: exitCodeOf(status), and the
// signal when one ended it.
ProcessResult resultOfStatus(int status);
// close(), with an interrupted close counted as done (Linux has released the descriptor).
int closeDescriptor(int fd);
// Starts `program` with `arguments` through systemCalls().spawn: standard input from
// `input[0]`, standard error (and standard output, when `showOutput`; /dev/null otherwise) to
// `output[1]`, default signal handling, nothing blocked, in `folder` ("" for ours), as the
// leader of a new process group, with `environment` ("NAME=value") over this process's own.
// Returns 0 or the errno.
int spawnTool(const std::string& program,
              std::vector<std::string>& arguments,
              const int input[2],
              const int output[2],
              bool showOutput,
              const std::string& folder,
              const std::vector<std::string>& environment,
              pid_t* child);
// One piece of output moved from `pipe` to `target` (see ToolStart::target): the count moved,
// 0 at the end, -1 with errno on a read failure. `canSplice` goes false once the kernel
// refuses; `lastBytes` sees the piece's last byte.
ssize_t moveToDescriptor(int pipe, int target, bool* canSplice, const OutputSink& lastBytes);
// A buffer of the pipe's size for the calling thread, kept for the life of the thread.
std::vector<char>& readBuffer();

} // namespace Platform
