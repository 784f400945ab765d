// The network layer's start and stop, the connection table and the worker pool, as far as
// runtimehost has them: nothing here opens a connection or gives a worker a job, so at run time
// the table and the pool stay empty and the teardown walks over nothing. Its end-of-process
// checks run as static teardown after exit and panic when a pool or the connection mutex
// survived the orderly exit.
//
// Threads: the table and the pool belong to the main thread; mMutex guards each connection's
// count of operations in progress against the threads that change it.
#pragma once

#include <SDL.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace Base {

// What a connection kind implements; close() ends its traffic (the teardown calls it once).
class ConnectionObject {
public:
    virtual ~ConnectionObject() {}
    virtual int read(void* dst, int size) = 0;
    virtual int write(const void* src, int size) = 0;
    virtual void close() = 0;
};

struct Connection {
    ConnectionObject* object = nullptr; // owned; none once closed
    int inProgress = 0;                 // operations still running, under mMutex
    bool closing = false;
};

struct Worker {
    SDL_Thread* thread = nullptr;
    SDL_sem* mSem = nullptr;
    bool stop = false;
};

class ThreadPool {
public:
    ~ThreadPool(); // the end-of-process check of the pool
    // A worker whose thread waits on its semaphore until told to stop; the pool owns it.
    Worker* spawn();
    // Takes a worker record as it is (owned from then on).
    void adopt(Worker* worker) { mThreads.push_back(worker); }
    // Joins and deletes every worker, then empties the pool.
    void stop();
    size_t size() const { return mThreads.size(); }

private:
    std::vector<Worker*> mThreads;
};

extern std::recursive_mutex* gNetLock;
extern SDL_mutex* mMutex;
extern std::unordered_map<int, Connection*> gConnections;
extern ThreadPool gThreadPool;

// Start-up step 9: the network lock, the socket layer, then mMutex (none: panic 2).
void networkStart();
// RuntimeExit step 3.
void networkStop();
// RuntimeExit step 2: closes and erases every connection, stops the pool, destroys mMutex.
void closeAllConnections();
// Ends one connection and waits until its operations in progress are over.
void closeConnection(Connection* c);

} // namespace Base
