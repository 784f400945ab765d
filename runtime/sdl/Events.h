// The runtime's input: SDL's window events turned into runtime events (keypad-like key presses
// and releases, the close request), the held-key mask, taking events one by one and blocking
// until the next one, and the close request with its 2-second watchdog. Also the wake-up
// machinery (FE_*) that lets the main thread sleep until SDL's queue has something.
//
// Threads: the runtime queue, the key mask and the flags belong to the main thread. Other
// threads post through SDL's queue (user events 25 and 27). SDL's queue is polled only under the
// wake-up mutex; a 10 ms timer broadcasts the wake-up condition.
#pragma once

#include "base/EventFifo.h"

#include <SDL.h>

namespace Base {

// SDL user event numbers the pump accepts.
enum { USER_EVENT_POST = 25, USER_EVENT_WAIT_TIMER = 26, USER_EVENT_RESOURCE = 27 };

// The key code and key-state bit of an SDL key; false for keys without an entry.
bool mapKey(int sdlKey, int& code, unsigned& bit);

bool getEvent(Event* event);
void waitForEvent();
// Drains SDL's queue; true when the current wait's timer fired.
bool pumpEvents();
void requestClose();

int FE_Init();
int FE_WaitEvent();
void FE_Quit();
const char* FE_GetError();

extern EventFifo gEventFifo;
extern unsigned gKeyState;
extern bool gClosing;
extern bool gKeyIgnore;
extern SDL_mutex* gTimerMutex;
extern SDL_TimerID gTimerId;
extern int gWaitSequence;

} // namespace Base
