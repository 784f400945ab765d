/*
 * Brings the platform up and turns a resource file into objects held in mRes. The Syscall
 * constructor runs platformInit, whose display must exist before images are converted to its
 * format. loadResources then walks the file entry by entry, copying most payloads into a temporary
 * MemStream, handing that to a builder such as loadImage or makeTileMap, and storing the result
 * under the entry's index. Builders copy what they need, so the temporary block can be deleted
 * straight after. Sprites are cut from images already stored, which makes entry order matter.
 */
#include "base/Log.h"
#include "base/Syscall.h"
#include "sdl/Audio.h"
#include "sdl/Display.h"
#include "sdl/Events.h"
#include "sdl/Net.h"
#include "sdl/ResourceBuilders.h"
#include "sdl/Runtime.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <cstring>

#define VL_SOURCE "SyscallImpl"

namespace Base {

// Set by the constructor, and cleared by the destructor only if it still points to the object
// being destroyed.
Syscall* gSyscall = nullptr;

// The handle table is cleared before the object is published through gSyscall, so code reached
// from platformInit finds empty slots. A failed start does not throw: it shows only as
// mInitialised staying false.
Syscall::Syscall() : mInitialised(false) {
    installPlatformHooks();
    for (HandleSlot& slot : mHandles) {
        slot.record = nullptr;
        slot.word = 0;
        slot.inUse = false;
    }
    gSyscall = this;
    gScreenWidth = 176;
    gScreenHeight = 208;
    mInitialised = platformInit();
}

// Frees the record and buffer of slots still in use. A slot's record may be null, in which case
// there is nothing to free.
Syscall::~Syscall() {
    for (HandleSlot& slot : mHandles) {
        if (!slot.inUse)
            continue;
        slot.inUse = false;
        if (slot.record) {
            delete[] slot.record->buffer;
            delete slot.record;
            slot.record = nullptr;
        }
    }
    if (gSyscall == this)
        gSyscall = nullptr;
}

// Stops at the first failing step and undoes nothing itself. Each atexit call follows the success
// of its own library's start, so after a partial start only libraries that came up are shut down.
// Handlers run in reverse order: TTF_Quit, FE_Quit, then SDL_Quit, on which the others rest.
bool Syscall::platformInit() {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        VL_FAIL();
        return false;
    }
    std::atexit(SDL_Quit);
    int result = FE_Init();
    if (result != 0) {
        logWrite("%s\n", FE_GetError());
        VL_FAIL_VALUE(result);
        return false;
    }
    std::atexit(FE_Quit);
    gTimerMutex = SDL_CreateMutex();
    if (!gTimerMutex) {
        VL_FAIL();
        return false;
    }
    result = TTF_Init();
    if (result != 0) {
        VL_FAIL_VALUE(result);
        return false;
    }
    std::atexit(TTF_Quit);
    // The outcome of these two calls is not looked at here; only the display and the font can
    // still make the start fail.
    audioStart();
    networkStart();
    if (!openDisplay())
        return false;
    if (!openFont())
        return false;
    return true;
}

// ---- the loader

namespace {

// The number is passed on as the reported line in place of __LINE__, so it stays the same when
// code here moves. The macro returns from the enclosing function, so anything allocated must be
// released before it.
#define LOAD_FAIL(line)                                                                            \
    do {                                                                                           \
        reportFailure("Syscall", line);                                                            \
        return false;                                                                              \
    } while (0)

// A local block of `size` bytes filled from the file. A size beyond what the file still holds
// fails like the copy itself would, without allocating first.
MemStream* readBlock(Stream& file, int size, int line) {
    // The caller owns the returned block. Null means the failure is already reported, so callers
    // just return false.
    int total, position;
    if (size < 0 || !file.length(total) || !file.tell(position) || size > total - position) {
        reportFailure("Syscall", line);
        return nullptr;
    }
    MemStream* block = new MemStream(size);
    if (!block->isOpen() || !copyInto(file, *block)) {
        delete block;
        reportFailure("Syscall", line);
        return nullptr;
    }
    return block;
}

} // namespace

