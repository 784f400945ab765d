#include "sdl/SoundCheck.h"

#include "base/Log.h"
#include "base/Stream.h"
#include "sdl/StreamAdapter.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_SANITIZED 1
#endif
#endif
#ifdef VL_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace Base {

namespace {

const Uint32 kDecodeBufferBytes = 16384; // what the mixer's samples decode into

struct MimeChoice {
    const char* mime;
    const char* const* extensions;
};

const char* const kWav[] = {"WAV", nullptr};
const char* const kAu[] = {"AU", "SND", nullptr};
const char* const kMidi[] = {"MIDI", "MID", nullptr};
const char* const kMp3[] = {"MP3", nullptr};

const MimeChoice kMimeChoices[] = {
    {"audio/x-wav", kWav},
    {"audio/wav", kWav},
    {"audio/basic", kAu},
    {"audio/x-au", kAu},
    {"audio/midi", kMidi},
    {"audio/x-midi", kMidi},
    {"audio/mpeg", kMp3},
    {"audio/mp3", kMp3},
};

// What a decoder must list for the probe's choice to stand.
const char* const kPhoneSoundExtensions[] = {"WAV", "AU", "AIFF", "MIDI", "MID", "MP3", "OGG"};

bool lists(const Sound_DecoderInfo& decoder, const char* extension) {
    for (const char* const* listed = decoder.extensions; listed && *listed; ++listed)
        if (strcasecmp(*listed, extension) == 0)
            return true;
    return false;
}

// The first of `wanted` that an available decoder lists, or null.
const char* firstAvailable(const char* const* wanted) {
    for (; *wanted; ++wanted)
        for (const Sound_DecoderInfo** decoder = Sound_AvailableDecoders(); decoder && *decoder;
             ++decoder)
            if (lists(**decoder, *wanted))
                return *wanted;
    return nullptr;
}

std::string soundError() {
    const char* error = Sound_GetError();
    return error ? error : "";
}

// A sample on a copy of the bytes of its own, read through the same adapter as the parent's.
Sound_Sample* openCopy(const std::string& sound, const char* extension, Sound_AudioInfo* target) {
    Stream* stream = new MemStreamC(sound.data(), static_cast<int>(sound.size()));
    SDL_RWops* rw = streamToRWops(stream, true);
    if (!rw) {
        delete stream;
        return nullptr;
    }
    return Sound_NewSample(rw, extension, target, kDecodeBufferBytes);
}

// Whether the decoder that took a sample is the one asked for (`extension`), or a phone sound
// decoder when the probe chose.
bool allowed(const Sound_DecoderInfo& decoder, const char* asked, const std::string& extension) {
    return lists(decoder, extension.c_str()) && (asked || phoneSoundDecoder(decoder));
}

// In the child: "1" and the extension to open the sound with, or "0" and the reason.
std::string verdict(const std::string& sound, const char* asked, Sound_AudioInfo target) {
    // First as it is, to learn its format before the converter sees it.
    Sound_Sample* sample = openCopy(sound, asked, nullptr);
    if (!sample)
        return "0" + soundError();
    const Sound_DecoderInfo& decoder = *sample->decoder;
    const char* first = decoder.extensions ? decoder.extensions[0] : nullptr;
    std::string extension = asked ? asked : first ? first : "";
    std::string name = decoder.description ? decoder.description : "an unnamed decoder";
    bool taken = allowed(decoder, asked, extension);
    Sound_AudioInfo actual = sample->actual;
    Sound_FreeSample(sample);
    if (!taken && asked)
        return "0Not a sound for the " + extension + " decoder (" + name + " took it)";
    if (!taken)
        return "0" + name + " is not a decoder for phone sounds";
    std::string why;
    if (!convertible(actual, why))
        return "0" + why;
    // Then exactly as the parent will open and decode it.
    sample = openCopy(sound, extension.c_str(), &target);
    if (!sample)
        return "0" + soundError();
    if (!allowed(*sample->decoder, asked, extension)) {
        Sound_FreeSample(sample);
        return "0The sound does not open again with the " + extension + " decoder";
    }
    while (!(sample->flags & (SOUND_SAMPLEFLAG_EOF | SOUND_SAMPLEFLAG_ERROR)))
        if (Sound_Decode(sample) == 0)
            break; // the mixer takes this as the end too
    Sound_FreeSample(sample);
    return "1" + extension;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

[[noreturn]] void
runChild(int fd, const std::string& sound, const char* asked, const Sound_AudioInfo& target) {
    muteLog();
    // A decoder's crash must end the child at once, as a signal the parent sees, and not run
    // what the parent set up for its own crashes (a fuzzer would record the input as a find).
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, SIG_DFL);
#ifdef VL_SANITIZED
    __sanitizer_set_death_callback(nullptr);
#endif
    writeAll(fd, verdict(sound, asked, target));
    _exit(0);
}

long long nowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Everything the child writes until it closes its end; false when the time limit passes first.
bool readVerdict(int fd, std::string& message) {
    const long long deadline = nowMilliseconds() + kTrialSeconds * 1000LL;
    for (;;) {
        long long left = deadline - nowMilliseconds();
        if (left <= 0)
            return false;
        pollfd ready = {fd, POLLIN, 0};
        int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char buffer[512];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        message.append(buffer, static_cast<size_t>(got));
    }
}

int reap(pid_t pid) {
    int state = 0;
    while (waitpid(pid, &state, 0) < 0 && errno == EINTR) {
    }
    return state;
}

// The verdict of a child that has been reaped with `state`.
bool judge(bool complete,
           int state,
           const std::string& message,
           std::string& extension,
           std::string& why) {
    if (!complete) {
        why = "Decoding the sound took longer than " + std::to_string(kTrialSeconds) + " s";
        return false;
    }
    if (WIFSIGNALED(state)) {
        why = "A decoder crashed on this sound (signal " + std::to_string(WTERMSIG(state)) +
              " in its trial decode)";
        return false;
    }
    if (!WIFEXITED(state) || WEXITSTATUS(state) != 0 || message.empty()) {
        why = "The sound's trial decode failed";
        return false;
    }
    if (message[0] == '1') {
        extension = message.substr(1);
        return true;
    }
    why = message.substr(1);
    return false;
}

} // namespace

