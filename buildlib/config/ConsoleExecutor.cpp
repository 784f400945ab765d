#include "config/ConsoleExecutor.h"

namespace Brenn {

void ConsoleExecutor::startParagraph() {
    if (!atLineStart_)
        std::fputc('\n', out_);
    atLineStart_ = true;
}

int32_t ConsoleExecutor::execute(const VLUtil::String& commandLine, bool showOutput) {
    if (showOutput) {
        startParagraph();
        std::fprintf(out_, "Running: %s\n", shownCommandLine(commandLine).c_str());
    }
    std::fflush(out_);
    VLUtil::String error;
    int32_t result = runToolTo(commandLine, showOutput, fileno(out_), &atLineStart_, &error);
    if (!error.isEmpty()) {
        startParagraph();
        std::fputs(error.c_str(), out_);
    }
    std::fflush(out_);
    return result;
}

void ConsoleExecutor::showBlock(const VLUtil::String& shownLine,
                                const VLUtil::String& output,
                                const VLUtil::String& errorParagraph) {
    startParagraph();
    std::fprintf(out_, "Running: %s\n", shownLine.c_str());
    std::fwrite(output.c_str(), 1, static_cast<size_t>(output.length()), out_);
    if (!output.isEmpty())
        atLineStart_ = output[output.length() - 1] == '\n';
    if (!errorParagraph.isEmpty()) {
        startParagraph();
        std::fputs(errorParagraph.c_str(), out_);
    }
    std::fflush(out_);
}

void ConsoleExecutor::print(const VLUtil::String& text) {
    startParagraph();
    std::fputs(text.c_str(), out_);
    if (text.isEmpty() || text[text.length() - 1] != '\n')
        std::fputc('\n', out_);
    atLineStart_ = true;
    std::fflush(out_);
}

} // namespace Brenn
