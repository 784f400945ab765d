// Lexical path services: what the system needs of the file system's path handling, worked out
// on the text alone. Nothing here touches the disk except currentDirectory(), and no symbolic
// link is ever resolved, so a path means what its text says.
//
// Both "/" and "\" separate pieces when a path is taken apart, so paths written on Windows
// (".\src\main.c") work; every path these functions build is joined with "/".
//
// Plain functions over std::string; safe to call from any thread except currentDirectory(),
// whose answer changes when any thread changes the process's directory.
#pragma once

#include <string>

namespace Platform {

bool isSeparator(char c);

// The process's current directory, or "" when it cannot be read.
std::string currentDirectory();

// `path` made absolute against `base` (itself absolute), with "." and ".." folded and
// separators turned into "/". A trailing separator on `path` is kept, so "dir/" stays a folder.
std::string absolutePath(const std::string& path, const std::string& base);
std::string absolutePath(const std::string& path);

// The path of `file` as seen from the folder `base`: "./rest" for a file in or below `base`,
// "../" steps for one elsewhere, "." for `base` itself. Both arguments are made absolute first.
std::string relativePath(const std::string& base, const std::string& file);

} // namespace Platform
