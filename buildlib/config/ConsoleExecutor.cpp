/*
 * Writes command lines, tool output and messages to one stdio stream; atLineStart_ carries from
 * call to call whether the next paragraph needs a line end first.
 */
#include "config/ConsoleExecutor.h"

#include <cerrno>
#include <cstring>

namespace Brenn {

void ConsoleExecutor::startParagraph() {
    if (!atLineStart_)
        std::fputc('\n', out_);
    atLineStart_ = true;
}

int32_t ConsoleExecutor::execute(const VLUtil::String& commandLine,
                                 bool showOutput,
                                 const RunOptions& options) {
    if (showOutput) {
        startParagraph();
        std::fprintf(out_, "Running: %s\n", shownCommandLine(commandLine).c_str());
    }
    // The tool writes to the descriptor, past the stdio buffer, so the "Running:" line must be
    // flushed now or it could appear after the tool's output.
    std::fflush(out_);
    VLUtil::String error;
    int32_t result =
        runToolTo(commandLine, showOutput, options, fileno(out_), &atLineStart_, &error);
    if (!error.isEmpty()) {
        startParagraph();
        std::fputs(error.c_str(), out_);
    }
    std::fflush(out_);
    return result;
}

void ConsoleExecutor::showBlock(const VLUtil::String& shownLine,
                                const Platform::ToolOutput& output,
                                const VLUtil::String& errorParagraph) {
    startParagraph();
    std::fprintf(out_, "Running: %s\n", shownLine.c_str());
    bool whole = output.forEachPiece(
        [this](const char* bytes, size_t count) { std::fwrite(bytes, 1, count, out_); });
    // A tool that wrote nothing leaves the stream just after the "Running:" line, so atLineStart_
    // stays true.
    if (!output.empty())
        atLineStart_ = output.endsLine();
    if (!whole) {
        startParagraph();
        std::fprintf(
            out_, "(the rest of this output could not be read back: %s)\n", std::strerror(errno));
    }
    if (!errorParagraph.isEmpty()) {
        startParagraph();
        std::fputs(errorParagraph.c_str(), out_);
    }
    std::fflush(out_);
}

void ConsoleExecutor::print(const VLUtil::String& text) {
    startParagraph();
    std::fputs(text.c_str(), out_);
    // The empty test must come first, since there is no last character to look at; "" prints a
    // blank line, while "done" and "done\n" print the same.
    if (text.isEmpty() || text[text.length() - 1] != '\n')
        std::fputc('\n', out_);
    atLineStart_ = true;
    std::fflush(out_);
}

} // namespace Brenn
