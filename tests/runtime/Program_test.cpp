/*
 * Runs the whole program, or the kit's VeloraEmu script around it, and judges each run from
 * outside by exit status, log and standard error. Most tests write a resources file into a
 * temporary folder, start the program there with runProgram and match the log. Tests that need key
 * presses or a look at the screen call processEntry in a child process instead, with a detached
 * thread that waits for the main loop and then feeds SDL's queue. The emulator tests need
 * VL_KIT_DIR in the environment and vary the variables and options that the script gets.
 */
#include "RuntimeTestSupport.h"

#include "base/Log.h"
#include "base/ResourceWriter.h"
#include "sdl/Display.h"
#include "sdl/Runtime.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using RuntimeTest::ProgramRun;
using RuntimeTest::runProgram;
using RuntimeTest::status;
using TestSupport::TempDir;

namespace {

// Builds a resource file whose single entry is half a second of constant sound: 44100 values over
// two channels are 22050 frames at 44100 Hz. The constant level lets the output be checked value
// by value.
std::string wavResources() {
    Base::ResourceWriter writer;
    writer.sound("audio/x-wav", Base::makeWav(44100, 2, std::vector<int16_t>(44100, 16384)));
    return writer.finish();
}

// Runs the whole program in a child of this test, pushing each batch of events into SDL's queue
// once the program has reached its main loop; between batches it waits 300 ms and logs "still
// running" (which only appears when the batch before did not end the program).
int runWithEvents(const TempDir& dir,
                  const std::string& kit,
                  std::vector<std::vector<SDL_Event>> batches) {
    return RuntimeTest::runChild(dir.path(), [&] {
        RuntimeTest::useDummyDrivers(kit);
        // Takes its own copy of batches and is detached because nobody joins it: the main thread
        // goes on into processEntry, and the end of the process ends this thread too.
        std::thread([batches] {
            while (Base::gRuntimeState != Base::RuntimeState::Running)
                SDL_Delay(5);
            for (size_t i = 0; i < batches.size(); ++i) {
                // No wait before the first batch, so a single batch logs no "still running" and
                // two batches log it once.
                if (i > 0) {
                    SDL_Delay(300);
                    Base::logWrite("still running\n");
                }
                for (SDL_Event event : batches[i])
                    SDL_PushEvent(&event);
            }
        }).detach();
        // argv needs writable strings and, as in main, a null pointer after the last of them.
        char name[] = "runtimehost";
        char* argv[] = {name, nullptr};
        Base::processEntry(1, argv);
    });
}

// Zeroes the event first, so modifiers, scan code and state are 0 whatever the type.
SDL_Event key(SDLKey sym, Uint8 type = SDL_KEYDOWN) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.keysym.sym = sym;
    return event;
}

// Needs a surface of 4 bytes a pixel and a point inside it. pitch counts bytes and may include
// padding, so the row offset is added before the cast to 32-bit pixels.
uint32_t& pixelOf(SDL_Surface* surface, int x, int y) {
    return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                        y * surface->pitch + x * 4);
}

} // namespace

TEST(Program, WithoutResourcesThePanicIsResourceHandleOutOfBounds) {
    TempDir dir;
    // No resources file is written for this run. The panic arrives as 67, the low eight bits of
    // 40003.
    ProgramRun run = runProgram(dir.path(), RuntimeTest::makeKit(dir));
    EXPECT_EQ(status(40003), run.status);
    EXPECT_TRUE(RuntimeTest::matches(run.log,
                                     "PerformanceFrequency: 1000000000\n"
                                     "StartCount: #\n"
                                     "fmt->BitsPerPixel 32\n*"))
        << run.log;
    EXPECT_NE(std::string::npos,
              run.log.find("ErrorExit 40003\nVelora Panic 40003\n\n\"Resource handle out of "
                           "bounds\"\n"));
    EXPECT_NE(std::string::npos, run.errors.find("\"Resource handle out of bounds\""));
}

TEST(Program, ResourceOneAsAnImageIsInvalidResourceType) {
    TempDir dir;
    Base::ResourceWriter writer;
    // The image becomes the first resource, the place that holds the sound in wavResources.
    writer.image(RuntimeTest::testPng());
    dir.write("resources", writer.finish());
    ProgramRun run = runProgram(dir.path(), RuntimeTest::makeKit(dir));
    EXPECT_EQ(status(40001), run.status);
    EXPECT_NE(std::string::npos, run.log.find("ErrorExit 40001\n")) << run.log;
}

