/*
 * Checks sound from the mixer's arithmetic up to whole programs that play a resource. The mixer
 * tests call mixChannels directly on channels of their own and compare single output values, with
 * no audio device involved. The SoundTest cases run inside this process against the global
 * channels, which they share with the audio thread and so read under SDL's audio lock while a
 * sound plays. Whatever may panic or crash runs in a child process started by loadInChild, and is
 * judged by the child's exit status and the log left in its folder.
 */
#include "RuntimeTestSupport.h"

#include "base/Log.h"
#include "base/ResourceWriter.h"
#include "base/Syscall.h"
#include "sdl/Audio.h"
#include "sdl/SoundCheck.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using Base::SoundChannel;
using RuntimeTest::readLog;
using RuntimeTest::status;
using TestSupport::TempDir;

namespace {

// Mixer tests drive mixChannels on channels of their own with real decoded WAV samples.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL_sound returns 0 on failure, unlike SDL's own functions, where 0 means success.
        ASSERT_NE(0, Sound_Init());
        // Zeroed channels have null samples, which lets TearDown tell the channels a test loaded
        // from the ones it left alone.
        std::memset(channels, 0, sizeof channels);
        // The same format that load() gives its WAV data, so no conversion changes the values
        // before the mixer sees them.
        target = {AUDIO_S16LSB, 2, 44100};
    }
    void TearDown() override {
        // Samples have to be freed before Sound_Quit shuts the library down. A test that frees a
        // sample itself must set the pointer to null, or it would be freed again here.
        for (SoundChannel& channel : channels)
            if (channel.sample)
                Sound_FreeSample(channel.sample);
        Sound_Quit();
    }
    // Channel c plays `frames` stereo frames of `value` at full volume.
    void load(int c, int16_t value, int frames, int loops = 1) {
        // SDL_RWFromConstMem reads from this memory without copying it, so the bytes have to live
        // as long as the sample. When the vector grows, the strings are moved and, being long,
        // keep their buffers, so earlier samples stay valid.
        wavs.push_back(Base::makeWav(44100, 2, std::vector<int16_t>(frames * 2, value)));
        SDL_RWops* rw =
            SDL_RWFromConstMem(wavs.back().data(), static_cast<int>(wavs.back().size()));
        channels[c].sample = Sound_NewSample(rw, nullptr, &target, 16384);
        // A failed ASSERT leaves only this function; the calling test goes on with a channel that
        // isn't active.
        ASSERT_TRUE(channels[c].sample) << Sound_GetError();
        channels[c].active = true;
        channels[c].stopped = 0;
        channels[c].loops = loops;
        channels[c].volume = 65535;
    }
    std::vector<int16_t> mix() {
        // Filled with a value that is neither silence nor an expected result, so that a place the
        // mixer doesn't write shows up in a comparison with 0.
        std::vector<int16_t> out(Base::kMixValues, 12345);
        Base::mixChannels(
            channels, 4, accumulators, reinterpret_cast<Uint8*>(out.data()), Base::kMixValues * 2);
        return out;
    }

    SoundChannel channels[4];
    // 32 bits wide because a sum may leave the 16-bit range before it is cut back: two full-scale
    // channels come to more than 65000.
    int32_t accumulators[Base::kMixValues];
    Sound_AudioInfo target;
    std::vector<std::string> wavs;
};

} // namespace

TEST_F(MixerTest, FullVolumeScalesByNearlyOne) {
    struct Case {
        // The results match in x 65535 / 65536 rounded down, not towards zero: 32767 gives 32766,
        // 1 gives 0, but -1 stays -1 and -32768 stays as it is.
        int16_t in;
        int16_t out;
    } cases[] = {{32767, 32766}, {-32768, -32768}, {16384, 16383}, {-1, -1}, {0, 0}, {1, 0}};
    for (const Case& c : cases) {
        load(0, c.in, 4096);
        std::vector<int16_t> out = mix();
        EXPECT_EQ(c.out, out[0]) << c.in;
        // 4096 stereo frames are 8192 values, so this is the last one the sample supplies.
        EXPECT_EQ(c.out, out[8191]) << c.in;
        Sound_FreeSample(channels[0].sample);
        // The next load() overwrites the pointer anyway; the null matters after the last case,
        // when TearDown would otherwise free the sample a second time.
        channels[0].sample = nullptr;
    }
}