// A file that is not open, or has nothing left to read, counts as success with an empty table.
// After a failure midway, entries added so far stay in mRes.
bool Syscall::loadResources(Stream& file) {
    if (!file.isOpen()) {
        mRes.init(0);
        return true;
    }
    int total, position;
    if (!file.length(total))
        LOAD_FAIL(42);
    if (!file.tell(position))
        LOAD_FAIL(43);
    if (total == position) {
        mRes.init(0);
        return true;
    }
    static const char kMagic[4] = {'V', 'L', 'R', 'S'};
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (!file.read(&b, 1) || b != static_cast<uint8_t>(kMagic[i]))
            LOAD_FAIL(53 + i);
    }
    int nR, unused;
    if (!readUnsignedVarint(file, nR))
        LOAD_FAIL(58);
    if (!readUnsignedVarint(file, unused))
        LOAD_FAIL(59);
    // Every entry takes two bytes at least: a count beyond that cannot be met, and making room
    // for it first could exhaust memory on a file of a few bytes.
    if (nR > total - position) {
        logWrite("nR %i, file size %i\n", nR, total - position);
        reportFatal("Syscall", 58, 40007);
    }
    mRes.init(static_cast<unsigned>(nR));

    // Indexes start at 1, and the type 0 byte that ends the list must turn up exactly one past the
    // last entry: with nR 3, entries are 1 to 3 and the end is met at rI 4.
    for (int rI = 1;; ++rI) {
        uint8_t type;
        if (!file.read(&type, 1))
            LOAD_FAIL(64);
        if (type == 0) {
            if (rI == nR + 1) {
                logWrite("ResLoad complete\n");
                return true;
            }
            logWrite("rI %i, nR %i\n", rI, nR);
            reportFatal("Syscall", 159, 40007);
        }
        int size;
        if (!readUnsignedVarint(file, size))
            LOAD_FAIL(70);
        logWrite("Type %i, size %i\n", type, size);
        const unsigned index = static_cast<unsigned>(rI);
        switch (type) {
        case 1:
            mRes.add(index, RT_PLACEHOLDER, nullptr);
            break;
        case 2: {
            MemStream* block = readBlock(file, size, 97);
            if (!block)
                return false;
            SDL_Surface* image = loadImage(*block);
            delete block;
            mRes.add(index, RT_IMAGE, image);
            break;
        }
        case 3: {
            uint16_t source, x, y, w, h;
            int16_t unused1, unused2;
            if (!readUInt16(file, source))
                LOAD_FAIL(103);
            if (!readUInt16(file, x))
                LOAD_FAIL(104);
            if (!readUInt16(file, y))
                LOAD_FAIL(105);
            if (!readUInt16(file, w))
                LOAD_FAIL(106);
            if (!readUInt16(file, h))
                LOAD_FAIL(107);
            if (!readInt16(file, unused1))
                LOAD_FAIL(108);
            if (!readInt16(file, unused2))
                LOAD_FAIL(109);
            // The source index must name an image stored earlier in the file, since entries are
            // built in file order.
            SDL_Surface* image = static_cast<SDL_Surface*>(mRes.get(source, RT_IMAGE));
            mRes.add(index, RT_IMAGE, makeSprite(image, x, y, w, h));
            break;
        }
        case 4: {
            MemStream* block = readBlock(file, size, 77);
            if (!block)
                return false;
            mRes.add(index, RT_BINARY, block);
            break;
        }
        case 5: {
            int start;
            if (!file.tell(start))
                LOAD_FAIL(85);
            // Nothing is copied: the window refers to a byte range of the file named "resources",
            // so start is right only if that is the file being read here. The seek below then
            // steps over the payload to reach the next entry.
            LimitedFileStream* window = new LimitedFileStream("resources", start, size);
            mRes.add(index, RT_BINARY, window);
            if (!file.seek(Seek::Current, size))
                LOAD_FAIL(88);
            break;
        }
        case 7: {
            uint16_t tileWidth, tileHeight;
            if (!readUInt16(file, tileWidth))
                LOAD_FAIL(115);
            if (!readUInt16(file, tileHeight))
                LOAD_FAIL(116);
            // The entry's size includes the two 16-bit tile sizes just read, hence the 4 taken off
            // for the image data.
            if (size < 4) {
                logWrite("Tile set entry shorter than its sizes\n");
                LOAD_FAIL(118);
            }
            MemStream* block = readBlock(file, size - 4, 118);
            if (!block)
                return false;
            TileSet* tileSet = loadTileSet(*block, tileWidth, tileHeight);
            delete block;
            mRes.add(index, RT_TILESET, tileSet);
            break;
        }
        case 8: {
            uint16_t width, height;
            if (!readUInt16(file, width))
                LOAD_FAIL(124);
            if (!readUInt16(file, height))
                LOAD_FAIL(125);
            // Each map entry takes 2 bytes after the 4 bytes of sizes: a 10 x 20 map needs 400, so
            // size must be at least 404. The product is formed in 64 bits because 65535 x 65535 x
            // 2 overflows an int. makeTileMap relies on this check when it copies.
            if (size < 4 || static_cast<long long>(size - 4) < 2LL * width * height) {
                logWrite("Tile map entry shorter than its %i x %i entries\n", width, height);
                LOAD_FAIL(127);
            }
            MemStream* block = readBlock(file, size - 4, 127);
            if (!block)
                return false;
            TileMap* tileMap = makeTileMap(*block, width, height);
            delete block;
            mRes.add(index, RT_TILEMAP, tileMap);
            break;
        }
        case 9: {
            MemStream* block = readBlock(file, size, 134);
            if (!block)
                return false;
            // makeLabel measures the text with strlen, which would run past the block if no 0 byte
            // were in it. An entry of size 0 fails here too.
            if (!std::memchr(block->constData(), 0, static_cast<size_t>(size))) {
                delete block;
                logWrite("Label entry without its 0 byte\n");
                LOAD_FAIL(134);
            }
            Label* label = makeLabel(*block, rI);
            delete block;
            mRes.add(index, RT_LABEL, label);
            break;
        }
        case 99: {
            // Nine numbers are read and logged, and nothing is stored under this index. The index
            // is still used up, so later entries keep their numbering.
            for (int i = 0; i < 3; ++i) {
                int value;
                if (!readUnsignedVarint(file, value))
                    LOAD_FAIL(142 + i);
                logWrite("u %i\n", value);
            }
            for (int i = 0; i < 6; ++i) {
                int value;
                if (!readSignedVarint(file, value))
                    LOAD_FAIL(145 + i);
                logWrite("s %i\n", value);
            }
            break;
        }
        default:
            // An unknown type is skipped by its size, leaving its index without an object and the
            // rest of the file readable.
            if (!file.seek(Seek::Current, size))
                LOAD_FAIL(153);
            break;
        }
    }
}

