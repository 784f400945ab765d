// vlrespack OUTPUT ENTRY...: writes a resource file, one entry per argument, in order:
//   binary:FILE  sound:MIME:FILE  image:FILE  ubin:FILE  label:TEXT  placeholder
//   tone:MILLISECONDS  (a generated 440 Hz WAV sound resource, 44100 Hz stereo)
// Exit status 0, or 2 with a message for a bad argument, an input that is not a regular file or
// whose read fails, an unwritable output, or an entry larger than the format can describe
// (2^28 - 1 bytes); OUTPUT is then left as it was (a failed write of OUTPUT itself excepted).
#include "base/ResourceWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Base::ResourceWriter;

// The file descriptor's whole content. False with the reason when a read fails, even part-way:
// a short entry would pass for the whole file.
bool readAll(int fd, const std::string& path, std::string& out, std::string& why) {
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        out.append(buffer, static_cast<size_t>(got));
        if (out.size() > static_cast<size_t>(ResourceWriter::kMaxEntrySize)) {
            why = path + " grew past what an entry can hold while it was read";
            return false;
        }
    }
}

// A regular file's bytes. Folders, pipes and devices are refused before anything is read: they
// have no bytes of their own to pack, and opening a pipe nobody writes would wait for ever. The
// type is checked on the opened file, so a path swapped after the check cannot slip through. A
// file that would make an entry of more than the format can describe is refused before it is
// read: `extra` is what the entry adds to the file's bytes.
bool readPayload(const std::string& path, size_t extra, std::string& out, std::string& why) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    bool whole = false;
    if (fstat(fd, &info) != 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = path + " is not a file (a folder, a pipe or a device)";
    } else if (info.st_size + static_cast<long long>(extra) > ResourceWriter::kMaxEntrySize) {
        why = path + " is " + std::to_string(info.st_size) + " bytes: an entry holds at most " +
              std::to_string(ResourceWriter::kMaxEntrySize - static_cast<long long>(extra)) +
              " bytes of it";
    } else {
        whole = readAll(fd, path, out, why);
    }
    close(fd);
    return whole;
}

// A tone's length: decimal digits only, 1 to kLongestTone milliseconds; -1 for anything else.
const int kLongestTone = 60000;
int toneLength(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int milliseconds = std::stoi(text);
    return milliseconds >= 1 && milliseconds <= kLongestTone ? milliseconds : -1;
}

std::string tone(int milliseconds) {
    const int rate = 44100;
    const int frames = static_cast<int>(static_cast<long long>(rate) * milliseconds / 1000);
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        int16_t value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
        samples.push_back(value);
        samples.push_back(value);
    }
    return Base::makeWav(rate, 2, samples);
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "vlrespack: %s\n", why.c_str());
    return 2;
}

int usage(const std::string& why) {
    refuse(why);
    std::fprintf(stderr,
                 "usage: vlrespack OUTPUT ENTRY...\n  ENTRY: binary:FILE sound:MIME:FILE "
                 "image:FILE ubin:FILE label:TEXT placeholder tone:MILLISECONDS\n");
    return 2;
}

// Adds the entry `arg` names; 0, or the exit status after a message.
int addEntry(ResourceWriter& writer, const std::string& arg) {
    size_t colon = arg.find(':');
    std::string kind = arg.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : arg.substr(colon + 1);
    std::string bytes, why;
    bool added = true;
    if (kind == "placeholder") {
        writer.placeholder();
    } else if (kind == "label") {
        added = writer.label(rest);
    } else if (kind == "tone") {
        int ms = toneLength(rest);
        if (ms < 0)
            return usage("bad tone length (1 to " + std::to_string(kLongestTone) +
                         " milliseconds): " + arg);
        added = writer.sound("audio/x-wav", tone(ms));
    } else if (kind == "sound") {
        size_t second = rest.find(':');
        if (second == std::string::npos)
            return usage("sound needs MIME:FILE: " + arg);
        std::string mime = rest.substr(0, second);
        if (!readPayload(rest.substr(second + 1), mime.size() + 1, bytes, why))
            return refuse(why);
        added = writer.sound(mime, bytes);
    } else if (kind == "binary" || kind == "image" || kind == "ubin") {
        if (!readPayload(rest, 0, bytes, why))
            return refuse(why);
        if (kind == "binary")
            added = writer.binary(bytes);
        else if (kind == "image")
            added = writer.image(bytes);
        else
            added = writer.ubin(bytes);
    } else {
        return usage("unknown entry: " + arg);
    }
    if (!added)
        return refuse(arg + ": an entry holds at most " +
                      std::to_string(ResourceWriter::kMaxEntrySize) + " bytes");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage("no output file");
    ResourceWriter writer;
    for (int i = 2; i < argc; ++i) {
        if (int status = addEntry(writer, argv[i]))
            return status;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::string file = writer.finish();
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out)
        return refuse(std::string("cannot write ") + argv[1]);
    return 0;
}