TEST(Program, MalformedResourcesEndCleanlyWithZero) {
    TempDir dir;
    // Five bytes and no more. Unlike a missing file, which panics with 40003, this one is reported
    // by two Failure lines, and the run ends with 0 and without an ErrorExit.
    dir.write("resources", "VLRS\x81");
    ProgramRun run = runProgram(dir.path(), RuntimeTest::makeKit(dir));
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos,
              run.log.find("Failure in Syscall @ line 59\nFailure in main @ line"))
        << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("ErrorExit")) << run.log;
}

TEST(Program, WithoutVeloradirThePanicIs80003) {
    TempDir dir;
    ProgramRun run = runProgram(dir.path(), "");
    EXPECT_EQ(status(80003), run.status);
    EXPECT_NE(std::string::npos, run.log.find("VELORADIR could not be found")) << run.log;
    EXPECT_NE(std::string::npos, run.log.find("ErrorExit 80003\n"));
}

TEST(Program, AFailedInitialisationEndsAsPanicOne) {
    TempDir dir;
    dir.write("resources", wavResources());
    // The resources are the ones that other tests run with, while the kit path is never created,
    // so the failure comes from the kit alone.
    ProgramRun run = runProgram(dir.path(), dir.file("kit-without-font"));
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(RuntimeTest::matches(run.log,
                                     "*Failure in SyscallImpl @ line #\n"
                                     "Failure in main @ line #\nErrorExit 1\n*"))
        << run.log;
}

TEST(Program, OnASixteenBitDisplayThePanicIs80007) {
    RuntimeTest::XServer server(16);
    // An empty display name means that the server did not start; going on would test the missing
    // server and not the colour depth.
    ASSERT_FALSE(server.display().empty()) << "Xvfb (package xvfb) did not start";
    TempDir dir;
    dir.write("resources", wavResources());
    // Xlib keeps two small strings it never frees; under the leak checker that is not ours.
    const std::string suppressions = dir.write("lsan.supp", "leak:libX11.so\n");
    ProgramRun run = runProgram(dir.path(),
                                RuntimeTest::makeKit(dir),
                                "",
                                15,
                                {"SDL_VIDEODRIVER=x11",
                                 "DISPLAY=" + server.display(),
                                 "LSAN_OPTIONS=suppressions=" + suppressions});
    EXPECT_EQ(status(80007), run.status) << run.log;
    // 16 bits are 2 bytes a pixel, hence the 2 in the message where 4 is needed.
    EXPECT_TRUE(RuntimeTest::matches(run.log,
                                     "*\nfmt->BitsPerPixel 16\n*"
                                     "\nFailure, not 4: gScreen->format->BytesPerPixel = 2\n"
                                     "in SyscallImpl @ line #\nErrorExit 80007\n"
                                     "Velora Panic 80007\n\nThe SDL subsystem reports: \"The "
                                     "screen is not set to 32-bit color depth\"\n"))
        << run.log;
}

TEST(Program, ASoundOfZeroHertzIsAnUndecodableSound) {
    TempDir dir;
    std::string wav = Base::makeWav(44100, 2, std::vector<int16_t>(4000, 100));
    // The string built here holds four real zero bytes, where a plain literal would end at the
    // first. The length of the file stays the same, so the chunk sizes still hold.
    wav.replace(24, 4, std::string(4, '\0')); // the rate field of the format chunk
    Base::ResourceWriter writer;
    writer.sound("audio/x-wav", wav);
    dir.write("resources", writer.finish());
    ProgramRun run = runProgram(dir.path(), RuntimeTest::makeKit(dir));
    EXPECT_EQ(status(80002), run.status) << run.log;
    EXPECT_TRUE(RuntimeTest::matches(run.log,
                                     "*\nSDL_sound says: Unsupported sound format: 0 Hz, 2 "
                                     "channels, sample format 0x8010\nBFE in audio @ line #\n"
                                     "ErrorExit 80002\n*"))
        << run.log;
}