TEST_F(MixerTest, TwoFullScaleChannelsSaturateInsteadOfWrapping) {
    load(0, 32767, 4096);
    load(1, 32767, 4096);
    // Each channel contributes 32766, together 65532. Stored in 16 bits without a limit that would
    // wrap to -4, and -65536 in the second half would wrap to 0.
    EXPECT_EQ(32767, mix()[100]);
    for (SoundChannel& channel : channels) {
        if (channel.sample)
            Sound_FreeSample(channel.sample);
        // Clears the whole channel and not just the sample pointer, so the second half starts
        // without the progress of the first.
        channel = SoundChannel{};
    }
    load(0, -32768, 4096);
    // Channel 2 and not 1, so the mixer also has to pass over an empty channel between two that
    // play.
    load(2, -32768, 4096);
    EXPECT_EQ(-32768, mix()[100]);
}

TEST_F(MixerTest, AFinishedSampleStopsItsChannelAndLeavesSilence) {
    load(0, 1000, 100);
    channels[0].volume = 32768; // half
    std::vector<int16_t> out = mix();
    EXPECT_EQ(500, out[0]);
    // 100 stereo frames are 200 values, at 0 to 199. Value 200 is the first after the end and has
    // to be silence, not what the buffer held before.
    EXPECT_EQ(500, out[199]);
    EXPECT_EQ(0, out[200]);
    EXPECT_EQ(0, out[8191]);
    EXPECT_NE(0, channels[0].stopped);
    // The counter is in values, not frames: 100 stereo frames count as 200.
    EXPECT_EQ(200, channels[0].mixed);
    // A second call has to stay silent, which shows that the stop lasts beyond the buffer in which
    // the sample ended.
    EXPECT_EQ(0, mix()[0]);
}

TEST_F(MixerTest, LoopCountReplaysTheSample) {
    load(0, 2000, 1000, 3);
    std::vector<int16_t> out = mix();
    // Three passes of 1000 stereo frames give 6000 values, so 5999 is the last of them. The 2000
    // arrives as 1999 because of the rounding at full volume.
    EXPECT_EQ(1999, out[5999]);
    EXPECT_EQ(0, out[6000]);
    load(1, 300, 1000, 0); // for ever
    // Channel 0 ended in the first mix and adds nothing here, so the output is channel 1 alone:
    // 300 scaled to 299.
    out = mix();
    EXPECT_EQ(299, out[8191]);
    EXPECT_EQ(0, channels[1].stopped);
}

TEST_F(MixerTest, StoppedAndInactiveChannelsAreSkipped) {
    load(0, 1000, 4096);
    channels[0].stopped = 1;
    load(1, 1000, 4096);
    channels[1].active = false;
    // Each channel is ruled out by one flag only, stopped on the first and inactive on the second,
    // so either flag has to be enough by itself.
    EXPECT_EQ(0, mix()[0]);
}

namespace {

class SoundTest : public ::testing::Test {
protected:
    // Declared before runtime because runtime is built from it. Members are destroyed in reverse
    // order, so the folder also outlives the runtime.
    TempDir dir;
    RuntimeTest::RuntimeFixture runtime{dir};
};

} // namespace

TEST_F(SoundTest, DeviceGrantsTheRequestAndChannelsStartStopped) {
    EXPECT_EQ(AUDIO_S16LSB, Base::gDecodeTarget.format);
    EXPECT_EQ(2, Base::gDecodeTarget.channels);
    EXPECT_EQ(44100u, Base::gDecodeTarget.rate);
    for (const SoundChannel& channel : Base::gChannels) {
        EXPECT_FALSE(channel.active);
        // An idle channel is both inactive and stopped; a mixer that looked at only one of the two
        // flags would still skip it.
        EXPECT_NE(0, channel.stopped);
        EXPECT_EQ(1, channel.loops);
        EXPECT_EQ(nullptr, channel.sample);
    }
}

