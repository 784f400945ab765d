#include "sdl/Audio.h"

#include "base/Log.h"
#include "base/Syscall.h"
#include "sdl/Runtime.h"
#include "sdl/StreamAdapter.h"

#include <cstdio>
#include <cstring>

#define VL_SOURCE "audio"

namespace Base {

SoundChannel gChannels[kSoundChannels];
int gVolume = 100;
Sound_AudioInfo gDecodeTarget;

namespace {

int32_t sAccumulators[kMixValues];

// Bytes ready in the channel's decoded buffer; 0 when the sound has finished.
int refill(SoundChannel& channel) {
    bool rewoundEmpty = false;
    for (;;) {
        if (channel.stopped)
            channel.bytesLeft = 0;
        if (channel.bytesLeft > 0)
            return channel.bytesLeft;
        if (channel.stopped)
            return 0;
        if (channel.sample->flags & (SOUND_SAMPLEFLAG_EOF | SOUND_SAMPLEFLAG_ERROR)) {
            if (channel.loops == 1)
                return 0;
            // A sample that yields nothing after a rewind would spin here for ever.
            if (rewoundEmpty)
                return 0;
            if (channel.loops > 1)
                channel.loops -= 1;
            if (Sound_Rewind(channel.sample) == 0) {
                logWrite("%s\n", Sound_GetError());
                VL_BFE(80001);
            }
            rewoundEmpty = true;
            continue;
        }
        Uint32 decoded = Sound_Decode(channel.sample);
        channel.bytesLeft = static_cast<int>(decoded);
        channel.readPointer = static_cast<uint8_t*>(channel.sample->buffer);
        if (decoded > 0)
            rewoundEmpty = false;
        else if (!(channel.sample->flags & (SOUND_SAMPLEFLAG_EOF | SOUND_SAMPLEFLAG_ERROR)))
            return 0; // nothing and no end either: taken as the end, rather than spinning here
    }
}

// A source that reads through to another and leaves it open when it is closed itself.
struct Borrowed {
    SDL_RWops* inner;
    bool closed; // the borrowing source has been closed and released
};

SDL_RWops* innerOf(SDL_RWops* context) {
    return static_cast<Borrowed*>(context->hidden.unknown.data1)->inner;
}
int borrowedSeek(SDL_RWops* context, int offset, int whence) {
    return SDL_RWseek(innerOf(context), offset, whence);
}
int borrowedRead(SDL_RWops* context, void* ptr, int size, int maxnum) {
    return SDL_RWread(innerOf(context), ptr, size, maxnum);
}
int borrowedWrite(SDL_RWops* context, const void* ptr, int size, int num) {
    return SDL_RWwrite(innerOf(context), ptr, size, num);
}
int borrowedClose(SDL_RWops* context) {
    static_cast<Borrowed*>(context->hidden.unknown.data1)->closed = true;
    SDL_FreeRW(context);
    return 0;
}

SDL_RWops* borrow(Borrowed& borrowed) {
    SDL_RWops* context = SDL_AllocRW();
    if (!context)
        return nullptr;
    context->hidden.unknown.data1 = &borrowed;
    context->seek = borrowedSeek;
    context->read = borrowedRead;
    context->write = borrowedWrite;
    context->close = borrowedClose;
    return context;
}

// Rates and channel counts that SDL_sound's converter turns into the device's format. Outside
// them (0 Hz, 2^31 Hz and more, 0 or hundreds of channels) it writes past its own tables.
const Uint32 kLowestRate = 1000;
const Uint32 kHighestRate = 384000;

bool convertible(const Sound_AudioInfo& info, char* why, size_t size) {
    bool known = info.format == AUDIO_U8 || info.format == AUDIO_S8 ||
                 info.format == AUDIO_U16LSB || info.format == AUDIO_S16LSB ||
                 info.format == AUDIO_U16MSB || info.format == AUDIO_S16MSB;
    if (known && info.channels >= 1 && info.channels <= 2 && info.rate >= kLowestRate &&
        info.rate <= kHighestRate)
        return true;
    std::snprintf(why,
                  size,
                  "Unsupported sound format: %u Hz, %u channels, sample format 0x%X",
                  static_cast<unsigned>(info.rate),
                  static_cast<unsigned>(info.channels),
                  static_cast<unsigned>(info.format));
    return false;
}

// Opens the sound in `rw` as it is, without a conversion, to learn its format; rw is left where
// it was. False with the reason in `why` when it cannot be decoded or converted.
bool checkFormat(SDL_RWops* rw, char* why, size_t size) {
    int start = SDL_RWtell(rw);
    Borrowed borrowed = {rw, false};
    SDL_RWops* probe = borrow(borrowed);
    if (!probe) {
        std::snprintf(why, size, "%s", SDL_GetError());
        return false;
    }
    Sound_Sample* sample = Sound_NewSample(probe, nullptr, nullptr, 16384);
    if (!sample) {
        const char* error = Sound_GetError();
        std::snprintf(why, size, "%s", error ? error : "");
        if (!borrowed.closed)
            SDL_RWclose(probe);
        return false;
    }
    Sound_AudioInfo actual = sample->actual;
    Sound_FreeSample(sample);
    if (SDL_RWseek(rw, start, RW_SEEK_SET) != start) {
        std::snprintf(why, size, "The sound cannot be read again from its start");
        return false;
    }
    return convertible(actual, why, size);
}

} // namespace

void resetChannels() {
    for (SoundChannel& channel : gChannels) {
        channel.sample = nullptr;
        channel.mixed = 0;
        channel.active = false;
        channel.volume = 0;
        channel.loops = 1;
        channel.stopped = 1;
        channel.bytesLeft = 0;
        channel.readPointer = nullptr;
    }
}

int audioStart() {
    SDL_Init(SDL_INIT_AUDIO);
    if (Sound_Init() == 0) {
        VL_FAIL();
        return 0;
    }
    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.freq = 44100;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 4096;
    wanted.callback = mixerCallback;
    wanted.userdata = gChannels;
    SDL_AudioSpec granted;
    if (SDL_OpenAudio(&wanted, &granted) < 0) {
        logWrite("%s", SDL_GetError());
        VL_BFE(80002);
    }
    if (granted.samples != 4096)
        VL_BFE(80002);
    gDecodeTarget.format = granted.format;
    gDecodeTarget.channels = granted.channels;
    gDecodeTarget.rate = static_cast<Uint32>(granted.freq);
    resetChannels();
    SDL_PauseAudio(0);
    return 1;
}

void playSoundResource(unsigned index) {
    Stream* src = static_cast<Stream*>(gSyscall->mRes.get(index, RT_BINARY));
    if (!src->seek(Seek::Start, 0))
        reportAssert("src->seek(Seek::Start, 0)", "SyscallImpl", __LINE__, 40027);
    for (;;) {
        uint8_t b;
        if (!src->read(&b, 1)) {
            reportFailure("Stream", 14);
            reportFatal("SyscallImpl", __LINE__, 40031);
        }
        if (b == 0)
            break;
    }
    Stream* sub = src->createSubStream(-1);
    // The sample's source owns the sub-stream, so that freeing the sample releases both.
    SDL_RWops* rw = streamToRWops(sub, true);
    if (!rw) {
        delete sub;
        logWrite("%s", SDL_GetError());
        reportFatal("SyscallImpl", __LINE__, 1);
    }
    loadSample(rw);
    startChannel();
}

int loadSample(SDL_RWops* rw) {
    if (gChannels[0].active)
        stopChannel();
    char why[160];
    if (!checkFormat(rw, why, sizeof why)) {
        SDL_RWclose(rw);
        logWrite("SDL_sound says: %s\n", why);
        VL_BFE(80002);
    }
    Sound_Sample* sample = Sound_NewSample(rw, nullptr, &gDecodeTarget, 16384);
    if (!sample) {
        logWrite("SDL_sound says: %s\n", Sound_GetError());
        VL_BFE(80002);
    }
    logWrite("\nusing decoder:\n%s\nn", sample->decoder->description);
    logWrite("%s\n\n", sample->decoder->author);
    if (gVolume < 0)
        gVolume = 0;
    if (gVolume > 100)
        gVolume = 100;
    SDL_LockAudio();
    SoundChannel& channel = gChannels[0];
    channel.sample = sample;
    channel.active = true;
    channel.loops = 1;
    channel.volume = gVolume * 65535 / 100;
    SDL_UnlockAudio();
    return 1;
}

void startChannel() {
    if (!gChannels[0].active)
        VL_BFE(40024);
    SDL_LockAudio();
    gChannels[0].stopped = 0;
    SDL_UnlockAudio();
}

void stopChannel() {
    SDL_LockAudio();
    SoundChannel& channel = gChannels[0];
    if (channel.active) {
        channel.stopped = 1;
        channel.active = false;
        channel.bytesLeft = 0;
        channel.readPointer = nullptr;
        if (channel.sample)
            Sound_FreeSample(channel.sample);
        channel.sample = nullptr;
    }
    SDL_UnlockAudio();
}

void mixChannels(SoundChannel* channels, int count, int32_t* accumulators, Uint8* stream, int len) {
    // The device was granted 4096 frames; never mix more than the accumulators hold.
    if (len > kMixValues * 2)
        len = kMixValues * 2;
    len &= ~1;
    std::memset(accumulators, 0, sizeof(int32_t) * kMixValues);
    for (int c = 0; c < count; ++c) {
        SoundChannel& channel = channels[c];
        if (!channel.active || channel.stopped || !channel.sample)
            continue;
        int p = 0;
        while (p < len) {
            int n = refill(channel);
            if (n == 0) {
                channel.stopped = 1;
                break;
            }
            if (n > len - p)
                n = len - p;
            n &= ~1;
            if (n == 0)
                break;
            const int16_t* in = reinterpret_cast<const int16_t*>(channel.readPointer);
            int32_t* acc = accumulators + p / 2;
            const int volume = channel.volume;
            for (int i = 0; i < n / 2; ++i)
                acc[i] += (volume * in[i]) >> 16;
            channel.mixed += n / 2;
            channel.readPointer += n;
            channel.bytesLeft -= n;
            p += n;
        }
    }
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < len / 2; ++i) {
        int32_t value = accumulators[i];
        out[i] = static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
    }
}

void mixerCallback(void* userdata, Uint8* stream, int len) {
    setOnAudioThread(true);
    mixChannels(static_cast<SoundChannel*>(userdata), kSoundChannels, sAccumulators, stream, len);
    setOnAudioThread(false);
}

} // namespace Base
