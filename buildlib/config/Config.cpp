#include "config/Config.h"

#include "config/CommandExecutor.h"

#include "platform/File.h"
#include "platform/Process.h"
#include "util/Text.h"
#include "xml/XMLEscape.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Values that are no UTF-8 (a folder named in Latin-1) get the byte form beside the text, as
// in the project file, so that the reader gives back the same bytes.
using Virtanel::XML::appendAttribute;

void appendProperty(std::string& out, const char* name, const VLUtil::String& value) {
    out += "\t<Property";
    appendAttribute(out, "name", name);
    appendAttribute(out, "value", value);
    out += "/>\n";
}

bool startsWith(const VLUtil::String& text, int32_t at, const char* word) {
    int32_t length = static_cast<int32_t>(std::strlen(word));
    return at + length <= text.length() && std::memcmp(text.c_str() + at, word, length) == 0;
}

// `fileName` as the command line's splitting rule gives it back: unchanged when it is a plain
// word, otherwise quoted (or, inside quotes of the template, with its quotes and backslashes
// escaped).
void appendFileName(VLUtil::String& out, const VLUtil::String& fileName, bool inQuotes) {
    if (!inQuotes) {
        out += Platform::quoteArgumentIfNeeded(fileName.c_str()).c_str();
        return;
    }
    for (int32_t i = 0; i < fileName.length(); ++i) {
        if (fileName[i] == '"' || fileName[i] == '\\')
            out += '\\';
        out += fileName[i];
    }
}

} // namespace

VLUtil::String Config::toXml() const {
    std::string out = "<Config version=\"1\">\n";
    for (const FileAssociation& type : fileTypes) {
        out += "<Filetype";
        appendAttribute(out, "extension", type.extension);
        appendAttribute(out, "cmdLine", type.cmdLine);
        out += "/>\n";
    }
    appendProperty(out, "IncludeDirectories", VLUtil::joinStrings(includeDirectories, ";"));
    appendProperty(out, "LibraryDirectories", VLUtil::joinStrings(libraryDirectories, ";"));
    appendProperty(out, "DefaultLibraries", VLUtil::joinStrings(defaultLibraries, ";"));
    appendProperty(out, "PhoneAddress", phoneAddress);
    appendProperty(out, "PhonePort", VLUtil::integerToString(phonePort));
    appendProperty(out, "autoUpdates", autoUpdates ? "true" : "false");
    // Written only when set, so a file without them keeps its bytes; older readers skip
    // properties they do not know.
    if (jobs > 0)
        appendProperty(out, "Jobs", VLUtil::integerToString(jobs));
    if (!compilerLauncher.isEmpty())
        appendProperty(out, "CompilerLauncher", compilerLauncher);
    out += "</Config>";
    return VLUtil::String(out.data(), static_cast<int32_t>(out.size()));
}

bool Config::save(const VLUtil::String& path, Brenn::CommandExecutor* executor) const {
    VLUtil::String text = toXml();
    bool saved =
        Platform::replaceFile(path.c_str(), text.c_str(), static_cast<size_t>(text.length()));
    if (!saved)
        Brenn::showReport(executor, "Could not write the configuration to " + path + "\n");
    return saved;
}

namespace Brenn {

bool parseJobs(const VLUtil::String& text, int32_t* jobs) {
    return VLUtil::readBoundedDecimal(text, 0, kMaxJobs, jobs);
}

int32_t effectiveJobs(int32_t jobs) {
    if (jobs > 0)
        return jobs;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? static_cast<int32_t>(cores < kMaxJobs ? cores : kMaxJobs) : 1;
}

static VLUtil::String notAJobsValue(const VLUtil::String& what, const VLUtil::String& text) {
    return what + " must be a number of jobs from 0 to " + VLUtil::integerToString(kMaxJobs) +
           ", not \"" + text + "\"";
}

bool buildSettings(const Config& config, BuildSettings* settings, VLUtil::String* error) {
    settings->jobs = config.jobs;
    settings->compilerLauncher = config.compilerLauncher;
    if (const char* launcher = std::getenv(kLauncherVariable))
        settings->compilerLauncher = launcher;
    const char* jobs = std::getenv(kJobsVariable);
    if (jobs != nullptr && !parseJobs(jobs, &settings->jobs)) {
        *error = notAJobsValue(kJobsVariable, jobs);
        return false;
    }
    if (jobs == nullptr && !config.unreadJobs.isEmpty()) {
        *error = notAJobsValue("Jobs in the configuration file", config.unreadJobs);
        return false;
    }
    return true;
}

VLUtil::String toUpperCase(const VLUtil::String& text) {
    VLUtil::String result(text);
    for (int32_t i = 0; i < result.length(); ++i) {
        char c = result[i];
        if (c >= 'a' && c <= 'z')
            *result.pointer(i) = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

VLUtil::String fileTypeCommandLine(const Config& config,
                                   const VLUtil::String& fileName,
                                   int32_t line,
                                   bool isProfile) {
    int32_t dot = fileName.findLastOf('.');
    if (dot < 0)
        return VLUtil::String();
    VLUtil::String key =
        isProfile ? VLUtil::String("*PROFILE") : toUpperCase(fileName.substr(dot + 1));
    const FileAssociation* chosen = nullptr;
    for (const FileAssociation& type : config.fileTypes) {
        if (toUpperCase(type.extension) == key) {
            chosen = &type;
            break;
        }
    }
    if (chosen == nullptr)
        return VLUtil::String();

    const VLUtil::String& pattern = chosen->cmdLine;
    VLUtil::String result;
    // Whether the scan is inside a double-quoted part of the template, by the splitting rule of
    // Platform::splitCommandLine: the file name is inserted so that it splits back into itself
    // there, and never into further arguments.
    bool inQuotes = false;
    int32_t i = 0;
    while (i < pattern.length()) {
        char c = pattern[i];
        if ((c == '$' || c == '%') && i + 5 <= pattern.length()) {
            std::printf("var: '%s'\n", pattern.substr(i + 1, 4).c_str());
            if (startsWith(pattern, i + 1, "file")) {
                appendFileName(result, fileName, inQuotes);
                i += 5;
                continue;
            }
            if (startsWith(pattern, i + 1, "line")) {
                result += VLUtil::integerToString(line);
                i += 5;
                continue;
            }
        }
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '\\' && inQuotes && i + 1 < pattern.length() &&
                   (pattern[i + 1] == '"' || pattern[i + 1] == '\\')) {
            result += c;
            c = pattern[++i];
        }
        result += c;
        ++i;
    }
    std::printf("returning command line: %s\n", result.c_str());
    return result;
}

} // namespace Brenn
