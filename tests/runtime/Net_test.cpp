/*
 * Checks how the network layer shuts down: closing connections, waiting for running operations,
 * joining workers and dropping the shared mutex. The fixture tests start the runtime inside the
 * test process and call the closing functions directly. The last two run in child processes,
 * because what they look at happens while a process ends.
 */
#include "RuntimeTestSupport.h"

#include "base/Log.h"
#include "sdl/Events.h"
#include "sdl/Net.h"
#include "sdl/Runtime.h"

#include <gtest/gtest.h>

using RuntimeTest::readLog;
using TestSupport::TempDir;

namespace {

class NetTest : public ::testing::Test {
protected:
    // Declared before runtime, whose initializer uses it; members are destroyed in reverse order,
    // so the folder outlives the runtime.
    TempDir dir;
    RuntimeTest::RuntimeFixture runtime{dir};
};

// Counts close calls in an int that the test owns and that must outlive the connection.
struct CountingConnection : Base::ConnectionObject {
    explicit CountingConnection(int* closes) : closes(closes) {}
    int read(void*, int) override { return 0; }
    int write(const void*, int) override { return 0; }
    void close() override { ++*closes; }
    int* closes;
};

} // namespace

TEST_F(NetTest, TeardownClosesEveryConnectionJoinsWorkersAndDropsTheMutex) {
    ASSERT_TRUE(Base::mMutex);
    int closes = 0;
    for (int handle : {3, 9, 12}) {
        auto* c = new Base::Connection;
        c->object = new CountingConnection(&closes);
        Base::gConnections[handle] = c;
    }
    Base::gThreadPool.spawn();
    Base::gThreadPool.spawn();
    Base::closeAllConnections();
    EXPECT_EQ(3, closes);
    EXPECT_TRUE(Base::gConnections.empty());
    EXPECT_EQ(0u, Base::gThreadPool.size());
    EXPECT_EQ(nullptr, Base::mMutex);
}

TEST_F(NetTest, ClosingWaitsForOperationsInProgress) {
    Base::Connection c;
    c.inProgress = 1;
    SDL_Thread* finisher = SDL_CreateThread(
        [](void* data) -> int {
            SDL_Delay(100);
            SDL_mutexP(Base::mMutex);
            static_cast<Base::Connection*>(data)->inProgress = 0;
            SDL_mutexV(Base::mMutex);
            // A finishing operation posts an event so that the waiting main thread re-checks.
            SDL_Event done = {};
            done.type = Base::USER_EVENT_POST;
            done.user.data1 = new Base::Event{99, 0, 0, 0};
            SDL_PushEvent(&done);
            return 0;
        },
        &c);
    Uint32 before = SDL_GetTicks();
    Base::closeConnection(&c);
    // The clock starts after the finisher does, so part of its 100 ms may already be gone; 90
    // leaves room for that.
    EXPECT_GE(SDL_GetTicks() - before, 90u);
    EXPECT_TRUE(c.closing);
    // The finisher points to the local c, so it is joined before the test returns.
    SDL_WaitThread(finisher, nullptr);
}

TEST_F(NetTest, AWorkerWithoutAThreadIsLoggedAndTheShutdownGoesOn) {
    // Gets a semaphore but no thread to join. The ordinary worker spawned after it shows that the
    // shutdown goes on to the rest.
    auto* broken = new Base::Worker;
    broken->mSem = SDL_CreateSemaphore(0);
    Base::gThreadPool.adopt(broken);
    Base::gThreadPool.spawn();
    Base::closeAllConnections();
    EXPECT_NE(std::string::npos, readLog(dir.path()).find("Joining broken thread!\n"));
    EXPECT_EQ(0u, Base::gThreadPool.size());
}

TEST(NetEnd, EndingWithoutTheOrderlyExitTripsTheMutexCheck) {
    TempDir dir;
    int result = RuntimeTest::runChild(dir.path(), [] {
        SDL_Init(0);
        Base::networkStart();
        std::exit(0);
    });
    // The child asked for 0; the 1 comes from the check that runs as the process ends and finds
    // the mutex still there.
    EXPECT_EQ(1, result);
    EXPECT_NE(std::string::npos,
              readLog(dir.path()).find("Assert failure mMutex == 0 in netImpl @ line"));
}

TEST(NetEnd, AfterTheOrderlyExitTheChecksPass) {
    TempDir dir;
    int result = RuntimeTest::runChild(dir.path(), [] {
        SDL_Init(0);
        Base::networkStart();
        Base::RuntimeExit(0);
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(std::string::npos, readLog(dir.path()).find("Assert"));
}
