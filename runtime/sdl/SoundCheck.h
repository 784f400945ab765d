// Which of SDL_sound's decoders may take a sound resource, and a trial decode of the sound in a
// child process before runtimehost decodes it itself.
//
// SDL_sound picks a decoder by probing every one it has, and some of them crash on a few hostile
// bytes: in the probe (Shorten) or later, while decoding on the audio thread (MP3). So the
// resource's MIME type chooses the decoder where it names a phone sound format; any other type
// keeps SDL_sound's probe, but only the decoders phone sounds use may win it. The probe and a
// whole decode, with the conversion the device needs, run first in a forked child; a child that
// dies, refuses or takes too long makes the sound undecodable. Decoders are functions of their
// input: the same bytes opened the same way decode the same way in the parent afterwards.
//
// Main thread only. The child touches nothing but SDL_sound and its own copy of the bytes, and
// ends with _exit, so no at-exit work of the parent runs twice.
#pragma once

#include <SDL_sound.h>

#include <string>

namespace Base {

// The decoder extensions a MIME type asks for, in order of preference ("WAV"; "AU", "SND"; ...),
// or null for a type that leaves the choice to the probe. Case does not matter.
const char* const* extensionsForMime(const std::string& mime);

// Whether a decoder the probe chose is one that phone sounds use (WAV, AU, AIFF, MIDI, MP3, Ogg);
// the others (tracker modules, VOC, raw, Shorten, FLAC, Speex) are never taken.
bool phoneSoundDecoder(const Sound_DecoderInfo& decoder);

// Whether SDL_sound's converter can take this format to the device's: 8- and 16-bit samples of
// 1 or 2 channels at 1 kHz to 384 kHz. Outside that (0 Hz, 2^31 Hz, 0 or hundreds of channels)
// it writes past its own tables. False with the reason in `why`.
bool convertible(const Sound_AudioInfo& info, std::string& why);

// Opens and decodes `sound` (the encoded bytes after the MIME type) in a child process, converted
// to `target`, with 16384-byte decode buffers as the mixer uses. True with the extension to
// open it with (Sound_NewSample's `ext`) in `extension`; false with the reason in `why`.
bool trialDecode(const std::string& sound,
                 const std::string& mime,
                 const Sound_AudioInfo& target,
                 std::string& extension,
                 std::string& why);

// The longest a trial decode may take before the sound counts as undecodable.
const int kTrialSeconds = 30;

} // namespace Base
