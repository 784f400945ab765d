// The resource loader and the stream readers on arbitrary bytes, with SDL's dummy drivers so
// that images decode for real. Every input must end in success, a failure result or one of the
// loader's panics, never in a crash or a read past a buffer (RuntimeFuzz.h: panics jump back).
#include "RuntimeFuzz.h"

#include "base/Stream.h"
#include "sdl/StreamAdapter.h"

#include <SDL.h>

namespace {

void readers(const uint8_t* data, size_t size) {
    Base::MemStreamC stream(data, static_cast<int>(size));
    int value;
    uint16_t u16;
    while (Base::readUnsignedVarint(stream, value) && Base::readSignedVarint(stream, value) &&
           Base::readUInt16(stream, u16)) {
    }
    if (size < 3 || !stream.seek(Base::Seek::Start, static_cast<int>(data[0] % size)))
        return;
    Base::Stream* sub = stream.createSubStream(data[1] % 2 ? -1 : data[1]);
    if (!sub)
        return;
    SDL_RWops* rw = Base::streamToRWops(sub, true);
    if (!rw) {
        delete sub;
        return;
    }
    char buffer[64];
    SDL_RWread(rw, buffer, 1 + data[2] % 8, 8);
    SDL_RWseek(rw, -static_cast<int>(data[2] % 16), RW_SEEK_END);
    SDL_RWread(rw, buffer, 1, sizeof buffer);
    SDL_RWclose(rw);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Fuzz::enterOwnFolder(argc, argv, "resources-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Base::Syscall* syscall = Fuzz::runtime();
    readers(data, size);
    Fuzz::writeResources(data, size);
    Base::FileStream* stream = new Base::FileStream("resources");
    Fuzz::panicsJumpBack(true);
    if (setjmp(Fuzz::gPanicked) == 0)
        syscall->loadResources(*stream);
    Fuzz::panicsJumpBack(false);
    delete stream;
    return 0;
}
