/*
 * Plays one sound at a time through SDL's audio callback, with SDL_sound doing the decoding.
 * audioStart opens the device and must come first, because the decode target is taken from what
 * the device granted. Loading puts a decoded-on-demand sample into channel 0, and starting it only
 * clears a flag. From then on the callback pulls decoded bytes through refill, adds them up in 32
 * bits and clamps them into the device buffer. The channels are shared between the two threads, so
 * loading, starting and stopping change them under SDL's audio lock.
 */
#include "sdl/Audio.h"

#include "base/Log.h"
#include "base/Syscall.h"
#include "sdl/Runtime.h"
#include "sdl/SoundCheck.h"
#include "sdl/StreamAdapter.h"

#include <cstdio>
#include <cstring>
#include <string>

#define VL_SOURCE "audio"

namespace Base {

SoundChannel gChannels[kSoundChannels];
// A percentage. loadSample clamps it to 0 to 100 and scales it into the channel's own volume,
// which is the one the mixer reads.
int gVolume = 100;
// Set from the granted device format, so that SDL_sound converts while decoding and the mixer can
// add values without resampling.
Sound_AudioInfo gDecodeTarget;

namespace {

// Wider than the 16-bit output, so that the sum over the channels can exceed the sample range
// before it is clamped.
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
        // The flags are looked at only once the buffer is used up, since the decode that reaches
        // the end can still have delivered bytes.
        if (channel.sample->flags & (SOUND_SAMPLEFLAG_EOF | SOUND_SAMPLEFLAG_ERROR)) {
            if (channel.loops == 1)
                return 0;
            // A sample that yields nothing after a rewind would spin here for ever.
            if (rewoundEmpty)
                return 0;
            // The count includes the current pass: 3 plays the sound, rewinds at 3 and at 2, and
            // ends at 1. A value below 1 is never counted down, so the sound repeats until it is
            // stopped.
            if (channel.loops > 1)
                channel.loops -= 1;
            if (Sound_Rewind(channel.sample) == 0) {
                logWrite("%s\n", Sound_GetError());
                VL_BFE(80001);
            }
            rewoundEmpty = true;
            continue;
        }
        // Each decode overwrites the sample's buffer, so the read pointer goes back to its start.
        // This is reached only with bytesLeft at 0, when nothing unread can be lost.
        Uint32 decoded = Sound_Decode(channel.sample);
        channel.bytesLeft = static_cast<int>(decoded);
        channel.readPointer = static_cast<uint8_t*>(channel.sample->buffer);
        if (decoded > 0)
            rewoundEmpty = false;
        else if (!(channel.sample->flags & (SOUND_SAMPLEFLAG_EOF | SOUND_SAMPLEFLAG_ERROR)))
            return 0; // nothing and no end either: taken as the end, rather than spinning here
    }
}

// The bytes from rw's position to its end; rw is left where it was.
bool readSound(SDL_RWops* rw, std::string& sound, std::string& why) {
    int start = SDL_RWtell(rw);
    int end = start < 0 ? -1 : SDL_RWseek(rw, 0, RW_SEEK_END);
    if (end < start || SDL_RWseek(rw, start, RW_SEEK_SET) != start) {
        why = "The sound cannot be read from its start to its end";
        return false;
    }
    sound.resize(static_cast<size_t>(end - start));
    int size = end - start;
    // An empty sound skips the read, so &sound[0] is used only when there is a byte to point at.
    bool read = size == 0 || SDL_RWread(rw, &sound[0], 1, size) == size;
    // The source must be back at its start, because loadSample hands this same rw to
    // Sound_NewSample after the trial.
    if (!read || SDL_RWseek(rw, start, RW_SEEK_SET) != start) {
        why = "The sound cannot be read from its start to its end";
        return false;
    }
    return true;
}

// The extension of the decoder that took rw's sound whole in its trial decode; false with the
// reason. The text goes back in fixed buffers: a panic that follows ends the process without
// unwinding, and nothing of the heap must be left owned by this frame then.
bool chooseDecoder(SDL_RWops* rw,
                   const std::string& mime,
                   char* extension,
                   size_t extensionSize,
                   char* why,
                   size_t whySize) {
    std::string sound, chosen, reason;
    bool taken =
        readSound(rw, sound, reason) && trialDecode(sound, mime, gDecodeTarget, chosen, reason);
    // Equality is refused too, as the terminating 0 needs a place: a 16-byte buffer takes at most
    // 15 characters.
    if (taken && chosen.size() >= extensionSize) {
        taken = false;
        reason = "The decoder's extension is too long: " + chosen;
    }
    std::snprintf(extension, extensionSize, "%s", chosen.c_str());
    std::snprintf(why, whySize, "%s", reason.c_str());
    return taken;
}

} // namespace

