// The program's life as a whole: its entry (what SDL's console wrapper does, then main), the
// start-up, the main loop and the orderly exit RuntimeExit. Main thread, except that a panic on
// another thread also ends here (see RuntimeExit).
#pragma once

#include <atomic>

namespace Base {

enum class RuntimeState { Starting, Loading, Running, Closing, Ended };

// Where the program stands; other threads only read it.
extern std::atomic<RuntimeState> gRuntimeState;
// Set once the process has begun to end (RuntimeExit or the static teardown), so that a panic
// from then on ends the process at once instead of running the exit a second time.
extern std::atomic<bool> gExitStarted;

// What SDL's console entry wrapper does around main: SDL_Init with no parachute, SDL_Quit at
// exit, then main; its result becomes the exit status.
int processEntry(int argc, char** argv);

// runtimehost's main: start-up, resource load, sound, black screen, main loop.
int runtimeMain(int argc, char** argv);

// The orderly exit: audio (closed without the audio lock), connections, network, timer mutex and
// back buffer taken down, then exit with the code. Never returns.
[[noreturn]] void RuntimeExit(int code);

// Hands the runtime base what it needs from this layer: RuntimeExit as the end of every panic,
// and SDL_FreeSurface for the image surfaces the resource table releases. The system object's
// constructor calls it first.
void installPlatformHooks();

// Marks the calling thread as SDL's audio thread while the mixer runs on it.
void setOnAudioThread(bool on);

} // namespace Base