TEST(Program, WindowCloseEndsWithZeroAfterTheSoundStarted) {
    TempDir dir;
    dir.write("resources", wavResources());
    // The decoder line is the sign that the sound was opened. The close comes after it, so the log
    // must show both, in that order.
    ProgramRun run = runProgram(dir.path(), RuntimeTest::makeKit(dir), "using decoder");
    EXPECT_EQ(0, run.status) << run.log;
    EXPECT_TRUE(RuntimeTest::matches(run.log,
                                     "*Type 4, size #\nResLoad complete\n\nusing decoder:\n"
                                     "Microsoft WAVE audio format\nn*\n\n*"))
        << run.log;
    EXPECT_TRUE(RuntimeTest::matches(run.log, "*\nSDL_QUIT @ #\nExit 0\n")) << run.log;
}

TEST(Program, TheSoundReachesTheDeviceOnceAtFullVolume) {
    TempDir dir;
    dir.write("resources", wavResources());
    // The disk driver writes to a file what a device would have played, so the test can read the
    // output back.
    ProgramRun run = runProgram(dir.path(),
                                RuntimeTest::makeKit(dir),
                                "using decoder",
                                15,
                                {"SDL_AUDIODRIVER=disk",
                                 "SDL_DISKAUDIODELAY=1",
                                 "SDL_DISKAUDIOFILE=" + dir.file("out.raw")},
                                {},
                                500);
    ASSERT_EQ(0, run.status) << run.log;
    std::string out = TestSupport::readFile(dir.file("out.raw"));
    std::vector<int16_t> samples(out.size() / 2);
    // Copied as 16-bit values in the machine's own byte order; an odd last byte would be left out.
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    // Silence until the sample starts, then every one of its 44100 values once, then silence.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    // Fails before the loop could read past the end. If nothing but silence was written, first
    // equals samples.size() and the check fails too.
    ASSERT_LE(first + 44100, samples.size());
    // The input level 16384 comes out as 16383. A gap or a wrong volume shows here, a second play
    // as a non-zero value in the loop after this one.
    for (size_t i = first; i < first + 44100; ++i)
        ASSERT_EQ(16383, samples[i]) << i;
    for (size_t i = first + 44100; i < samples.size(); ++i)
        ASSERT_EQ(0, samples[i]) << i;
}

TEST(Program, TheKitsEmulatorStartsItInTheResourceFolder) {
    TempDir dir;
    dir.write("Output/resources", wavResources());
    std::string emulator = std::string(std::getenv("VL_KIT_DIR")) + "/bin/VeloraEmu";
    // The path after -program is never created, and the run still has to end with 0. The resource
    // file is already called resources, so the log is expected in the same folder.
    ProgramRun run = runProgram(dir.file("Output"),
                                RuntimeTest::makeKit(dir),
                                "using decoder",
                                15,
                                {"VL_BUILD_DIR=" VL_BUILD_DIR},
                                {"/bin/bash",
                                 emulator,
                                 "-program",
                                 dir.file("Output/program"),
                                 "-resource",
                                 dir.file("Output/resources"),
                                 "-resolution",
                                 "240",
                                 "320"});
    EXPECT_EQ(0, run.status) << run.log << run.errors;
    EXPECT_TRUE(RuntimeTest::matches(run.log, "*\nSDL_QUIT @ #\nExit 0\n")) << run.log;
    EXPECT_NE(std::string::npos, run.errors.find("at 240 x 320")) << run.errors;
}

TEST(Program, TheKitsEmulatorRunsTheRuntimehostItIsGiven) {
    TempDir dir;
    dir.write("Output/resources", wavResources());
    std::string emulator = std::string(std::getenv("VL_KIT_DIR")) + "/bin/VeloraEmu";
    ProgramRun run =
        runProgram(dir.file("Output"),
                   RuntimeTest::makeKit(dir),
                   "using decoder",
                   15,
                   {"VL_RUNTIMEHOST=" VL_RUNTIMEHOST, "VL_BUILD_DIR=" + dir.file("no-build")},
                   {"/bin/bash", emulator, "-resource", dir.file("Output/resources")});
    EXPECT_EQ(0, run.status) << run.log << run.errors;
    EXPECT_TRUE(RuntimeTest::matches(run.log, "*\nSDL_QUIT @ #\nExit 0\n")) << run.log;
}

