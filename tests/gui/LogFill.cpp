// Writes a known text of so many kilobytes to a log through Gui::LogWriter and prints what the
// writer reported and what reached the file: for LogWriter_test, which runs it on a small file
// system of its own that is gone once the program ends.
#include "LogWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s log-path kilobytes\n", argv[0]);
        return 2;
    }
    std::string text;
    const size_t size = std::strtoul(argv[2], nullptr, 10) * 1024;
    for (int line = 0; text.size() < size; ++line)
        text += "line " + std::to_string(line) + " of the build's output\n";
    Gui::LogWriter log;
    if (!log.open(argv[1])) {
        std::printf("failure: %s\n", log.failure().c_str());
        return 1;
    }
    for (size_t at = 0; at < text.size(); at += 4096)
        log.write(text.data() + at, std::min<size_t>(4096, text.size() - at));
    std::string failure = log.failure();
    bool whole = log.close();
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream onDisk;
    onDisk << in.rdbuf();
    const std::string kept = onDisk.str();
    std::printf("failure: %s\nwhole: %s\nprefix: %s\nkept: %zu of %zu\n",
                failure.c_str(),
                whole ? "yes" : "no",
                text.compare(0, kept.size(), kept) == 0 ? "yes" : "no",
                kept.size(),
                text.size());
    return 0;
}
