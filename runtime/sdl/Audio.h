// Sound: SDL's audio device with a mixer of our own, 32 channels each decoding one SDL_sound
// sample, summed into signed 16-bit output with volume scaling and saturation. runtimehost uses
// channel 0 only, to play resource 1 once at start-up.
//
// Threads: the mixer runs on SDL's audio thread under SDL's audio lock; loadSample,
// startChannel and stopChannel run on the main thread and change a channel only while the
// device is locked.
#pragma once

#include <SDL.h>
#include <SDL_sound.h>

#include <cstdint>
#include <string>

namespace Base {

struct SoundChannel {
    Sound_Sample* sample; // owned; null when none
    int mixed;            // 16-bit values mixed from this sample so far
    bool active;          // a sample is loaded
    int volume;           // 0 to 65535
    int loops;            // 1 plays once, more counts down, 0 or less repeats for ever
    int stopped;          // non-zero: the mixer skips the channel
    int bytesLeft;        // in the current decoded buffer
    uint8_t* readPointer; // into the current decoded buffer
};

const int kSoundChannels = 32;
const int kMixValues = 8192; // 4096 frames of 16-bit stereo
const size_t kLongestMime = 255; // a sound's MIME type is read up to this many characters

extern SoundChannel gChannels[kSoundChannels];
extern int gVolume;
extern Sound_AudioInfo gDecodeTarget;

// Start-up step 8: 1, or 0 when SDL_sound does not start (no device is opened then).
int audioStart();
// Puts every channel into its initial state.
void resetChannels();
void playSoundResource(unsigned index);
// Replaces channel 0's sample with one decoded from rw (which the sample owns from then on), by
// the decoder `mime` asks for, or the one SDL_sound's probe picks among phone sound decoders.
// A sound that does not decode whole in a trial first (SoundCheck.h) is panic 80002.
int loadSample(SDL_RWops* rw, const std::string& mime = "");
void startChannel();
void stopChannel();

// SDL's callback: mixes every playing channel of the table in `userdata` into `stream`.
void mixerCallback(void* userdata, Uint8* stream, int len);
// The callback's work on a given table and accumulator block (kMixValues entries).
void mixChannels(SoundChannel* channels, int count, int32_t* accumulators, Uint8* stream, int len);

} // namespace Base
