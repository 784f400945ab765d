// runtimehost: opens the phone-sized window, loads "resources" from the current directory,
// plays resource 1 and waits for the window to close, Escape or keypad 0.
#include "sdl/Runtime.h"

int main(int argc, char** argv) { return Base::processEntry(argc, argv); }
