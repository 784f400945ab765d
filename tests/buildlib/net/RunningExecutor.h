// A Brenn::CommandExecutor for the tests that really runs each command, without a shell: the
// line is split into arguments by the platform's own rule (Platform::splitCommandLine).
// It records every command line and keeps the tools' output. Waits at most 20 s per tool.
#pragma once

#include "net/CommandExecutor.h"

#include <string>
#include <vector>

namespace NetTest {

class RunningExecutor final : public Brenn::CommandExecutor {
public:
    using Brenn::CommandExecutor::execute;
    int32_t execute(const VLUtil::String& commandLine,
                    bool showOutput,
                    const Brenn::RunOptions& options) override;
    void print(const VLUtil::String& text) override { printed.emplace_back(text.c_str()); }

    std::vector<std::string> commands;
    std::vector<std::string> printed;
    std::string output;
};

// Runs the program with its arguments in `directory` (default: this one) with standard input
// from `input` (default: empty); the exit code (127 when it cannot start), `output` gets its
// standard output and standard error.
int runProgram(const std::vector<std::string>& argv,
               std::string& output,
               const std::string& directory = "",
               const std::string& input = "");

} // namespace NetTest
