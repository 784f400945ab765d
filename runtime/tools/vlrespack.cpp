// vlrespack OUTPUT ENTRY...: writes a resource file, one entry per argument, in order:
//   binary:FILE  sound:MIME:FILE  image:FILE  ubin:FILE  label:TEXT  placeholder
//   tone:MILLISECONDS  (a generated 440 Hz WAV sound resource, 44100 Hz stereo)
// Exit status 0, or 2 with a message for a bad argument, an unreadable or unwritable file, or an
// entry larger than the format can describe (2^28 - 1 bytes); OUTPUT is then left as it was.
#include "base/ResourceWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Base::ResourceWriter;

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

// The size of the regular file `path`, or -1 when it has none (missing, a folder, a pipe).
long long fileSize(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return -1;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<long long>(size);
}

// A file that would make an entry of more than the format can describe is refused before it is
// read: `extra` is what the entry adds to the file's bytes.
bool readPayload(const std::string& path, size_t extra, std::string& out, std::string& why) {
    long long size = fileSize(path);
    if (size >= 0 && size + static_cast<long long>(extra) > ResourceWriter::kMaxEntrySize) {
        why = path + " is " + std::to_string(size) + " bytes: an entry holds at most " +
              std::to_string(ResourceWriter::kMaxEntrySize - static_cast<long long>(extra)) +
              " bytes of it";
        return false;
    }
    if (!readWhole(path, out)) {
        why = "cannot read " + path;
        return false;
    }
    return true;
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
        int ms = std::atoi(rest.c_str());
        if (ms <= 0 || ms > 60000)
            return usage("bad tone length: " + arg);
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
