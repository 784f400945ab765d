// Writes resource files in the format runtimehost loads: the magic "VLRS", the entry count and
// a second header number as variable-length integers, the entries (type byte, size, payload)
// and the 0 terminator. Used by the tests, the fuzz corpus and the kit's packing tool. Pure
// byte work on std::string; no SDL. Not thread safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Base {

class ResourceWriter {
public:
    // The largest entry the format can describe: sizes are variable-length numbers of at most
    // 28 bits. An entry method given more writes nothing and returns false.
    static const int kMaxEntrySize = (1 << 28) - 1;

    // Appends the format's unsigned / signed variable-length numbers (bit 7 set on the last
    // byte). REQUIRES: 0 <= value < 2^28, |value| < 2^27.
    static void putUnsigned(std::string& out, int value);
    static void putSigned(std::string& out, int value);
    static void putUInt16(std::string& out, uint16_t value);

    // Type 1; a size other than 0 makes the loader read the size's bytes as further entries.
    void placeholder(int size = 0);
    bool image(const std::string& png);                                           // type 2
    void sprite(uint16_t source, uint16_t x, uint16_t y, uint16_t w, uint16_t h); // type 3
    bool binary(const std::string& bytes);                                        // type 4
    // Type 4 holding a sound: the MIME type, a 0 byte, the encoded sound.
    bool sound(const std::string& mime, const std::string& encoded);
    bool ubin(const std::string& bytes);                                                // type 5
    bool tileSet(uint16_t tileWidth, uint16_t tileHeight, const std::string& png);      // type 7
    bool tileMap(uint16_t width, uint16_t height, const std::vector<int16_t>& entries); // type 8
    bool label(const std::string& text); // type 9, 0 byte added
    void numbers(const int (&unsignedValues)[3], const int (&signedValues)[6]); // type 99
    // Any type with `payload` as it stands and its length as size.
    bool raw(int type, const std::string& payload);
    // An entry with a size field that differs from the payload (for broken files); false, and
    // nothing written, for a size outside 0 to kMaxEntrySize.
    bool rawSized(int type, int size, const std::string& payload);

    int entries() const { return mEntries; }
    // The whole file; `count` overrides the entry count written in the header.
    std::string finish(int count = -1, int second = 0) const;

private:
    std::string mBody;
    int mEntries = 0;
};

// A canonical PNG (8-bit RGBA, stored deflate blocks) of width x height pixels, each given as
// 0xRRGGBBAA, row by row.
std::string makePng(int width, int height, const std::vector<uint32_t>& pixels);

// A PCM WAV file of 16-bit samples (interleaved when channels is 2).
std::string makeWav(int rate, int channels, const std::vector<int16_t>& samples);

} // namespace Base
