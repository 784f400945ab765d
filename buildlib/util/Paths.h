// Path and environment helpers over VLUtil::String, built on the platform layer's lexical
// path functions: both "/" and "\" separate pieces, and "/" joins them. Most print a trace line
// to standard output as they work. None reports an error.
//
// The current directory and the environment are process-wide: call these on one thread.
#pragma once

#include "util/String.h"

namespace VLUtil {

// The variable's value, or "" when it is not set.
String getEnv(const String& name);

String getCurrentDirectory();

// Every "/" turned into "\".
String toBackslashes(const String& path);
// Every "\" turned into "/": a path stored on Windows (".\inc\sub") as a location here.
String toSlashes(const String& path);

// The absolute folder holding `path`, with a trailing separator; a path that already ends with
// a separator is returned whole (made absolute).
String getAbsoluteDirectory(const String& path);

// The part of the absolute path after its last separator; "" for "" or a path ending in one.
String getFileName(const String& path);

// The text after the last "/" or "\" (all of it when there is none; "" when the path ends with
// one), taken from the text alone: nothing is made absolute or folded.
String lastPathPiece(const String& path);

// `file` as seen from the folder `base`: "./rest" in or below it, "../" steps elsewhere.
String makeRelativePath(const String& base, const String& file);

} // namespace VLUtil
