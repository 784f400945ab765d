/*
 * Follows events from SDL's queue through pumpEvents() into gEventFifo and out again through
 * getEvent(). The fixture's helpers only push to SDL's queue; nothing reaches the runtime until a
 * test pumps, gets or waits. Along the way the tests watch shared state: key bits, the closing
 * flag, the window scale, the wait sequence and the resource table. Cases that end the process, by
 * panic or by the close watchdog, run in a child and are judged by exit status and log.
 */
#include "RuntimeTestSupport.h"

#include "base/Syscall.h"
#include "sdl/Display.h"
#include "sdl/Events.h"

#include <gtest/gtest.h>

#include <unistd.h>

using Base::Event;
using RuntimeTest::readLog;
using TestSupport::TempDir;

namespace {

class EventsTest : public ::testing::Test {
protected:
    TempDir dir;
    RuntimeTest::RuntimeFixture runtime{dir};

    // ASSERT in a helper leaves only the helper, so a refused push marks the test as failed but
    // does not stop it.
    static void push(Uint8 type, SDLKey key) {
        SDL_Event event = {};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        ASSERT_EQ(0, SDL_PushEvent(&event));
    }
    // The meaning of code and data depends on the type: a wait's sequence number, a resource index
    // with its stream, or a posted Event.
    static void pushUser(int type, int code, void* data) {
        SDL_Event event = {};
        event.type = static_cast<Uint8>(type);
        event.user.code = code;
        event.user.data1 = data;
        ASSERT_EQ(0, SDL_PushEvent(&event));
    }
    std::string log() { return readLog(dir.path()); }
};

} // namespace

TEST_F(EventsTest, KeyTableMapsTheKeypadAndArrowsOnly) {
    // Digits map to their character codes, and their bits climb from 0x80: keypad 5 gives 48 + 5 =
    // 53 and 0x80 << 5 = 0x1000. The two control keys share one code and one bit, so they cannot
    // be told apart afterwards.
    struct Case {
        int sdl;
        bool mapped;
        int code;
        unsigned bit;
    } cases[] = {
        {SDLK_KP0, true, 48, 0x80},
        {SDLK_KP5, true, 53, 0x1000},
        {SDLK_KP9, true, 57, 0x10000},
        {SDLK_KP_DIVIDE, true, 35, 0x40000},
        {SDLK_KP_MULTIPLY, true, 42, 0x20000},
        {SDLK_UP, true, 273, 2},
        {SDLK_DOWN, true, 274, 8},
        {SDLK_RIGHT, true, 275, 4},
        {SDLK_LEFT, true, 276, 1},
        {SDLK_RSHIFT, true, 286, 64},
        {SDLK_LSHIFT, true, 285, 32},
        {SDLK_RCTRL, true, 284, 16},
        {SDLK_LCTRL, true, 284, 16},
        {SDLK_5, false, 0, 0},
        {SDLK_0, false, 0, 0},
        {SDLK_ESCAPE, false, 0, 0},
        {SDLK_KP_PERIOD, false, 0, 0},
        {SDLK_PAGEUP, false, 0, 0},
    };
    for (const Case& c : cases) {
        int code = 0;
        unsigned bit = 0;
        EXPECT_EQ(c.mapped, Base::mapKey(c.sdl, code, bit)) << c.sdl;
        // For an unmapped key only the result counts; what the two outputs hold then is left open.
        if (c.mapped) {
            EXPECT_EQ(c.code, code) << c.sdl;
            EXPECT_EQ(c.bit, bit) << c.sdl;
        }
    }
}

TEST_F(EventsTest, KeypadFivePressAndReleaseTrackTheKeyState) {
    push(SDL_KEYDOWN, SDLK_5); // the main keyboard's 5: nothing
    push(SDL_KEYDOWN, SDLK_KP5);
    Event e;
    // getEvent() pumps SDL's queue itself, so no pumpEvents() call is needed first.
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(Base::EVENT_KEY_PRESSED, e.type);
    EXPECT_EQ(53, e.key);
    EXPECT_EQ(0, e.data1);
    // The bit stays set after the event has been taken; only the release clears it.
    EXPECT_EQ(0x1000u, Base::gKeyState);
    EXPECT_FALSE(Base::getEvent(&e));
    push(SDL_KEYUP, SDLK_KP5);
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(Base::EVENT_KEY_RELEASED, e.type);
    EXPECT_EQ(0u, Base::gKeyState);
}

