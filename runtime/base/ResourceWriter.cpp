/*
 * Builds a resource file in memory, along with PNG and WAV data to put in it. The entry methods
 * assemble a payload and pass it to raw or rawSized, which append type, size and payload to mBody
 * and count the entry in mEntries. finish puts the header in front of the collected body and can
 * be called repeatedly, since it changes nothing. makePng and makeWav are independent of the
 * writer and return complete files as byte strings.
 */
#include "base/ResourceWriter.h"

namespace Base {

// Seven bits per byte, lowest group first, with the high bit set on the last byte only. 300
// becomes 2C 82, and 0 becomes the single byte 80. A negative value is written as its unsigned
// 32-bit pattern and takes five bytes.
void ResourceWriter::putUnsigned(std::string& out, int value) {
    unsigned v = static_cast<unsigned>(value);
    while (v >= 0x80) {
        out += static_cast<char>(v & 0x7F);
        v >>= 7;
    }
    out += static_cast<char>(v | 0x80);
}

void ResourceWriter::putSigned(std::string& out, int value) {
    // Negated as long long because the smallest int has no positive counterpart in int.
    unsigned magnitude = value < 0 ? static_cast<unsigned>(-static_cast<long long>(value))
                                   : static_cast<unsigned>(value);
    // The first byte holds the sign in bit 0 and six bits of magnitude above it; the rest follows
    // in groups of seven. -5 becomes 8B. -100 leaves 36 in the first byte and 1 for the next,
    // giving 49 81.
    unsigned first = ((magnitude & 0x3F) << 1) | (value < 0 ? 1u : 0u);
    magnitude >>= 6;
    if (magnitude == 0) {
        out += static_cast<char>(first | 0x80);
        return;
    }
    out += static_cast<char>(first);
    while (magnitude >= 0x80) {
        out += static_cast<char>(magnitude & 0x7F);
        magnitude >>= 7;
    }
    out += static_cast<char>(magnitude | 0x80);
}

void ResourceWriter::putUInt16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// size is what the entry declares and need not match the payload's length: placeholder declares a
// size with no bytes behind it. On false nothing has been appended or counted.
bool ResourceWriter::rawSized(int type, int size, const std::string& payload) {
    // A larger size would take a fifth byte, which the loader reads as a broken number.
    if (size < 0 || size > kMaxEntrySize)
        return false;
    mBody += static_cast<char>(type);
    putUnsigned(mBody, size);
    mBody += payload;
    ++mEntries;
    return true;
}

bool ResourceWriter::raw(int type, const std::string& payload) {
    // Compared as size_t before the cast, so a length too large for int cannot wrap into a valid
    // size.
    if (payload.size() > static_cast<size_t>(kMaxEntrySize))
        return false;
    return rawSized(type, static_cast<int>(payload.size()), payload);
}

void ResourceWriter::placeholder(int size) { rawSized(1, size, ""); }

bool ResourceWriter::image(const std::string& png) { return raw(2, png); }

void ResourceWriter::sprite(uint16_t source, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    std::string payload;
    // The zeros are spelled as uint16_t because the braced list needs a single element type. The
    // payload is seven values, 14 bytes.
    for (uint16_t value : {source, x, y, w, h, uint16_t(0), uint16_t(0)})
        putUInt16(payload, value);
    raw(3, payload);
}

bool ResourceWriter::binary(const std::string& bytes) { return raw(4, bytes); }

bool ResourceWriter::sound(const std::string& mime, const std::string& encoded) {
    // Stored under the same type as binary, with a zero byte between MIME type and data. A "\0"
    // literal would append nothing, hence the counted string.
    return raw(4, mime + std::string(1, '\0') + encoded);
}

bool ResourceWriter::ubin(const std::string& bytes) { return raw(5, bytes); }

bool ResourceWriter::tileSet(uint16_t tileWidth, uint16_t tileHeight, const std::string& png) {
    std::string payload;
    putUInt16(payload, tileWidth);
    putUInt16(payload, tileHeight);
    return raw(7, payload + png);
}

// The entries are written as passed, so the caller has to make their number equal width times
// height. A 3 by 2 map gives 4 + 12 = 16 bytes, and an entry of -1 is stored as FF FF.
bool ResourceWriter::tileMap(uint16_t width, uint16_t height, const std::vector<int16_t>& entries) {
    std::string payload;
    putUInt16(payload, width);
    putUInt16(payload, height);
    for (int16_t entry : entries)
        putUInt16(payload, static_cast<uint16_t>(entry));
    return raw(8, payload);
}

// The terminator counts towards the size: "Hi" is an entry of 3 bytes.
bool ResourceWriter::label(const std::string& text) { return raw(9, text + std::string(1, '\0')); }

void ResourceWriter::numbers(const int (&unsignedValues)[3], const int (&signedValues)[6]) {
    std::string payload;
    for (int value : unsignedValues)
        putUnsigned(payload, value);
    for (int value : signedValues)
        putSigned(payload, value);
    raw(99, payload);
}

std::string ResourceWriter::finish(int count, int second) const {
    std::string out = "VLRS";
    // A negative count means the number of entries really added; any other is written as given,
    // even if it disagrees with the body.
    putUnsigned(out, count < 0 ? mEntries : count);
    putUnsigned(out, second);
    out += mBody;
    out += '\0';
    return out;
}

// ---- PNG and WAV

namespace {

void putBig32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void putLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// The length covers the data alone, while the checksum covers type and data together.
void chunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    putBig32(out, crc32(typed));
}

} // namespace

// Pixels are 0xRRGGBBAA, row by row from the top, because putBig32 writes the high byte first. The
// vector must hold at least width times height of them.
std::string makePng(int width, int height, const std::vector<uint32_t>& pixels) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // filter: none
        for (int x = 0; x < width; ++x)
            putBig32(raw, pixels[static_cast<size_t>(y) * width + x]);
    }
    // zlib stream of stored blocks
    std::string z = "\x78\x01";
    size_t offset = 0;
    do {
        // A stored block has a 16-bit length, so longer data is split. A 200 by 100 image has 100
        // * 801 = 80100 raw bytes: a block of 65535, then a last one of 14565. The do loop writes
        // a final block even for empty data.
        size_t n = raw.size() - offset < 65535 ? raw.size() - offset : 65535;
        bool last = offset + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        putLittle(z, static_cast<uint32_t>(n), 2);
        putLittle(z, static_cast<uint32_t>(~n & 0xFFFF), 2);
        z.append(raw, offset, n);
        offset += n;
    } while (offset < raw.size());
    // Adler-32 over the raw rows, not over the blocks, as zlib requires. The sum a starts at 1,
    // and b goes into the high half.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    // The explicit length keeps the zero bytes, which would otherwise end the literal.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

// Samples are interleaved by channel, and their number counts all channels together.
std::string makeWav(int rate, int channels, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string wav = "RIFF";
    // The size of what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // chunk's head, then the samples.
    putLittle(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLittle(wav, 16, 4);
    putLittle(wav, 1, 2); // PCM
    putLittle(wav, static_cast<uint32_t>(channels), 2);
    putLittle(wav, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
    putLittle(wav, static_cast<uint32_t>(rate * channels * 2), 4);
    putLittle(wav, static_cast<uint32_t>(channels * 2), 2);
    putLittle(wav, 16, 2);
    wav += "data";
    putLittle(wav, dataBytes, 4);
    for (int16_t sample : samples)
        putLittle(wav, static_cast<uint16_t>(sample), 2);
    return wav;
}

} // namespace Base
