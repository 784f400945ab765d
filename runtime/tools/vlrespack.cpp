// vlrespack OUTPUT ENTRY...: writes a resource file, one entry per argument, in order:
//   binary:FILE  sound:MIME:FILE  image:FILE  ubin:FILE  label:TEXT  placeholder
//   tone:MILLISECONDS  (a generated 440 Hz WAV sound resource, 44100 Hz stereo)
// Exit status 0, or 2 with a message for a bad argument or an unreadable or unwritable file.
#include "base/ResourceWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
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

int usage(const char* why) {
    std::fprintf(stderr,
                 "vlrespack: %s\nusage: vlrespack OUTPUT ENTRY...\n  ENTRY: binary:FILE "
                 "sound:MIME:FILE image:FILE ubin:FILE label:TEXT placeholder "
                 "tone:MILLISECONDS\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage("no output file");
    Base::ResourceWriter writer;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t colon = arg.find(':');
        std::string kind = arg.substr(0, colon);
        std::string rest = colon == std::string::npos ? "" : arg.substr(colon + 1);
        std::string bytes;
        if (kind == "placeholder") {
            writer.placeholder();
        } else if (kind == "label") {
            writer.label(rest);
        } else if (kind == "tone") {
            int ms = std::atoi(rest.c_str());
            if (ms <= 0 || ms > 60000)
                return usage(("bad tone length: " + arg).c_str());
            writer.sound("audio/x-wav", tone(ms));
        } else if (kind == "sound") {
            size_t second = rest.find(':');
            if (second == std::string::npos)
                return usage(("sound needs MIME:FILE: " + arg).c_str());
            if (!readWhole(rest.substr(second + 1), bytes))
                return usage(("cannot read " + rest.substr(second + 1)).c_str());
            writer.sound(rest.substr(0, second), bytes);
        } else if (kind == "binary" || kind == "image" || kind == "ubin") {
            if (!readWhole(rest, bytes))
                return usage(("cannot read " + rest).c_str());
            if (kind == "binary")
                writer.binary(bytes);
            else if (kind == "image")
                writer.image(bytes);
            else
                writer.ubin(bytes);
        } else {
            return usage(("unknown entry: " + arg).c_str());
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::string file = writer.finish();
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out)
        return usage((std::string("cannot write ") + argv[1]).c_str());
    return 0;
}