TEST_F(EventsTest, OverflowAt126StartsOverAndIgnoresKeysUntilTheNextGet) {
    // 126 events bring the queue to the threshold without crossing it. The next key finds it
    // there, so the queue is emptied and restarted with that key alone, which is why the count is
    // 1 and the key taken is 49, keypad 1.
    for (int i = 0; i < 126; ++i)
        push(SDL_KEYDOWN, SDLK_UP);
    Base::pumpEvents();
    ASSERT_EQ(126, Base::gEventFifo.count());
    push(SDL_KEYDOWN, SDLK_KP1);
    push(SDL_KEYDOWN, SDLK_KP2); // ignored
    Base::pumpEvents();
    EXPECT_EQ(1, Base::gEventFifo.count());
    EXPECT_NE(std::string::npos, log().find("EventBuffer overflow!\n"));
    Event e;
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(49, e.key);
    push(SDL_KEYDOWN, SDLK_KP3); // accepted again after getEvent
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(51, e.key);
}

TEST_F(EventsTest, PostedEventsAreQueuedAsPostedAndDroppedWhenFull) {
    // SDL's own queue holds fewer than 130: post in two rounds.
    for (int round = 0; round < 2; ++round) {
        // The key numbers the posts from 0 to 129. With 130 posted and room for 127, the count
        // stops at 127 and the first one out is still key 0: posts do not restart the queue as
        // keys do.
        for (int i = 0; i < 65; ++i)
            pushUser(Base::USER_EVENT_POST, 0, new Event{7, round * 65 + i, 8, 9});
        Base::pumpEvents();
    }
    EXPECT_EQ(127, Base::gEventFifo.count());
    Event e;
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(7, e.type);
    EXPECT_EQ(0, e.key);
    EXPECT_EQ(9, e.data2);
}

TEST_F(EventsTest, EscapeAndCloseQueueCloseEventsAndStampTheLog) {
    push(SDL_KEYDOWN, SDLK_ESCAPE);
    Event e;
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(Base::EVENT_CLOSE, e.type);
    EXPECT_FALSE(Base::getEvent(&e)); // Escape itself gives no key event
    EXPECT_TRUE(Base::gClosing);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // A second close request while closing is queued as another close event, whereas the keypad
    // key after it yields nothing.
    SDL_PushEvent(&quit);
    push(SDL_KEYDOWN, SDLK_KP0); // ignored while closing
    ASSERT_TRUE(Base::getEvent(&e));
    EXPECT_EQ(Base::EVENT_CLOSE, e.type);
    EXPECT_FALSE(Base::getEvent(&e));
    EXPECT_EQ(1, RuntimeTest::countLines(log(), "SDLK_ESCAPE @ "));
    EXPECT_EQ(1, RuntimeTest::countLines(log(), "SDL_QUIT @ "));
    Base::waitForEvent(); // closing: returns at once
}

TEST_F(EventsTest, PageKeysChangeTheScaleWithinOneToFour) {
    // The first and fifth steps push against the limits and must leave the scale at 1 and at 4. In
    // between, each key moves it by one, up to a window of 704 x 832.
    struct Step {
        SDLKey key;
        int scale;
    } steps[] = {{SDLK_PAGEDOWN, 1},
                 {SDLK_PAGEUP, 2},
                 {SDLK_PAGEUP, 3},
                 {SDLK_PAGEUP, 4},
                 {SDLK_PAGEUP, 4},
                 {SDLK_PAGEDOWN, 3}};
    for (const Step& step : steps) {
        push(SDL_KEYDOWN, step.key);
        Base::pumpEvents();
        EXPECT_EQ(step.scale, Base::gScreenScale);
        // Read from the global at each step, because a change of scale may replace the surface.
        ASSERT_TRUE(Base::gScreen);
        EXPECT_EQ(176 * step.scale, Base::gScreen->w);
        EXPECT_EQ(208 * step.scale, Base::gScreen->h);
    }
}