// ---- object builders

namespace {

// Decodes the PNG in the block and converts it to the display format; a failure is the
// assertion "surf" with `code`. `logError` adds SDL's error text first.
// Deflate packs at most 1032 bytes into one, and a pixel takes one bit at the least: a header
// claiming more pixels than that could come from n bytes is a broken file, refused before the
// decoder allocates (and clears) a surface of that size.
bool plausiblePngSize(const uint8_t* png, int n) {
    // Width and height are the big-endian words at bytes 16 and 20, so 24 bytes must be present
    // before they are read.
    if (n < 24 || std::memcmp(png + 12, "IHDR", 4) != 0)
        return true; // the decoder tells what is wrong
    auto be32 = [&](int at) {
        return (uint64_t(png[at]) << 24) | (uint64_t(png[at + 1]) << 16) |
               (uint64_t(png[at + 2]) << 8) | uint64_t(png[at + 3]);
    };
    // For a 1000-byte file the limit is 8 x 1032 x 1000 + 65536 = 8321536 pixels; the added
    // constant gives small files some slack. Two 32-bit factors cannot overflow the 64-bit
    // product.
    return be32(16) * be32(20) <= 8ull * 1032 * uint64_t(n) + 65536;
}

// The source reads straight from the stream's memory, so the stream must outlive the decode; the
// returned surface no longer depends on it. A refused header sets SDL's error text itself, so
// logError reports it in the same way as a decoder error.
SDL_Surface* decodePng(MemStream& stream, int code, bool logError) {
    int n;
    if (!stream.length(n)) {
        VL_FAIL();
        return nullptr;
    }
    const uint8_t* png = static_cast<const uint8_t*>(stream.mutableData());
    SDL_RWops* source = nullptr;
    if (plausiblePngSize(png, n))
        source = SDL_RWFromConstMem(png, n);
    else
        SDL_SetError("PNG header claims more pixels than its data can hold");
    SDL_Surface* surf = source ? IMG_LoadPNG_RW(source) : nullptr;
    if (!surf && logError)
        logWrite("%s", SDL_GetError());
    // IMG_LoadPNG_RW leaves the source open, so it is released here whether or not decoding
    // worked.
    if (source)
        SDL_FreeRW(source);
    VL_ASSERT(surf, code);
    // The conversion makes a new surface, so the decoded one is freed even when the conversion
    // fails.
    SDL_Surface* converted = SDL_DisplayFormatAlpha(surf);
    SDL_FreeSurface(surf);
    surf = converted;
    VL_ASSERT(surf, code);
    return surf;
}

} // namespace