TEST_F(SoundTest, AWavResourcePlaysOnceOnChannelZero) {
    Base::ResourceWriter writer;
    writer.sound("audio/x-wav", Base::makeWav(44100, 2, std::vector<int16_t>(2000, 100)));
    dir.write("resources", writer.finish());
    {
        // The inner block closes the file once it is loaded, so the sound that plays below can't
        // depend on an open stream.
        Base::FileStream file("resources");
        ASSERT_TRUE(runtime.syscall->loadResources(file));
    }
    Base::gVolume = 250; // clamped
    Base::playSoundResource(1);
    EXPECT_EQ(100, Base::gVolume);
    EXPECT_TRUE(Base::gChannels[0].active);
    EXPECT_EQ(65535, Base::gChannels[0].volume);
    std::string log = readLog(dir.path());
    EXPECT_NE(std::string::npos, log.find("\nusing decoder:\n"));
    EXPECT_NE(std::string::npos, log.find("WAVE"));
    // Waits up to 3 s for a sound of about 23 ms (1000 stereo frames at 44100 Hz). The audio
    // thread changes the flag, so it is read under the lock; the delay comes after the unlock,
    // since the mixer couldn't run otherwise. On a timeout the loop just ends and the check below
    // fails.
    for (int i = 0; i < 300; ++i) {
        SDL_LockAudio();
        bool stopped = Base::gChannels[0].stopped != 0;
        SDL_UnlockAudio();
        if (stopped)
            break;
        SDL_Delay(10);
    }
    SDL_LockAudio();
    EXPECT_NE(0, Base::gChannels[0].stopped);
    // All 2000 values, once: fewer would mean a sound cut off, more would mean a repeat.
    EXPECT_EQ(2000, Base::gChannels[0].mixed);
    SDL_UnlockAudio();
    Base::stopChannel();
    EXPECT_FALSE(Base::gChannels[0].active);
    EXPECT_EQ(nullptr, Base::gChannels[0].sample);
}

