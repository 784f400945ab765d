// The runtime's own event queue: a ring of 128 records holding at most 127 events, separate from
// SDL's queue. A put on a full queue drops the new event. Main thread only: other threads reach
// it through SDL's queue (posted user events that the pump copies in).
#pragma once

#include <cstdint>

namespace Base {

enum EventType { EVENT_CLOSE = 1, EVENT_KEY_PRESSED = 2, EVENT_KEY_RELEASED = 3 };

struct Event {
    int32_t type;
    int32_t key;
    int32_t data1;
    int32_t data2;
};
static_assert(sizeof(Event) == 16, "events are 16-byte records");

class EventFifo {
public:
    static const int kSlots = 128;

    int count() const { return (mLast - mFirst + kSlots) % kSlots; }
    // Queues e unless the queue is full (then e is dropped and nothing changes).
    void put(const Event& e);
    // The oldest event; taking from an empty queue panics with 1.
    Event take();
    // Forgets every held event.
    void clear() { mFirst = mLast = 0; }

private:
    Event mRing[kSlots] = {};
    int mFirst = 0;
    int mLast = 0;
};

} // namespace Base
