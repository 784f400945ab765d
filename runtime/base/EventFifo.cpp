/*
 * Steps each end of the ring forward before using it, so mFirst names the slot last taken, not the
 * oldest event.
 */
#include "base/EventFifo.h"

#include "base/Log.h"

#define VL_SOURCE "fifo"

namespace Base {

void EventFifo::put(const Event& e) {
    int next = (mLast + 1) % kSlots;
    if (next == mFirst)
        return;
    mRing[next] = e;
    mLast = next;
}

Event EventFifo::take() {
    VL_ASSERT(count() != 0, 1);
    mFirst = (mFirst + 1) % kSlots;
    return mRing[mFirst];
}

} // namespace Base
