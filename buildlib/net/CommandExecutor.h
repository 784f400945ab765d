// Brenn::CommandExecutor: how the build library runs a command-line tool and shows a line of text
// without doing either itself. The main window implements it (the tool's output goes to its
// output box); tests use their own. The executor is not owned by those it is given to and
// outlives them. Calls come from one thread.
//
// Only what the update manager needs lives here; the tool configuration's executor interface is
// the same one and replaces this header when both are in the tree.
#pragma once

#include "util/String.h"

#include <cstdint>

namespace Brenn {

class CommandExecutor {
public:
    // Runs `commandLine` (program and arguments, split at blanks, double quotes grouping) and
    // waits for it. The result is the tool's exit code, or the system's error code of the step
    // that failed (never 0 then).
    virtual int32_t execute(const VLUtil::String& commandLine, bool showOutput) = 0;
    // Shows `text` to the user as a line of its own.
    virtual void print(const VLUtil::String& text) = 0;

protected:
    ~CommandExecutor() = default;
};

} // namespace Brenn
