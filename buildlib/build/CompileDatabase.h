// compile_commands.json: the compile command of every source in the JSON compilation database
// form that editors and language servers read (an array of objects with "directory", "file",
// "arguments" and "output"), written beside the project file by every build, so that an editor
// opened on the project finds its include folders and defines at once.
#pragma once

#include <string>
#include <vector>

namespace Brenn {

inline constexpr char kCompileDatabaseName[] = "compile_commands.json";

struct CompileEntry {
    std::string file;
    std::string output;
    std::vector<std::string> arguments; // the compiler first
};

// The database's text: one entry per source, in list order, each run in `directory`.
std::string compileDatabaseText(const std::string& directory,
                                const std::vector<CompileEntry>& entries);

// `text` as a JSON string, quotes included. Bytes from 0x80 up are passed on as they are.
std::string jsonString(const std::string& text);

} // namespace Brenn
