/*
 * Fills and empties the event queue directly, without SDL, to pin down its order, its limit of 127
 * events and its panic when empty.
 */
#include "BaseTestSupport.h"

#include "base/EventFifo.h"

#include <gtest/gtest.h>

using Base::Event;
using Base::EventFifo;

TEST(EventFifo, TakesInOrderAndWrapsAround) {
    EventFifo fifo;
    // Three rounds pass 300 events through a queue that holds 127, so its positions must wrap;
    // data1 carries the round and would expose an event left over from an earlier one.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i)
            fifo.put(Event{2, i, round, 0});
        ASSERT_EQ(100, fifo.count());
        for (int i = 0; i < 100; ++i) {
            Event e = fifo.take();
            ASSERT_EQ(i, e.key);
            ASSERT_EQ(round, e.data1);
        }
        EXPECT_EQ(0, fifo.count());
    }
}

TEST(EventFifo, HoldsAtMost127AndDropsTheNewestWhenFull) {
    EventFifo fifo;
    for (int i = 0; i < 127; ++i)
        fifo.put(Event{2, i, 0, 0});
    EXPECT_EQ(127, fifo.count());
    // The extra event must vanish without pushing out an older one: the loop below still finds
    // keys 0 to 126.
    fifo.put(Event{3, 999, 0, 0});
    EXPECT_EQ(127, fifo.count());
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(i, fifo.take().key);
}

TEST(EventFifo, TakingFromAnEmptyQueueIsPanicOne) {
    TestSupport::TempDir dir;
    // The panic ends the process, so it has to happen in a child.
    EXPECT_EQ(1, RuntimeTest::runChild(dir.path(), [] {
                  EventFifo fifo;
                  fifo.take();
              }));
    EXPECT_NE(std::string::npos,
              RuntimeTest::readLog(dir.path()).find("Assert failure count() != 0 in fifo @ line"));
}