SDL_Surface* loadImage(MemStream& stream) { return decodePng(stream, 80004, false); }

SDL_Surface* makeSprite(SDL_Surface* image, int x, int y, int w, int h) {
    // The part of the rectangle that lies on the image: nothing else can be copied, and the
    // sprite's size cannot go beyond its source.
    if (x + w > image->w)
        w = image->w - x;
    if (y + h > image->h)
        h = image->h - y;
    // On an image 100 wide, x 90 with w 20 is cut to 10. With x 100 or more, w ends at 0 or below
    // and the assertion fires, as it does for a rectangle that is empty to begin with.
    VL_ASSERT_TEXT(w > 0 && h > 0, "surf", 80005);
    SDL_PixelFormat* fmt = image->format;
    // The sprite takes the source's depth and masks, so the blit needs no change of pixel format;
    // the display format is applied afterwards.
    SDL_Surface* surf = SDL_CreateRGBSurface(
        0, w, h, fmt->BitsPerPixel, fmt->Rmask, fmt->Gmask, fmt->Bmask, fmt->Amask);
    VL_ASSERT(surf, 80005);
    SDL_SetAlpha(surf, 0, 0);
    SDL_Rect from;
    from.x = static_cast<Sint16>(x);
    from.y = static_cast<Sint16>(y);
    from.w = static_cast<Uint16>(w);
    from.h = static_cast<Uint16>(h);
    SDL_Rect to = {0, 0, 0, 0};
    SDL_BlitSurface(image, &from, surf, &to);
    SDL_Surface* converted = SDL_DisplayFormatAlpha(surf);
    SDL_FreeSurface(surf);
    surf = converted;
    VL_ASSERT(surf, 80005);
    return surf;
}

TileSet* loadTileSet(MemStream& stream, int tileWidth, int tileHeight) {
    SDL_Surface* surf = decodePng(stream, 80006, true);
    // No TileSet is built around a missing surface, so a non-null result has an image.
    if (!surf)
        return nullptr;
    return new TileSet{surf, tileWidth, tileHeight};
}

// The stream must hold at least width x height x 2 bytes; that is not checked here. A map with a
// zero side still gets a one-element array, so entries is never null, while count stays 0.
TileMap* makeTileMap(MemStream& stream, int width, int height) {
    const int count = width * height;
    int16_t* entries = new int16_t[count > 0 ? count : 1];
    std::memcpy(entries, stream.mutableData(), static_cast<size_t>(count) * 2);
    return new TileMap{entries, width, height, count};
}

// The text ends at the first 0 byte and anything after it in the stream is dropped: the bytes
// "Hi", 0, "xx" give a 3-byte copy including the terminator.
Label* makeLabel(MemStream& stream, int index) {
    const char* text = static_cast<const char*>(stream.mutableData());
    size_t length = std::strlen(text) + 1;
    char* copy = new char[length];
    std::memcpy(copy, text, length);
    return new Label{copy, index};
}

} // namespace Base
