// A sound resource (MIME type, 0 byte, encoded sound) in a resource file, through the real loader,
// the decoder choice, the trial decode in a child process and the mixer's decode, with SDL's
// dummy drivers. Every input must end in a sound that plays or one of the sound panics (80002 and
// the like, RuntimeFuzz.h: they jump back), never in a crash of this process. The device is
// paused: the mixer runs here, on this thread, as the audio thread would run it.
#include "RuntimeFuzz.h"

#include "base/ResourceWriter.h"
#include "base/Stream.h"
#include "sdl/Audio.h"

#include <SDL.h>

#include <string>

namespace {

// At most this many mixer blocks of one sound (4096 frames each, about 6 s in all).
const int kMixBlocks = 64;

int32_t sAccumulators[Base::kMixValues];
Uint8 sOutput[Base::kMixValues * 2];

void mixToTheEnd() {
    for (int block = 0; block < kMixBlocks; ++block) {
        const Base::SoundChannel& channel = Base::gChannels[0];
        if (!channel.active || channel.stopped)
            return;
        Base::mixChannels(
            Base::gChannels, Base::kSoundChannels, sAccumulators, sOutput, sizeof sOutput);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Fuzz::enterOwnFolder(argc, argv, "sound-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Base::Syscall* syscall = Fuzz::runtime();
    SDL_PauseAudio(1);
    Base::ResourceWriter writer;
    if (!writer.binary(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    const std::string file = writer.finish();
    Fuzz::writeResources(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    Base::FileStream* stream = new Base::FileStream("resources");
    Fuzz::panicsJumpBack(true);
    if (setjmp(Fuzz::gPanicked) == 0 && syscall->loadResources(*stream)) {
        Base::playSoundResource(1);
        mixToTheEnd();
    }
    Fuzz::panicsJumpBack(false);
    delete stream;
    Base::stopChannel();
    return 0;
}