TEST_F(EventsTest, OnlyTheCurrentWaitsTimerEventEndsTheWait) {
    // A timer event carries the sequence number of the wait it was started for. One with another
    // number must not end the present wait, so pumpEvents() returns false for it and true for the
    // matching one.
    pushUser(Base::USER_EVENT_WAIT_TIMER, Base::gWaitSequence + 1, nullptr);
    EXPECT_FALSE(Base::pumpEvents());
    pushUser(Base::USER_EVENT_WAIT_TIMER, Base::gWaitSequence, nullptr);
    EXPECT_TRUE(Base::pumpEvents());

    // A real wait: returns once a key arrives from another thread, and advances the sequence.
    int sequence = Base::gWaitSequence;
    SDL_Thread* later = SDL_CreateThread(
        [](void*) -> int {
            SDL_Delay(100);
            SDL_Event event = {};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = SDLK_KP7;
            SDL_PushEvent(&event);
            return 0;
        },
        nullptr);
    Uint32 before = SDL_GetTicks();
    Base::waitForEvent();
    // The key comes 100 ms after the thread starts, which may be slightly before the first tick
    // reading; 90 leaves room for that and for coarse ticks.
    EXPECT_GE(SDL_GetTicks() - before, 90u);
    // Joins the thread before the fixture is torn down, so that it cannot touch SDL afterwards.
    SDL_WaitThread(later, nullptr);
    EXPECT_EQ(1, Base::gEventFifo.count());
    EXPECT_EQ(sequence + 1, Base::gWaitSequence);
}

TEST_F(EventsTest, UnknownEventsAreLogged) {
    pushUser(30, 0, nullptr);
    Base::pumpEvents();
    EXPECT_NE(std::string::npos, log().find("Unhandled event, type 30\n"));
}

TEST_F(EventsTest, CompletedResourceReplacesItsFluxSlot) {
    Base::ResourceArray& res = runtime.syscall->mRes;
    res.init(3);
    // Marks slot 2 as awaiting its data. The event names the slot in its code and hands over the
    // stream as data; the table must then return that very pointer as a binary, not a copy.
    res.add(2, Base::RT_FLUX, nullptr);
    auto* stream = new Base::MemStream(4);
    pushUser(Base::USER_EVENT_RESOURCE, 2, stream);
    Base::pumpEvents();
    EXPECT_EQ(stream, res.get(2, Base::RT_BINARY));
}

TEST(Watchdog, UnansweredCloseEndsTheProcessWithZeroAfterTwoSeconds) {
    TempDir dir;
    std::string kit = RuntimeTest::makeKit(dir);
    int result = RuntimeTest::runChild(dir.path(), [&] {
        RuntimeTest::useDummyDrivers(kit);
        new Base::Syscall;
        Base::requestClose();
        // pause() returns after a handled signal, hence the loop. Nothing here can end the child
        // normally, so status 0 has to come from the timer callback that logs its 2000 ms.
        for (;;)
            pause(); // never answers
    });
    EXPECT_EQ(0, result);
    std::string log = readLog(dir.path());
    EXPECT_NE(std::string::npos, log.find("ExitCallback 2000\n")) << log;
}

TEST(Watchdog, ATimerThatCannotStartIsTheAssertionOnExitCallback) {
    TempDir dir;
    // Without SDL's timer subsystem SDL refuses every timer.
    int result = RuntimeTest::runChild(dir.path(), [] { Base::requestClose(); });
    EXPECT_EQ(1, result);
    std::string log = readLog(dir.path());
    EXPECT_NE(std::string::npos,
              log.find("Assert failure 0 != SDL_AddTimer(2000, ExitCallback, 0) in events @ line"))
        << log;
    EXPECT_NE(std::string::npos, log.find("ErrorExit 1\n")) << log;
}

TEST(EventsPanics, AnUnalignedEventRecordIsPanic40030) {
    TempDir dir;
    int result = RuntimeTest::runChild(dir.path(), [] {
        // The buffer starts on a multiple of 16, so buffer + 2 leaves a remainder of 2 when
        // divided by 4. The four extra bytes keep the shifted record inside the buffer.
        alignas(16) char buffer[sizeof(Event) + 4];
        Base::getEvent(reinterpret_cast<Event*>(buffer + 2));
    });
    // Only the low 8 bits survive: 40030 - 156 * 256 = 94. The log tells which assertion it was.
    EXPECT_EQ(RuntimeTest::status(40030), result);
    EXPECT_NE(std::string::npos,
              readLog(dir.path()).find("Assert failure ((uint)dst & 3) == 0 in events @ line"))
        << readLog(dir.path());
}
