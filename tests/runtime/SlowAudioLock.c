/* Preloaded into runtimehost by the exit test: every SDL mutex lock taken on a thread other than
 * the main one waits a few milliseconds first. That stretches the moment between the audio
 * thread's check that the device is still enabled and its taking of the mixer lock, where an
 * exit that holds the lock while it closes the device waits for ever; unstretched, an exit lands
 * there only now and then. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

struct SDL_mutex;
typedef int (*LockFunction)(struct SDL_mutex*);

int SDL_mutexP(struct SDL_mutex* mutex) {
    static LockFunction real = 0;
    if (!real)
        real = (LockFunction)dlsym(RTLD_NEXT, "SDL_mutexP");
    if (gettid() != getpid())
        usleep(5000);
    return real(mutex);
}
