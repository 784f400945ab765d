#include "config/CommandExecutor.h"

#include "platform/Process.h"
#include "util/Vector.h"

#include <cstdio>
#include <cstring>

namespace Brenn {

namespace {

VLUtil::Vector<VLUtil::String>& secrets() {
    static VLUtil::Vector<VLUtil::String> registered;
    return registered;
}

} // namespace

void addSecret(const VLUtil::String& secret) {
    if (secret.isEmpty())
        return;
    for (const VLUtil::String& known : secrets()) {
        if (known == secret)
            return;
    }
    secrets().add(secret);
}

VLUtil::String shownCommandLine(const VLUtil::String& commandLine) {
    VLUtil::String shown = commandLine;
    for (const VLUtil::String& secret : secrets()) {
        VLUtil::String masked;
        int32_t start = 0;
        int32_t found = shown.find(secret, start);
        if (found < 0)
            continue;
        while (found >= 0) {
            masked += shown.substr(start, found - start);
            masked += "********";
            start = found + secret.length();
            found = shown.find(secret, start);
        }
        masked += shown.substr(start);
        shown = masked;
    }
    return shown;
}

bool startDetached(const VLUtil::String& commandLine) {
    int error = Platform::startDetachedProcess(commandLine.c_str());
    if (error == 0) {
        std::printf("CreateProcess returned !0\n");
        return true;
    }
    std::printf("CreateProcess returned 0 !\n");
    return false;
}

namespace {

int32_t finish(const Platform::ProcessResult& result, VLUtil::String* errorParagraph) {
    if (result.failedStep != Platform::kStepNone && errorParagraph != nullptr) {
        char line[64];
        std::snprintf(line,
                      sizeof line,
                      "Error %i on line %i\n",
                      result.code,
                      static_cast<int>(result.failedStep));
        *errorParagraph = line;
    }
    return result.code;
}

} // namespace

int32_t runTool(const VLUtil::String& commandLine,
                bool showOutput,
                OutputFunction output,
                void* context,
                VLUtil::String* errorParagraph) {
    Platform::ProcessResult result = Platform::runProcess(
        commandLine.c_str(), showOutput, [output, context](const char* bytes, size_t count) {
            output(context, bytes, static_cast<int32_t>(count));
        });
    return finish(result, errorParagraph);
}

int32_t runToolTo(const VLUtil::String& commandLine,
                  bool showOutput,
                  int fd,
                  bool* endsLine,
                  VLUtil::String* errorParagraph) {
    Platform::ProcessResult result = Platform::runProcessTo(
        commandLine.c_str(), showOutput, fd, [endsLine](const char* bytes, size_t) {
            *endsLine = bytes[0] == '\n';
        });
    return finish(result, errorParagraph);
}

void showReport(CommandExecutor* executor, const VLUtil::String& text) {
    if (executor != nullptr)
        executor->print(text);
    else
        std::fputs(text.c_str(), stdout);
}

} // namespace Brenn
