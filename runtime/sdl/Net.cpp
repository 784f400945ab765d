/*
 * Sets up the network layer's locks and takes down its connections and worker threads in a fixed
 * order. closeAllConnections ends each connection, then the pool, then mMutex, which
 * closeConnection needs until the last connection is gone; networkStop follows it. Static
 * destructors check afterwards that the pool is empty and the mutex is gone.
 */
#include "sdl/Net.h"

#include "base/Log.h"
#include "sdl/Events.h"
#include "sdl/Runtime.h"

#include <csignal>

namespace Base {

std::recursive_mutex* gNetLock = nullptr;
SDL_mutex* mMutex = nullptr;

namespace {

// The last of the end-of-process checks; declared before the pool so that it is torn down
// after it.
struct ConnectionTable {
    ~ConnectionTable() {
        if (mMutex)
            reportAssert("mMutex == 0", "netImpl", __LINE__, 1);
        gConnections.clear();
    }
};

} // namespace

std::unordered_map<int, Connection*> gConnections;
// Statics are destroyed in reverse order: the pool, this check, then the map, which the check's
// destructor still uses.
static ConnectionTable sConnectionTableCheck;
ThreadPool gThreadPool;

void networkStart() {
    gNetLock = new std::recursive_mutex;
    // A peer that closes must never end the process.
    std::signal(SIGPIPE, SIG_IGN);
    mMutex = SDL_CreateMutex();
    if (!mMutex)
        reportAssert("mMutex", "netImpl", __LINE__, 2);
}

void networkStop() {
    delete gNetLock;
    gNetLock = nullptr;
}

void closeConnection(Connection* c) {
    c->closing = true;
    if (c->object)
        c->object->close();
    delete c->object;
    c->object = nullptr;
    // inProgress is read afresh after each wake-up. The sleep ends only when SDL's queue holds an
    // event, so an operation that finishes has to be followed by one. The Connection itself stays
    // for the caller to delete.
    for (;;) {
        int locked = SDL_mutexP(mMutex);
        if (locked != 0)
            reportExpected(0, "SDL_mutexP(mMutex)", locked, "netImpl", __LINE__, 1);
        pumpEvents();
        bool finished = c->inProgress == 0;
        int unlocked = SDL_mutexV(mMutex);
        if (unlocked != 0)
            reportExpected(0, "SDL_mutexV(mMutex)", unlocked, "netImpl", __LINE__, 1);
        if (finished)
            return;
        if (FE_WaitEvent() != 1) {
            logTimed("FE_WaitEvent failed");
            reportFatal("netImpl", __LINE__, 1);
        }
    }
}

void closeAllConnections() {
    while (!gConnections.empty()) {
        // The handle is copied because the entry is erased below, and each round starts again from
        // begin() rather than keep an iterator across the pumping in closeConnection.
        int handle = gConnections.begin()->first;
        auto itr = gConnections.find(handle);
        if (itr == gConnections.end())
            reportAssert("itr != gConnections.end()", "networking", __LINE__, 40012);
        Connection* c = itr->second;
        closeConnection(c);
        delete c;
        size_t result = gConnections.erase(handle);
        if (result != 1)
            reportAssert("result == 1", "networking", __LINE__, 1);
    }
    gThreadPool.stop();
    if (mMutex) {
        SDL_DestroyMutex(mMutex);
        mMutex = nullptr;
    }
}

// ---- the pool

namespace {

int workerMain(void* data) {
    Worker* worker = static_cast<Worker*>(data);
    for (;;) {
        SDL_SemWait(worker->mSem);
        // A wake-up without the stop flag just goes back to waiting.
        if (worker->stop)
            return 0;
    }
}

void join(Worker* worker) {
    // The flag is set before the post, so the woken thread sees it. The semaphore is destroyed
    // only after the thread has ended.
    worker->stop = true;
    int posted = SDL_SemPost(worker->mSem);
    if (posted != 0)
        reportExpected(0, "SDL_SemPost(mSem)", posted, "ThreadPoolImpl", __LINE__, 1);
    if (worker->thread)
        SDL_WaitThread(worker->thread, nullptr);
    else
        logWrite("Joining broken thread!\n");
    worker->thread = nullptr;
    if (worker->mSem)
        SDL_DestroySemaphore(worker->mSem);
    worker->mSem = nullptr;
}

} // namespace

Worker* ThreadPool::spawn() {
    Worker* worker = new Worker;
    worker->mSem = SDL_CreateSemaphore(0);
    if (worker->mSem)
        worker->thread = SDL_CreateThread(workerMain, worker);
    // The worker is kept even if its semaphore or thread could not be made; its thread is then
    // null.
    mThreads.push_back(worker);
    return worker;
}

void ThreadPool::stop() {
    for (Worker* worker : mThreads) {
        if (worker) {
            join(worker);
            delete worker;
        }
    }
    mThreads.clear();
}

ThreadPool::~ThreadPool() {
    // Set first, so that a panic from the check below ends the process directly instead of calling
    // exit again during static teardown.
    gExitStarted = true;
    if (mThreads.capacity() != 0 && mThreads.size() != 0)
        reportAssert("mThreads.size() == 0", "ThreadPool", __LINE__, 1);
}

} // namespace Base