// An idle channel is both inactive and stopped. `active` says that a sample is loaded, `stopped`
// that the mixer must pass over it. No lock is taken, so the callback must not be running;
// audioStart calls this before it starts the device.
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
    // The mixing buffer has a fixed size, so a device that grants another block length is not
    // accepted.
    if (granted.samples != 4096)
        VL_BFE(80002);
    gDecodeTarget.format = granted.format;
    gDecodeTarget.channels = granted.channels;
    gDecodeTarget.rate = static_cast<Uint32>(granted.freq);
    resetChannels();
    // SDL opens the device paused; the callback begins only here, after the channels and the
    // decode target are set.
    SDL_PauseAudio(0);
    return 1;
}

void playSoundResource(unsigned index) {
    Stream* src = static_cast<Stream*>(gSyscall->mRes.get(index, RT_BINARY));
    // The loop below leaves the stream behind the MIME text, so playing from the same stream again
    // depends on this seek.
    if (!src->seek(Seek::Start, 0))
        reportAssert("src->seek(Seek::Start, 0)", "SyscallImpl", __LINE__, 40027);
    std::string mime;
    for (;;) {
        uint8_t b;
        if (!src->read(&b, 1)) {
            reportFailure("Stream", 14);
            reportFatal("SyscallImpl", __LINE__, 40031);
        }
        if (b == 0)
            break;
        // Characters beyond the limit are read but dropped, so the loop still finds the 0 byte and
        // with it the start of the sound.
        if (mime.size() < kLongestMime)
            mime += static_cast<char>(b);
    }
    // The rest of the entry is the sound itself. After "audio/wav" and its 0 byte, the sub-stream
    // begins at offset 10.
    Stream* sub = src->createSubStream(-1);
    // The sample's source owns the sub-stream, so that freeing the sample releases both.
    SDL_RWops* rw = streamToRWops(sub, true);
    if (!rw) {
        delete sub;
        logWrite("%s", SDL_GetError());
        reportFatal("SyscallImpl", __LINE__, 1);
    }
    loadSample(rw, mime);
    startChannel();
}

int loadSample(SDL_RWops* rw, const std::string& mime) {
    // The earlier sample is freed before its pointer is replaced. The callback never writes
    // `active`, so this test needs no lock.
    if (gChannels[0].active)
        stopChannel();
    char extension[16], why[256];
    if (!chooseDecoder(rw, mime, extension, sizeof extension, why, sizeof why)) {
        // No sample has taken over the source yet, so it is closed here. `why` is a buffer of this
        // frame and stays valid for the log.
        SDL_RWclose(rw);
        logWrite("SDL_sound says: %s\n", why);
        VL_BFE(80002);
    }
    // The decoder that took the sound in the trial takes it first here, so SDL_sound's probe of
    // the others never runs in this process.
    Sound_Sample* sample = Sound_NewSample(rw, extension, &gDecodeTarget, 16384);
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
    // The sample is created outside the lock, so the callback waits only for these few
    // assignments. `stopped` is still 1 here, which keeps the channel silent until startChannel.
    SDL_LockAudio();
    SoundChannel& channel = gChannels[0];
    channel.sample = sample;
    channel.active = true;
    channel.loops = 1;
    // The mixer divides by 65536 again, so this is a fraction of full scale: 100 gives 65535 and
    // 50 gives 32767.
    channel.volume = gVolume * 65535 / 100;
    SDL_UnlockAudio();
    return 1;
}

void startChannel() {
    if (!gChannels[0].active)
        VL_BFE(40024);
    SDL_LockAudio();
    // Clearing the flag does not rewind: a sound that has ended with loops at 1 stays loaded, and
    // the mixer stops it again at once.
    gChannels[0].stopped = 0;
    SDL_UnlockAudio();
}

void stopChannel() {
    // The lock keeps the callback out while the sample is freed; otherwise it could be decoding
    // from it. Without an active channel the call changes nothing.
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
        // One block may need several refills, for instance when a short sound loops; p is the
        // number of bytes already mixed.
        while (p < len) {
            int n = refill(channel);
            if (n == 0) {
                // The channel stays active, so its sample is kept until stopChannel frees it. The
                // rest of the block gets nothing from this channel.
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
            // The largest product, 65535 * 32768 = 2147450880, still fits in 32 bits. At full
            // volume an input of 20000 adds 19999.
            for (int i = 0; i < n / 2; ++i)
                acc[i] += (volume * in[i]) >> 16;
            // This counts single values, not frames: one second of stereo at 44100 Hz adds 88200.
            channel.mixed += n / 2;
            channel.readPointer += n;
            channel.bytesLeft -= n;
            p += n;
        }
    }
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < len / 2; ++i) {
        // Two channels at 30000 add up to 60000, which is written as 32767; a plain cast would
        // wrap to -5536.
        int32_t value = accumulators[i];
        out[i] = static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
    }
}

void mixerCallback(void* userdata, Uint8* stream, int len) {
    // The mark is set before mixing, because refill can report a failure from inside the callback.
    setOnAudioThread(true);
    mixChannels(static_cast<SoundChannel*>(userdata), kSoundChannels, sAccumulators, stream, len);
    setOnAudioThread(false);
}

} // namespace Base