const char* const* extensionsForMime(const std::string& mime) {
    for (const MimeChoice& choice : kMimeChoices)
        if (strcasecmp(choice.mime, mime.c_str()) == 0)
            return choice.extensions;
    return nullptr;
}

bool phoneSoundDecoder(const Sound_DecoderInfo& decoder) {
    for (const char* extension : kPhoneSoundExtensions)
        if (lists(decoder, extension))
            return true;
    return false;
}

bool convertible(const Sound_AudioInfo& info, std::string& why) {
    const Uint32 kLowestRate = 1000;
    const Uint32 kHighestRate = 384000;
    bool known = info.format == AUDIO_U8 || info.format == AUDIO_S8 ||
                 info.format == AUDIO_U16LSB || info.format == AUDIO_S16LSB ||
                 info.format == AUDIO_U16MSB || info.format == AUDIO_S16MSB;
    if (known && info.channels >= 1 && info.channels <= 2 && info.rate >= kLowestRate &&
        info.rate <= kHighestRate)
        return true;
    char text[160];
    std::snprintf(text,
                  sizeof text,
                  "Unsupported sound format: %u Hz, %u channels, sample format 0x%X",
                  static_cast<unsigned>(info.rate),
                  static_cast<unsigned>(info.channels),
                  static_cast<unsigned>(info.format));
    why = text;
    return false;
}

bool trialDecode(const std::string& sound,
                 const std::string& mime,
                 const Sound_AudioInfo& target,
                 std::string& extension,
                 std::string& why) {
    const char* asked = nullptr;
    if (const char* const* wanted = extensionsForMime(mime)) {
        asked = firstAvailable(wanted);
        if (!asked) {
            why = "No decoder for " + mime + " sounds is available";
            return false;
        }
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = std::string("No pipe for the trial decode: ") + std::strerror(errno);
        return false;
    }
    // With the audio lock held the audio thread is outside the mixer while the child is made.
    SDL_LockAudio();
    pid_t pid = fork();
    if (pid == 0)
        runChild(fds[1], sound, asked, target);
    SDL_UnlockAudio();
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        why = std::string("No process for the trial decode: ") + std::strerror(errno);
        return false;
    }
    std::string message;
    bool complete = readVerdict(fds[0], message);
    close(fds[0]);
    if (!complete)
        kill(pid, SIGKILL);
    return judge(complete, reap(pid), message, extension, why);
}

} // namespace Base
