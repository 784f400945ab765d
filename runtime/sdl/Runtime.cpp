#include "sdl/Runtime.h"

#include "base/Log.h"
#include "base/Syscall.h"
#include "sdl/Audio.h"
#include "sdl/Display.h"
#include "sdl/Events.h"
#include "sdl/Net.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#define VL_SOURCE "main"

namespace Base {

std::atomic<RuntimeState> gRuntimeState{RuntimeState::Starting};
std::atomic<bool> gExitStarted{false};

namespace {

thread_local bool tOnAudioThread = false;

} // namespace

void setOnAudioThread(bool on) { tOnAudioThread = on; }

void installPlatformHooks() {
    gExitHook = RuntimeExit;
    gFreeSurface = SDL_FreeSurface;
}

int processEntry(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "%s: %s\n", "WinMain() error", SDL_GetError());
        return 0;
    }
    std::atexit(SDL_Quit);
    std::exit(runtimeMain(argc, argv));
}

int runtimeMain(int, char**) {
    logStart();
    gRuntimeState = RuntimeState::Starting;
    Syscall* syscall = new Syscall;
    if (!syscall->initialised()) {
        // Without a window, a sound device or the font nothing below can work: end as a panic
        // so that the caller sees a failure.
        VL_FAIL();
        ErrorExit(1);
    }
    gRuntimeState = RuntimeState::Loading;
    bool loaded;
    {
        FileStream file("resources");
        loaded = syscall->loadResources(file);
    }
    if (!loaded) {
        VL_FAIL();
        RuntimeExit(0);
    }
    playSoundResource(1);
    setColor(0);
    fillRect(0, 0, 176, 208);
    updateScreen();
    updateScreen();
    gRuntimeState = gClosing ? RuntimeState::Closing : RuntimeState::Running;
    for (;;) {
        Event event;
        while (getEvent(&event)) {
            if (event.type == EVENT_CLOSE || (event.type == EVENT_KEY_PRESSED && event.key == 48)) {
                logWrite("Exit %i\n", 0);
                RuntimeExit(0);
            }
        }
        waitForEvent();
    }
}

void RuntimeExit(int code) {
    // Once the process is ending (a panic from the teardown, from the static checks after
    // exit, or from the audio thread, whose exit would wait for itself), only a direct end is
    // safe: the log is already written.
    if (gExitStarted.exchange(true) || tOnAudioThread) {
        gRuntimeState = RuntimeState::Ended;
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // Closing waits for the audio thread to finish its current block, so the mixer no longer
    // runs after it. The lock must not be held meanwhile: that thread may be about to take it.
    SDL_CloseAudio();
    closeAllConnections();
    networkStop();
    if (gTimerMutex) {
        SDL_DestroyMutex(gTimerMutex);
        gTimerMutex = nullptr;
    }
    SDL_FreeSurface(gBackBuffer);
    gBackBuffer = nullptr;
    gDrawSurface = nullptr;
    gRuntimeState = RuntimeState::Ended;
    std::exit(code);
}

} // namespace Base