TEST(SoundPanics, BrokenSoundResourcesPanic) {
    Base::ResourceWriter noZero, undecodable, image, fine;
    // Contains the MIME type's text and nothing after it, neither a zero byte nor sound data.
    noZero.binary("audio/x-wav");
    undecodable.sound("audio/x-wav", "definitely not a sound file at all, not even close");
    image.image(RuntimeTest::testPng());
    fine.sound("audio/x-wav", Base::makeWav(44100, 2, std::vector<int16_t>(20, 1)));
    // The cases fail at different stages: reading the MIME type, decoding, a resource of another
    // kind, a number that isn't there (2, where the file has only one), and starting a channel on
    // which nothing was loaded.
    struct Case {
        std::string file;
        std::function<void(Base::Syscall&)> act;
        int code;
        const char* log;
    } cases[] = {
        {noZero.finish(),
         [](Base::Syscall&) { Base::playSoundResource(1); },
         40031,
         "Failure in Stream @ line 14\nBFE in SyscallImpl"},
        {undecodable.finish(),
         [](Base::Syscall&) { Base::playSoundResource(1); },
         80002,
         "SDL_sound says: "},
        {image.finish(),
         [](Base::Syscall&) { Base::playSoundResource(1); },
         40001,
         "ErrorExit 40001"},
        {fine.finish(),
         [](Base::Syscall&) { Base::playSoundResource(2); },
         40003,
         "ErrorExit 40003"},
        {fine.finish(), [](Base::Syscall&) { Base::startChannel(); }, 40024, "ErrorExit 40024"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A panic ends the process, so each case runs in a child. The fresh folder makes sure that
        // the log searched below comes from this case alone.
        EXPECT_EQ(status(c.code), RuntimeTest::loadInChild(dir, c.file, c.act)) << c.log;
        EXPECT_NE(std::string::npos, readLog(dir.path()).find(c.log)) << readLog(dir.path());
    }
}

namespace {

// Overwrites a field in place, lowest byte first as WAV headers store numbers: 256 in 2 bytes
// becomes 00 01. The file is taken by value, so one good WAV can serve for all the variants.
std::string withLittle(std::string file, size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        file[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return file;
}

// Highest byte first, the order of the numbers in a Sun audio header.
void putBig(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A Sun audio file of 16-bit linear samples, as its header says: `frames` x `channels` values.
std::string makeAu(uint32_t rate, uint32_t channels, uint32_t frames) {
    // With 0 channels the data is sized as for one, so that the header's channel count is the only
    // thing wrong with the file.
    const uint32_t values = frames * (channels ? channels : 1);
    std::string au = ".snd";
    // The data offset, the data size in bytes, encoding 3 for 16-bit linear samples, the rate and
    // the channels. With the 4-byte mark before them, these five fields make up the 24 bytes that
    // the offset names.
    for (uint32_t field : {24u, values * 2, 3u, rate, channels})
        putBig(au, field);
    for (uint32_t i = 0; i < values; ++i)
        au += std::string("\x01\x00", 2);
    au.resize(24 + values * 2);
    return au;
}

} // namespace

// Headers whose format SDL_sound's converter cannot take corrupt its memory when a conversion
// to the device's format is asked for; they must end as an undecodable sound (panic 80002).
TEST(SoundPanics, HeadersTheConverterCannotTakeAreUndecodableSounds) {
    const std::string wav = Base::makeWav(44100, 2, std::vector<int16_t>(4000, 100));
    // Byte offsets of the two fields in the canonical WAV header; channels takes 2 bytes there and
    // the rate 4.
    const int kWavChannels = 22, kWavRate = 24;
    struct Case {
        const char* name;
        std::string sound;
        int code;
        const char* mime = "audio/x-wav";
    } cases[] = {
        {"WAV 0 Hz", withLittle(wav, kWavRate, 0, 4), 80002},
        {"WAV 2^31 Hz", withLittle(wav, kWavRate, 0x80000000u, 4), 80002},
        {"WAV 2^32 - 1 Hz", withLittle(wav, kWavRate, 0xFFFFFFFFu, 4), 80002},
        {"WAV 0 channels", withLittle(wav, kWavChannels, 0, 2), 80002},
        {"WAV 256 channels", withLittle(wav, kWavChannels, 256, 2), 80002},
        {"WAV 4000 channels", withLittle(wav, kWavChannels, 4000, 2), 80002},
        {"AU 0 Hz", makeAu(0, 1, 2000), 80002, "audio/basic"},
        {"AU 2^31 Hz", makeAu(0x80000000u, 1, 2000), 80002, "audio/basic"},
        {"AU 0 channels", makeAu(8000, 0, 2000), 80002, "audio/basic"},
        {"AU 4096 channels", makeAu(8000, 4096, 20), 80002, "audio/basic"},
        {"WAV 44100 Hz stereo", wav, 0},
        {"WAV 8000 Hz mono", Base::makeWav(8000, 1, std::vector<int16_t>(4000, 100)), 0},
        {"AU 8000 Hz mono", makeAu(8000, 1, 2000), 0, "audio/basic"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Base::ResourceWriter writer;
        writer.sound(c.mime, c.sound);
        int result = RuntimeTest::loadInChild(dir, writer.finish(), [](Base::Syscall&) {
            Base::playSoundResource(1);
            SDL_Delay(150); // the mixer decodes and converts meanwhile
        });
        std::string log = readLog(dir.path());
        EXPECT_EQ(status(c.code), result) << c.name << "\n" << log;
        // A refused sound must log its reason before the panic. The formats that play guard
        // against a check so strict that it turns away ordinary sounds.
        if (c.code) {
            EXPECT_TRUE(RuntimeTest::matches(log,
                                             "*\nSDL_sound says: *\nBFE in audio @ line #\n"
                                             "ErrorExit 80002\n*"))
                << c.name << "\n"
                << log;
        } else {
            EXPECT_NE(std::string::npos, log.find("using decoder")) << c.name << "\n" << log;
        }
    }
}

namespace {

std::jmp_buf sPanicked;

// Loads `sound` on channel 0 and decodes some of it; a panic (the undecodable sound) comes back
// here as false instead of ending the process.
bool loadAndDecode(const std::string& sound) {
    // The hook doesn't return: it jumps back to the setjmp below, so nothing after the failing
    // call inside loadSample runs.
    Base::gPanicHook = [](int) { std::longjmp(sPanicked, 1); };
    // setjmp gives 0 when called directly and 1 when a panic jumps back to it, so this branch is
    // taken only after a panic.
    if (setjmp(sPanicked) != 0)
        return false;
    Base::loadSample(SDL_RWFromConstMem(sound.data(), static_cast<int>(sound.size())));
    // Decodes up to four buffers without waiting for the audio thread, enough to send the changed
    // format through the converter. The sample is tested first because loading may leave none on
    // the channel.
    for (int i = 0; i < 4 && Base::gChannels[0].sample; ++i)
        Sound_Decode(Base::gChannels[0].sample);
    // Releases the sample while `sound` still exists, since its stream reads straight from that
    // memory, and leaves the channel free for the next header.
    Base::stopChannel();
    return true;
}

} // namespace

// Random format fields: every header ends as a sound that plays or as an undecodable sound, never
// in a crash. Seeded, so every run sees the same 300 headers.
TEST(SoundPanics, RandomHeaderMutationsNeverCrash) {
    TempDir dir;
    Base::ResourceWriter none;
    // All the headers are tried in one child, so memory damaged by one of them can still show as a
    // crash in a later one.
    int result = RuntimeTest::loadInChild(dir, none.finish(), [](Base::Syscall&) {
        const std::string wav = Base::makeWav(44100, 2, std::vector<int16_t>(4000, 100));
        const std::string au = makeAu(8000, 1, 2000);
        // The standard fixes the sequence mt19937 yields for a given seed, so a header that fails
        // here fails on other machines too.
        std::mt19937 random(20261221);
        int loaded = 0, refused = 0;
        for (int i = 0; i < 300; ++i) {
            // The format fields: WAV's format, channels, rates, block size and bits; AU's
            // encoding, rate and channels.
            std::string sound = i % 2 ? au : wav;
            // In the AU header the range is bytes 12 to 23, in the WAV header 20 to 35. The marks
            // at the start and the sizes stay intact, so the decoder still recognises the file and
            // gets as far as the format.
            const size_t first = i % 2 ? 12 : 20, count = i % 2 ? 12 : 16;
            for (int bytes = 1 + random() % 4; bytes > 0; --bytes)
                sound[first + random() % count] = static_cast<char>(random());
            loadAndDecode(sound) ? ++loaded : ++refused;
        }
        // Written only after the last header, so finding this line at the end of the log shows
        // that the loop was completed.
        Base::logWrite("loaded %i, refused %i\n", loaded, refused);
    });
    std::string log = readLog(dir.path());
    EXPECT_EQ(0, result) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_TRUE(RuntimeTest::matches(log, "*\nloaded #, refused #\n")) << log.size();
}

namespace {

bool sSeekRefused = false;
int (*sRealSeek)(SDL_RWops*, int, int) = nullptr;

// Stands in for the stream's own seek and passes calls on until the flag is set. Decoders seek
// while they open a sound, so refusing from the beginning would fail the load and not the rewind.
int refusingSeek(SDL_RWops* context, int offset, int whence) {
    return sSeekRefused ? -1 : sRealSeek(context, offset, whence);
}

} // namespace

TEST(SoundPanics, ALoopThatCannotRewindEndsTheProcessFromTheAudioThread) {
    TempDir dir;
    Base::ResourceWriter none;
    int result = RuntimeTest::loadInChild(dir, none.finish(), [](Base::Syscall&) {
        // Static because the audio thread goes on reading this memory until the process ends.
        static const std::string wav = Base::makeWav(44100, 2, std::vector<int16_t>(2000, 100));
        SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
        sRealSeek = rw->seek;
        rw->seek = refusingSeek;
        Base::loadSample(rw);
        // Both changes are made under the lock, so the audio thread can't see the endless loop
        // while seeking still works.
        SDL_LockAudio();
        sSeekRefused = true;
        Base::gChannels[0].loops = 0; // for ever: the end of the sample asks for a rewind
        SDL_UnlockAudio();
        Base::startChannel();
        // The sound lasts about 23 ms, so the rewind is due almost at once; 5 s is only the upper
        // bound. The panic comes from the audio thread while this thread sleeps.
        SDL_Delay(5000);
        std::_Exit(99); // the panic did not end the process
    });
    EXPECT_EQ(status(80001), result);
    std::string log = readLog(dir.path());
    EXPECT_TRUE(RuntimeTest::matches(log,
                                     "*\nBFE in audio @ line #\nErrorExit 80001\n"
                                     "Velora Panic 80001\n\nThe SDL subsystem reports: "
                                     "\"Failed to loop sound\"\n"))
        << log;
}

namespace {

// A sound seed of the sound fuzzer: its MIME type and its encoded bytes.
struct Seed {
    std::string mime;
    std::string sound;
};

// A seed file is the MIME type, a zero byte, then the encoded sound. VL_SOURCE_DIR has to be set
// to the root of the source tree.
Seed soundSeed(const std::string& name) {
    std::string file = TestSupport::readFile(std::string(std::getenv("VL_SOURCE_DIR")) +
                                             "/fuzz/corpus/sound_fuzz/" + name);
    size_t zero = file.find('\0');
    EXPECT_NE(std::string::npos, zero) << name << " is missing or has no MIME type";
    // EXPECT only records the failure, so the function has to leave here itself: npos + 1 is 0,
    // and the whole file would otherwise be returned as the sound.
    if (zero == std::string::npos)
        return {};
    return {file.substr(0, zero), file.substr(zero + 1)};
}

// Plays `sound` as resource 1 under `mime` in a child that lets the mixer decode for a while.
int playInChild(const TempDir& dir, const std::string& mime, const std::string& sound) {
    Base::ResourceWriter writer;
    writer.sound(mime, sound);
    return RuntimeTest::loadInChild(dir, writer.finish(), [](Base::Syscall&) {
        Base::playSoundResource(1);
        // Decoding goes on in the audio thread after playSoundResource returns; without the wait
        // the child could end before the decoder reaches the bytes that matter.
        SDL_Delay(300);
    });
}

// A Creative Voice file of 800 8-bit samples at 8000 Hz: a format no phone sound uses.
std::string makeVoc() {
    std::string voc = "Creative Voice File\x1a";
    // The length is given because the bytes contain a zero. The first two say where the data
    // starts: 0x1a = 26, which is the 20 bytes above and these 6.
    voc += std::string("\x1a\x00\x0a\x01\x29\x11", 6);
    // The block's length 0x0322 = 802 covers its two format bytes and 800 samples. The rate byte
    // 0x83 = 131 means 1000000 / (256 - 131) = 8000 Hz.
    voc += std::string("\x01\x22\x03\x00\x83\x00", 6); // sound data: 802 bytes, 8000 Hz, 8-bit
    for (int i = 0; i < 800; ++i)
        voc += static_cast<char>(128 + (i % 20) * 6 - 60);
    // A block of type 0 ends the file.
    voc += '\0';
    return voc;
}

} // namespace

// Two sounds of a few hundred bytes crash SDL_sound's decoders: Shorten's probe on 21 bytes
// starting "ajkg", and the MP3 decoder on a frame header and noise, on the audio thread. Under
// any MIME type the program ends with the undecodable sound's panic or plays, never by a signal.
TEST(SoundPanics, SoundsThatCrashTheirDecoderAreUndecodableSounds) {
    for (const char* name : {"shorten-probe", "mp3-decode"}) {
        const Seed seed = soundSeed(name);
        // Its own type leads straight to the decoder it was made for, the two other audio types to
        // a decoder that doesn't fit, and text/plain and the empty type to the probe.
        for (const std::string& mime : {seed.mime,
                                        std::string("audio/x-wav"),
                                        std::string("audio/mpeg"),
                                        std::string("text/plain"),
                                        std::string()}) {
            TempDir dir;
            int result = playInChild(dir, mime, seed.sound);
            std::string log = readLog(dir.path());
            // Which of the two results comes out may depend on the type, so both are accepted
            // here. An end by a signal matches neither.
            EXPECT_TRUE(result == 0 || result == status(80002))
                << name << " as \"" << mime << "\": " << result << "\n"
                << log;
            if (result == 0)
                EXPECT_NE(std::string::npos, log.find("\nusing decoder:\n")) << name << mime;
            else
                EXPECT_NE(std::string::npos, log.find("\nSDL_sound says: ")) << name << mime;
        }
        // Under its own type the crash itself is what refuses it.
        TempDir dir;
        // Stricter than the loop above: with the matching type, playing isn't accepted, and the
        // log has to name a signal as the reason.
        EXPECT_EQ(status(80002), playInChild(dir, seed.mime, seed.sound)) << name;
        EXPECT_TRUE(RuntimeTest::matches(readLog(dir.path()),
                                         "*\nSDL_sound says: A decoder crashed on this sound "
                                         "(signal #*)\nBFE in audio @ line #\nErrorExit 80002\n*"))
            << name << "\n"
            << readLog(dir.path());
    }
}

// The MIME type chooses the decoder for the phone sound types; any other type leaves the choice
// to SDL_sound's probe among the decoders phone sounds use.
TEST(SoundChoice, TheMimeTypeChoosesTheDecoder) {
    const std::string wav = Base::makeWav(8000, 1, std::vector<int16_t>(800, 100));
    const std::string au = makeAu(8000, 1, 800);
    struct Case {
        const char* mime;
        std::string sound;
        const char* log; // the decoder's description, or the reason it was refused
    } cases[] = {
        {"audio/x-wav", wav, "using decoder:\nMicrosoft WAVE audio format\n"},
        {"audio/wav", wav, "using decoder:\nMicrosoft WAVE audio format\n"},
        {"AUDIO/X-WAV", wav, "using decoder:\nMicrosoft WAVE audio format\n"},
        {"audio/basic", au, "using decoder:\nSun/NeXT audio file format\n"},
        {"audio/x-au", au, "using decoder:\nSun/NeXT audio file format\n"},
        {"text/plain", wav, "using decoder:\nMicrosoft WAVE audio format\n"},
        {"", au, "using decoder:\nSun/NeXT audio file format\n"},
        {"audio/mpeg", wav, "SDL_sound says: Not a sound for the MP3 decoder"},
        {"audio/mp3", wav, "SDL_sound says: Not a sound for the MP3 decoder"},
        {"audio/x-wav", au, "SDL_sound says: Not a sound for the WAV decoder"},
        {"audio/midi", wav, "SDL_sound says: "},
        {"audio/x-midi", wav, "SDL_sound says: "},
        {"application/octet-stream",
         makeVoc(),
         "SDL_sound says: Creative Labs Voice format is not a decoder for phone sounds"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        int result = playInChild(dir, c.mime, c.sound);
        std::string log = readLog(dir.path());
        // The expected log text also decides the expected exit: one that begins with "using" means
        // the sound plays, anything else means panic 80002.
        bool plays = std::string(c.log).rfind("using", 0) == 0;
        EXPECT_EQ(plays ? 0 : status(80002), result) << c.mime << "\n" << log;
        EXPECT_NE(std::string::npos, log.find(c.log)) << c.mime << "\n" << log;
    }
}

TEST(SoundChoice, PhoneSoundTypesNameTheirDecoders) {
    struct Case {
        const char* mime;
        const char* first; // null: the probe chooses
    } cases[] = {
        {"audio/x-wav", "WAV"},
        {"audio/wav", "WAV"},
        {"Audio/Wav", "WAV"},
        {"audio/basic", "AU"},
        {"audio/x-au", "AU"},
        {"audio/midi", "MIDI"},
        {"audio/x-midi", "MIDI"},
        {"audio/mpeg", "MP3"},
        {"audio/mp3", "MP3"},
        {"audio/ogg", nullptr},
        {"audio/x-wav ", nullptr},
        {"audio/x-shorten", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const char* const* extensions = Base::extensionsForMime(c.mime);
        if (!c.first) {
            // Upper and lower case don't matter, but otherwise the type has to match in full:
            // "audio/x-wav " with its trailing space is left to the probe.
            EXPECT_EQ(nullptr, extensions) << c.mime;
            continue;
        }
        // An ASSERT, because the next line reads through the pointer.
        ASSERT_NE(nullptr, extensions) << c.mime;
        EXPECT_STREQ(c.first, extensions[0]) << c.mime;
    }
}
