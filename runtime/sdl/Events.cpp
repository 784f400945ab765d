/*
 * Turns SDL's event queue into the runtime's own queue and lets the main thread sleep while both
 * are empty. pumpEvents drains SDL's queue, updates the key mask, and acts on window events
 * itself; getEvent pumps and then takes one runtime event, while waitForEvent alternates pumping
 * with FE_WaitEvent until an event or the wait's timer arrives. FE_Init must have made the mutex
 * and condition before anything pumps or waits. A close request sets gClosing, queues a close
 * event and starts a watchdog that ends the process if the main loop does not.
 */
#include "sdl/Events.h"

#include "base/Log.h"
#include "base/Syscall.h"
#include "sdl/Display.h"
#include "sdl/Runtime.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#define VL_SOURCE "events"

namespace Base {

EventFifo gEventFifo;
unsigned gKeyState = 0;
bool gClosing = false;
// While set, mapped keys are dropped and leave gKeyState alone. An overflow or a close request
// sets it; getEvent clears it unless the program is closing.
bool gKeyIgnore = false;
SDL_mutex* gTimerMutex = nullptr;
SDL_TimerID gTimerId = nullptr;
// Number of the current wait. A timer event carries the number of the wait it was meant for, so
// one left over from an earlier wait can be told apart.
int gWaitSequence = 0;

namespace {

// Set while a drain is under way, so that a nested call returns false at once.
bool sPumping = false;

SDL_mutex* sWakeMutex = nullptr;
SDL_cond* sWakeCondition = nullptr;
SDL_TimerID sWakeTimer = nullptr;
const char* sLastError = "";

struct KeyEntry {
    int sdlKey;
    int code;
    unsigned bit;
};

// Digit n has bit 0x80 << n, so 5 has 0x1000. The two Ctrl keys share one code and one bit.
const KeyEntry kKeys[] = {
    {SDLK_KP0, '0', 0x80},
    {SDLK_KP1, '1', 0x100},
    {SDLK_KP2, '2', 0x200},
    {SDLK_KP3, '3', 0x400},
    {SDLK_KP4, '4', 0x800},
    {SDLK_KP5, '5', 0x1000},
    {SDLK_KP6, '6', 0x2000},
    {SDLK_KP7, '7', 0x4000},
    {SDLK_KP8, '8', 0x8000},
    {SDLK_KP9, '9', 0x10000},
    {SDLK_KP_DIVIDE, '#', 0x40000},
    {SDLK_KP_MULTIPLY, '*', 0x20000},
    {SDLK_UP, 273, 2},
    {SDLK_DOWN, 274, 8},
    {SDLK_RIGHT, 275, 4},
    {SDLK_LEFT, 276, 1},
    {SDLK_RSHIFT, 286, 64},
    {SDLK_LSHIFT, 285, 32},
    {SDLK_RCTRL, 284, 16},
    {SDLK_LCTRL, 284, 16},
};

void handleKey(int sdlKey, bool pressed) {
    int code;
    unsigned bit;
    if (!mapKey(sdlKey, code, bit) || gKeyIgnore)
        return;
    if (gEventFifo.count() == 126) {
        // Nobody is taking events: start over rather than lose the newest key.
        gKeyIgnore = true;
        // The key in hand is still queued below, so the queue restarts with one event. Later keys
        // are dropped until the next getEvent.
        gEventFifo.clear();
        logWrite("EventBuffer overflow!\n");
    }
    if (pressed)
        gKeyState |= bit;
    else
        gKeyState &= ~bit;
    Event e = {pressed ? EVENT_KEY_PRESSED : EVENT_KEY_RELEASED, code, 0, 0};
    gEventFifo.put(e);
}

Uint32 exitCallback(Uint32 interval, void*) {
    logWrite("ExitCallback %i\n", static_cast<int>(interval));
    void* window = nullptr;
    void* thread = nullptr;
    findMainWindow(&window, &thread);
    fprintf(stderr,
            "Big Phat Error\nThe application failed to respond to the Close Event and "
            "will be terminated.\n");
    // _exit skips the exit handlers and does not flush stdio, so the message is flushed by hand.
    fflush(stderr);
    _exit(0);
}

// Returning the interval keeps the timer running. Each tick makes FE_WaitEvent look at SDL's queue
// again, since the arrival of a window event does not itself signal the condition.
Uint32 wakeTick(Uint32 interval, void*) {
    SDL_CondBroadcast(sWakeCondition);
    return interval;
}

} // namespace

bool mapKey(int sdlKey, int& code, unsigned& bit) {
    for (const KeyEntry& entry : kKeys) {
        if (entry.sdlKey == sdlKey) {
            code = entry.code;
            bit = entry.bit;
            return true;
        }
    }
    return false;
}

bool pumpEvents() {
    if (sPumping)
        return false;
    sPumping = true;
    bool result = false;
    int polled;
    for (;;) {
        SDL_Event event;
        // Held for the poll alone, so the handlers below run without it.
        SDL_mutexP(sWakeMutex);
        polled = SDL_PollEvent(&event);
        SDL_mutexV(sWakeMutex);
        if (polled <= 0)
            break;
        SDL_CondSignal(sWakeCondition);
        switch (event.type) {
        case SDL_ACTIVEEVENT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            break;
        case SDL_KEYDOWN: {
            int key = event.key.keysym.sym;
            if (key == SDLK_ESCAPE) {
                logTimed("SDLK_ESCAPE");
                requestClose();
            } else if (key == SDLK_PAGEUP) {
                gScreenScale = gScreenScale + 1 > 4 ? 4 : gScreenScale + 1;
                reopenWindow();
            } else if (key == SDLK_PAGEDOWN) {
                gScreenScale = gScreenScale - 1 < 1 ? 1 : gScreenScale - 1;
                reopenWindow();
            }
            // Escape and the page keys come here too, but have no entry in kKeys and so queue no
            // key event.
            handleKey(key, true);
            break;
        }
        case SDL_KEYUP:
            handleKey(event.key.keysym.sym, false);
            break;
        case SDL_QUIT:
            logTimed("SDL_QUIT");
            requestClose();
            break;
        case SDL_VIDEOEXPOSE:
            presentBackBuffer();
            break;
        case USER_EVENT_POST: {
            // The posted event must come from new: the pump copies it into the queue and deletes
            // it.
            Event* posted = static_cast<Event*>(event.user.data1);
            if (posted) {
                gEventFifo.put(*posted);
                delete posted;
            }
            break;
        }
        case USER_EVENT_WAIT_TIMER:
            // With gWaitSequence at 5, an event numbered 4 belongs to a finished wait and is
            // ignored.
            if (event.user.code == gWaitSequence)
                result = true;
            break;
        case USER_EVENT_RESOURCE:
            gSyscall->mRes.dropFlux(static_cast<unsigned>(event.user.code));
            gSyscall->mRes.addBinary(static_cast<unsigned>(event.user.code), event.user.data1);
            break;
        default:
            logWrite("Unhandled event, type %i\n", event.type);
            break;
        }
    }
    if (polled < 0)
        logWrite("SDL_PollEvent returned %i!\n", polled);
    sPumping = false;
    return result;
}

bool getEvent(Event* dst) {
    VL_ASSERT_TEXT((reinterpret_cast<uintptr_t>(dst) & 3) == 0, "((uint)dst & 3) == 0", 40030);
    pumpEvents();
    // Cleared after the pump, not before, so keys that piled up in SDL's queue after an overflow
    // are still dropped.
    if (!gClosing)
        gKeyIgnore = false;
    if (gEventFifo.count() == 0)
        return false;
    *dst = gEventFifo.take();
    return true;
}

void waitForEvent() {
    if (gClosing || gEventFifo.count() != 0)
        return;
    // No timer may be left from an earlier wait; the end of this method removes the one in use.
    VL_ASSERT(gTimerId == 0, 1);
    bool fired = pumpEvents();
    while (!fired && gEventFifo.count() == 0) {
        if (FE_WaitEvent() != 1) {
            logTimed("FE_WaitEvent failed");
            VL_BFE(1);
        }
        fired = pumpEvents();
    }
    VL_EXPECT(0, SDL_mutexP(gTimerMutex), "SDL_mutexP(gTimerMutex)", 1);
    if (gTimerId != 0) {
        VL_ASSERT(SDL_RemoveTimer(gTimerId), 1);
        gTimerId = 0;
    }
    // From here on, a timer event already in SDL's queue for this wait no longer matches.
    ++gWaitSequence;
    VL_EXPECT(0, SDL_mutexV(gTimerMutex), "SDL_mutexV(gTimerMutex)", 1);
}

void requestClose() {
    gClosing = true;
    gKeyIgnore = true;
    // Only Running changes here. During start-up runtimeMain picks Closing itself, from gClosing,
    // once loading is done.
    if (gRuntimeState == RuntimeState::Running)
        gRuntimeState = RuntimeState::Closing;
    Event e = {EVENT_CLOSE, 0, 0, 0};
    gEventFifo.put(e);
    // Nothing here cancels this timer, so the orderly exit has to finish within the 2000 ms as
    // well.
    VL_ASSERT_TEXT(
        0 != SDL_AddTimer(2000, exitCallback, 0), "0 != SDL_AddTimer(2000, ExitCallback, 0)", 1);
}

int FE_Init() {
    if (!SDL_WasInit(SDL_INIT_TIMER))
        SDL_InitSubSystem(SDL_INIT_TIMER);
    sWakeMutex = SDL_CreateMutex();
    if (!sWakeMutex) {
        sLastError = "FE: can't create a mutex";
        return -1;
    }
    sWakeCondition = SDL_CreateCond();
    if (!sWakeCondition) {
        sLastError = "FE: can't create a condition variable";
        return -1;
    }
    // Added last because its callback uses the condition. After a failure, whatever was already
    // made stays for FE_Quit, which checks each handle.
    sWakeTimer = SDL_AddTimer(10, wakeTick, nullptr);
    if (!sWakeTimer) {
        sLastError = "FE: can't add a timer";
        return -1;
    }
    return 0;
}

int FE_WaitEvent() {
    SDL_mutexP(sWakeMutex);
    int polled;
    // With a null pointer SDL only reports whether an event is pending and leaves it for
    // pumpEvents. SDL_CondWait releases the mutex while it sleeps and holds it again before the
    // next poll.
    while ((polled = SDL_PollEvent(nullptr)) == 0)
        SDL_CondWait(sWakeCondition, sWakeMutex);
    SDL_mutexV(sWakeMutex);
    SDL_CondSignal(sWakeCondition);
    return polled;
}

void FE_Quit() {
    // The timer goes first: its callback broadcasts the condition destroyed below.
    if (sWakeTimer)
        SDL_RemoveTimer(sWakeTimer);
    sWakeTimer = nullptr;
    if (sWakeMutex)
        SDL_DestroyMutex(sWakeMutex);
    sWakeMutex = nullptr;
    if (sWakeCondition)
        SDL_DestroyCond(sWakeCondition);
    sWakeCondition = nullptr;
}

const char* FE_GetError() { return sLastError; }

} // namespace Base
