// Brenn::ConsoleExecutor: the CommandExecutor of the console front end and of scripts. It
// writes what the window's output box would show to a stdio stream (standard output by
// default): "Running: <command>" before each tool, the tool's output as it arrives, error
// lines, and printed paragraphs. Tool output of execute() goes straight from the tool's pipe to
// the stream's descriptor (spliced where the kernel allows) and is never held; a block of a tool
// that ran beside others is read back in pieces from where the runner kept it. Memory stays flat
// however much a tool writes.
//
// The stream is not owned. One object per thread.
#pragma once

#include "config/CommandExecutor.h"

#include <cstdio>

namespace Brenn {

class ConsoleExecutor : public CommandExecutor {
public:
    explicit ConsoleExecutor(std::FILE* out = stdout) : out_(out) {}
    virtual ~ConsoleExecutor() = default;

    using CommandExecutor::execute;
    int32_t
    execute(const VLUtil::String& commandLine, bool showOutput, const RunOptions& options) override;
    void print(const VLUtil::String& text) override;
    bool runsToolsTogether() const override { return true; }
    // Exactly what execute() would have written for the tool, in one piece.
    void showBlock(const VLUtil::String& shownLine,
                   const Platform::ToolOutput& output,
                   const VLUtil::String& errorParagraph) override;

private:
    // Paragraphs start on a line of their own even after tool output without a final line end.
    void startParagraph();

    std::FILE* out_;
    bool atLineStart_ = true;
};

} // namespace Brenn