// The build tree's kit is a whole kit: it has the font, and its emulator finds the runtimehost
// of the build folder it lies in.
TEST(Program, TheBuildTreesKitRunsItWithItsOwnFont) {
    TempDir dir;
    dir.write("Output/resources", wavResources());
    // The kit is used where it lies, without makeKit. VL_BUILD_DIR names a folder that is never
    // created, so the script cannot take the host from there.
    const std::string kit = std::getenv("VL_KIT_DIR");
    ProgramRun run = runProgram(
        dir.file("Output"),
        kit,
        "using decoder",
        15,
        {"VL_BUILD_DIR=" + dir.file("no-build")},
        {"/bin/bash", kit + "/bin/VeloraEmu", "-resource", dir.file("Output/resources")});
    EXPECT_EQ(0, run.status) << run.log << run.errors;
    EXPECT_TRUE(RuntimeTest::matches(run.log, "*\nSDL_QUIT @ #\nExit 0\n")) << run.log;
}

bool anyFileMatches(const char* pattern) {
    // Zeroed so that globfree gets a valid object even when glob finds nothing and returns
    // GLOB_NOMATCH.
    glob_t found{};
    bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

// A Unix socket at `path`, as a sound server leaves one; nothing listens on it.
void makeSocket(const std::string& path) {
    // The ASSERT macros return from the function they stand in, which therefore has to return
    // void. A failure here marks the test as failed, but the caller goes on.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array (108 bytes on Linux); a strictly smaller path leaves room
    // for the zero that strcpy adds.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) << path;
    // Closing the descriptor leaves the socket's file in the folder, and the file is all that
    // these cases need.
    close(fd);
}

// Without a sound server or device the runtime cannot open audio and panics before its window
// shows: the kit's emulator gives it SDL's dummy audio then, unless the user chose a driver.
TEST(Program, TheKitsEmulatorRunsWithoutSoundWhereThereIsNoSoundToBeHad) {
    // With a device present, the "nothing" case would have sound to use and its expected message
    // would not come.
    if (anyFileMatches("/dev/snd/pcm*"))
        GTEST_SKIP() << "this machine has a sound device";
    const char kLine[] = "VeloraEmu: no sound server or device found; running without sound";
    struct Case {
        const char* name;
        const char* socket; // made in XDG_RUNTIME_DIR, "" for none
        bool driverChosen;
        bool dummyExpected;
    } cases[] = {
        {"nothing", "", false, true},
        {"pulse", "pulse/native", false, false},
        {"pipewire", "pipewire-0", false, false},
        {"chosen", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("Output/resources", wavResources());
        std::string sockets = dir.file("run");
        // Made for every case, so in "nothing" an empty pulse folder is there and must not pass
        // for a sound server.
        std::filesystem::create_directories(sockets + "/pulse");
        if (*c.socket != 0)
            makeSocket(sockets + "/" + c.socket);
        std::vector<std::string> command = {"/usr/bin/env"};
        // env takes the variable out again, whatever the environment held, so that the script sees
        // no chosen driver. The order of the command counts: env reads its options first, then the
        // assignments, then the program to run.
        if (!c.driverChosen)
            command.insert(command.end(), {"-u", "SDL_AUDIODRIVER"});
        command.insert(command.end(),
                       {"XDG_RUNTIME_DIR=" + sockets,
                        "/bin/bash",
                        std::string(std::getenv("VL_KIT_DIR")) + "/bin/VeloraEmu",
                        "-resource",
                        dir.file("Output/resources")});
        ProgramRun run = runProgram(dir.file("Output"),
                                    RuntimeTest::makeKit(dir),
                                    "using decoder",
                                    15,
                                    {"VL_BUILD_DIR=" VL_BUILD_DIR},
                                    command);
        EXPECT_EQ(c.dummyExpected, run.errors.find(kLine) != std::string::npos) << run.errors;
        // In the two socket cases nothing listens, so the runtime may fail to open audio; there
        // only the absence of the message is checked.
        if (c.dummyExpected || c.driverChosen) {
            EXPECT_EQ(0, run.status) << run.log << run.errors;
            EXPECT_TRUE(RuntimeTest::matches(run.log, "*\nSDL_QUIT @ #\nExit 0\n")) << run.log;
        }
    }
}

TEST(Program, TheKitsEmulatorRefusesAnOptionWithoutItsValues) {
    TempDir dir;
    std::string emulator = std::string(std::getenv("VL_KIT_DIR")) + "/bin/VeloraEmu";
    // In the second case -resource has its value and -resolution has one of its two, so the
    // complaint must name the later option.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-resource"}, "-resource needs 1 value"},
        {{"-resource", "x", "-resolution", "240"}, "-resolution needs 2 values"},
        {{"-program"}, "-program needs 1 value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"/bin/bash", emulator};
        command.insert(command.end(), c.args.begin(), c.args.end());
        // No kit and no resources are given: the script has to stop at its arguments, before it
        // would need either.
        ProgramRun run = runProgram(dir.path(), "", "", 15, {}, command);
        EXPECT_EQ(2, run.status) << c.message;
        EXPECT_NE(std::string::npos, run.errors.find(c.message)) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("usage: VeloraEmu")) << run.errors;
    }
}

TEST(Program, KeypadZeroEndsWithZeroButTheMainKeyboardZeroDoesNot) {
    TempDir dir;
    dir.write("resources", wavResources());
    std::string kit = RuntimeTest::makeKit(dir);
    // The first batch presses keys that must not end the program: the main 0, down and up, and
    // keypad 5. The pause and its log line come next, and only then keypad 0. An early end would
    // leave "still running" out of the log.
    EXPECT_EQ(
        0,
        runWithEvents(
            dir, kit, {{key(SDLK_0), key(SDLK_0, SDL_KEYUP), key(SDLK_KP5)}, {key(SDLK_KP0)}}));
    std::string log = RuntimeTest::readLog(dir.path());
    EXPECT_TRUE(RuntimeTest::matches(log, "*\n\nstill running\nExit 0\n")) << log;
}

TEST(Program, PageUpShowsTheScreenAgainAtTheNewScale) {
    TempDir dir;
    dir.write("resources", wavResources());
    std::string kit = RuntimeTest::makeKit(dir);
    int result = RuntimeTest::runChild(dir.path(), [&] {
        RuntimeTest::useDummyDrivers(kit);
        std::thread([] {
            while (Base::gRuntimeState != Base::RuntimeState::Running)
                SDL_Delay(5);
            // A mark the program never draws itself: only a present brings it to the window. The
            // main thread is waiting for an event meanwhile.
            const uint32_t mark = 0x00FF8040;
            pixelOf(Base::gBackBuffer, 10, 20) = mark;
            SDL_Event up = key(SDLK_PAGEUP);
            SDL_PushEvent(&up);
            bool shown = false;
            // Looks for up to about 3 s (300 times 10 ms) and reads gScreen anew each time, since
            // a change of scale can replace the surface.
            for (int tick = 0; tick < 300 && !shown; ++tick) {
                SDL_Delay(10);
                SDL_Surface* screen = Base::gScreen;
                // A width of 352 is twice the 176 of scale 1. At scale 2 the point (10, 20) covers
                // x 20 to 21 and y 40 to 41, so (21, 41) is the far corner of its block.
                shown = screen && screen->w == 352 && pixelOf(screen, 21, 41) == mark;
            }
            // The verdict goes into the log, because an EXPECT that fails in the child would not
            // reach the test in the parent.
            Base::logWrite(shown ? "shown at scale 2\n" : "not shown at scale 2\n");
            // Sent whether or not the mark was seen, so that the child ends and its log can be
            // read.
            SDL_Event zero = key(SDLK_KP0);
            SDL_PushEvent(&zero);
        }).detach();
        char name[] = "runtimehost";
        char* argv[] = {name, nullptr};
        Base::processEntry(1, argv);
    });
    EXPECT_EQ(0, result);
    std::string log = RuntimeTest::readLog(dir.path());
    EXPECT_TRUE(RuntimeTest::matches(log, "*\nshown at scale 2\nExit 0\n")) << log;
}

TEST(Program, EscapeClosesLikeTheWindow) {
    TempDir dir;
    dir.write("resources", wavResources());
    std::string kit = RuntimeTest::makeKit(dir);
    // Ends with 0 as a window close does, but the log names the key in place of SDL_QUIT.
    EXPECT_EQ(0, runWithEvents(dir, kit, {{key(SDLK_ESCAPE)}}));
    std::string log = RuntimeTest::readLog(dir.path());
    EXPECT_TRUE(RuntimeTest::matches(log, "*\nSDLK_ESCAPE @ #\nExit 0\n")) << log;
}

// Closing while the sound plays must never hang in the exit's audio teardown: the exit held the
// mixer lock while closing the device, which waits for the audio thread, which can be waiting for
// that lock. Two hundred exits, several at a time, with the disk driver writing as fast as it can
// and the audio thread's locks slowed (vl_slow_audio_lock) so that the race is met on most runs,
// not one in thirty. Not under the sanitizers: their runtime must be the first library loaded.
TEST(Program, TwoHundredExitsWhileTheSoundPlaysNeverHang) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime cannot come after a preloaded library";
#else
    TempDir dir;
    const std::string kit = RuntimeTest::makeKit(dir);
    const std::string resources = wavResources();
    const int kRuns = 200, kWorkers = 8;
    std::atomic<int> next{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    auto worker = [&] {
        // next++ hands each run number to one worker. Numbers 0 to 199 are run; each of the eight
        // workers stops on its first number from 200 up, which leaves next at 208.
        for (int run; (run = next++) < kRuns;) {
            // A folder for each run, so that the logs of runs at the same time stay apart.
            const std::string folder = dir.file("run" + std::to_string(run));
            dir.write("run" + std::to_string(run) + "/resources", resources);
            ProgramRun result = runProgram(folder,
                                           kit,
                                           "using decoder",
                                           10,
                                           {"SDL_AUDIODRIVER=disk",
                                            "SDL_DISKAUDIODELAY=0",
                                            "SDL_DISKAUDIOFILE=/dev/null",
                                            "LD_PRELOAD=" VL_SLOW_AUDIO_LOCK});
            // A hung exit is ended by the close watchdog, with status 0 but its line in the log.
            bool hung = result.timedOut || result.log.find("ExitCallback") != std::string::npos;
            if (result.status != 0 || hung) {
                // Several workers can fail at once, so the vector is changed only under the lock.
                // The log is kept with the message because only the first failure is printed at
                // the end.
                std::lock_guard<std::mutex> guard(failuresLock);
                std::string what = hung ? "hung" : "status " + std::to_string(result.status);
                failures.push_back("run " + std::to_string(run) + ": " + what + "\n" + result.log);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back(worker);
    for (std::thread& thread : workers)
        thread.join();
    // All workers are joined by now, so failures is read without the lock.
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRuns << " failed; first:\n"
                                  << (failures.empty() ? "" : failures.front());
#endif
}

namespace {

// The log of the one run below `temporary` (the folder the emulator made there), "" before it.
std::string temporaryLog(const std::string& temporary) {
    // Takes the first folder it meets, so there must be no more than one run at a time. The
    // iterator throws when temporary does not exist, so the caller creates it first.
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        if (entry.is_directory())
            return TestSupport::readFile(entry.path().string() + "/log.txt");
    return "";
}

// What is left below `temporary` but its marker file.
std::string leftIn(const std::string& temporary) {
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        if (entry.path().filename() != ".keep")
            left += entry.path().string() + "\n";
    return left;
}

// Runs the kit's emulator on `resource` with TMPDIR = `temporary`; when `until` is not empty,
// sends it SIGTERM once the runtime's log holds it. The exit status, -1 for a signal or a hang.
int runEmulator(const std::string& resource,
                const std::string& temporary,
                const std::vector<std::string>& environment,
                const std::string& until) {
    const std::string emulator = std::string(std::getenv("VL_KIT_DIR")) + "/bin/VeloraEmu";
    pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer it is given and wants it writable, hence a copy. Nothing needs
        // to free the copies, as exec replaces the process.
        for (const std::string& assignment : environment)
            putenv(strdup(assignment.c_str()));
        // Set after the list, so it wins over a TMPDIR given in environment.
        setenv("TMPDIR", temporary.c_str(), 1);
        execl("/bin/bash", "bash", emulator.c_str(), "-resource", resource.c_str(), nullptr);
        // Reached only when exec fails. _exit skips the exit handlers and the unflushed output
        // that fork copied from the test process.
        _exit(127);
    }
    bool signalled = false;
    // 1500 looks, 10 ms apart, give the run about 15 s. WNOHANG keeps waitpid from blocking, so
    // the log can be read between looks.
    for (int tick = 0; tick < 1500; ++tick) {
        int state = 0;
        if (waitpid(pid, &state, WNOHANG) == pid)
            return WIFEXITED(state) ? WEXITSTATUS(state) : -1;
        if (!until.empty() && !signalled &&
            temporaryLog(temporary).find(until) != std::string::npos) {
            // pid is the shell that runs the script, so the signal goes to the script and not
            // straight to the runtime. signalled keeps it to one.
            kill(pid, SIGTERM);
            signalled = true;
        }
        usleep(10000);
    }
    // Still running after all the looks. SIGKILL cannot be caught, and the waitpid after it reaps
    // the process so that no zombie stays.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

// The kit's emulator gives runtimehost a folder of its own when the resource file has another
// name; that folder goes on every way the run ends: a close, a panic, the runtime killed by a
// signal.
TEST(Program, TheKitsEmulatorRemovesItsTemporaryFolderHoweverTheRunEnds) {
    Base::ResourceWriter image;
    image.image(RuntimeTest::testPng());
    // The expected statuses are 0 for the close, 65 for the panic (the low eight bits of 40001)
    // and 137 for the killed host, since a shell reports a death by signal 9 as 128 + 9.
    struct Case {
        const char* name;
        std::string resources;
        bool realHost; // else a stand-in that kills itself
        const char* until;
        int status;
    } cases[] = {
        {"closed", wavResources(), true, "using decoder", 0},
        {"panic", image.finish(), true, "", status(40001)},
        {"killed", "", false, "", 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string temporary = dir.file("tmp");
        // Creates the folder along with the file: temporaryLog and leftIn list it and would throw
        // if it were not there.
        dir.write("tmp/.keep", "");
        // The name is not resources, which is what makes the emulator set up a temporary folder.
        const std::string resource = dir.write("Output/program.res", c.resources);
        std::string host = VL_RUNTIMEHOST;
        if (!c.realHost) {
            // $$ is the process id of the shell running this script, so it dies by SIGKILL and
            // cannot clean up after itself; only the emulator can. The script needs the execute
            // bit to be started by its path.
            host = dir.write("killed-host.sh", "#!/bin/sh\nkill -KILL $$\n");
            chmod(host.c_str(), 0755);
        }
        std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy",
                                                "SDL_AUDIODRIVER=dummy",
                                                "VELORADIR=" + RuntimeTest::makeKit(dir),
                                                "VL_RUNTIMEHOST=" + host};
        EXPECT_EQ(c.status, runEmulator(resource, temporary, environment, c.until)) << c.name;
        EXPECT_EQ("", leftIn(temporary)) << c.name;
    }
}

// Sounds that crash SDL_sound's decoders end the real program with the undecodable sound's panic
// (its text on standard error too), not with a signal and an unfinished log.
TEST(Program, SoundsThatCrashTheirDecoderEndAsPanic80002) {
    for (const char* name : {"shorten-probe", "mp3-decode"}) {
        TempDir dir;
        std::string payload = TestSupport::readFile(std::string(std::getenv("VL_SOURCE_DIR")) +
                                                    "/fuzz/corpus/sound_fuzz/" + name);
        // A seed that could not be read would end the run in some other way and say nothing about
        // the decoders.
        ASSERT_FALSE(payload.empty()) << name;
        Base::ResourceWriter writer;
        writer.binary(payload); // the seed is a sound resource: MIME type, 0 byte, sound
        dir.write("resources", writer.finish());
        ProgramRun run = runProgram(dir.path(), RuntimeTest::makeKit(dir));
        // A normal exit with 130, the low eight bits of 80002, and not a death by the decoder's
        // signal.
        EXPECT_EQ(status(80002), run.status) << name << "\n" << run.log;
        EXPECT_TRUE(RuntimeTest::matches(run.log,
                                         "*\nSDL_sound says: A decoder crashed on this sound "
                                         "*\nErrorExit 80002\n*"))
            << name << "\n"
            << run.log;
        EXPECT_NE(std::string::npos, run.errors.find("Velora Panic 80002")) << run.errors;
    }
}
