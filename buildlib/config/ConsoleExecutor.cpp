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

void ConsoleExecutor::print(const VLUtil::String& text) {
    startParagraph();
    std::fputs(text.c_str(), out_);
    if (text.isEmpty() || text[text.length() - 1] != '\n')
        std::fputc('\n', out_);
    atLineStart_ = true;
    std::fflush(out_);
}

} // namespace Brenn
