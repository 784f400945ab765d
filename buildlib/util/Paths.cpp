/*
 * Wraps the platform layer's path functions, which work on std::string and C strings, so that
 * callers can stay with String. Folder and file name are split at the same point of the absolute
 * path, so getAbsoluteDirectory() and getFileName() together give back that whole path for a
 * non-empty input.
 */
#include "util/Paths.h"

#include "platform/Path.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace VLUtil {

namespace {

// The index just past the last separator, 0 when there is none.
int32_t afterLastSeparator(const std::string& path) {
    // For "/w/a.vlp" the last separator is at 2, so the result is 3: the length of the folder with
    // its separator and also the start of the name.
    size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? 0 : static_cast<int32_t>(last + 1);
}

String replaced(const String& path, char from, char to) {
    String result(path);
    for (int32_t i = 0; i < result.length(); ++i) {
        // pointer() gives result a buffer of its own before the write, so the caller's path keeps
        // its text.
        if (result[i] == from)
            *result.pointer(i) = to;
    }
    return result;
}

} // namespace

// getenv() returns null for an unset variable, which String's constructor turns into the empty
// string.
String getEnv(const String& name) { return String(std::getenv(name.c_str())); }

String getCurrentDirectory() { return String(Platform::currentDirectory().c_str()); }

String toBackslashes(const String& path) { return replaced(path, '/', '\\'); }

String toSlashes(const String& path) { return replaced(path, '\\', '/'); }

String getAbsoluteDirectory(const String& path) {
    std::printf("getting absolute path for: %s\n", path.c_str());
    std::string full = Platform::absolutePath(path.c_str());
    String result(full.c_str(), afterLastSeparator(full));
    std::printf("result: %s\n", result.c_str());
    return result;
}

String getFileName(const String& path) {
    if (path.isEmpty())
        return String();
    std::string full = Platform::absolutePath(path.c_str());
    return String(full.c_str() + afterLastSeparator(full));
}

String lastPathPiece(const String& path) {
    int32_t start = 0;
    for (int32_t i = 0; i < path.length(); ++i) {
        if (path[i] == '/' || path[i] == '\\')
            start = i + 1;
    }
    // After a trailing separator start equals length(), which substr() still accepts; one more
    // would end the process.
    return path.substr(start);
}

String makeRelativePath(const String& base, const String& file) {
    std::printf("making relative path:\n");
    std::printf("Base   : %s\n", base.c_str());
    std::printf("Path   : %s\n", file.c_str());
    String result(Platform::relativePath(base.c_str(), file.c_str()).c_str());
    std::printf("Result : %s\n", result.c_str());
    return result;
}

} // namespace VLUtil
