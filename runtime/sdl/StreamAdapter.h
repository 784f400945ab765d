// The SDL read-write source over a Base::Stream, through which SDL_sound reads a sound resource:
// seeks, reads of whole objects and writes go to the stream. Failures are reported with the
// source name SyscallImpl. Used on the thread that uses the stream.
#pragma once

#include "base/Stream.h"

#include <SDL.h>

namespace Base {

// A new source over `stream`; its close releases the source record, and the stream too when
// `ownStream` is set (otherwise the stream is neither closed nor released). Null when the stream
// is null or not open.
SDL_RWops* streamToRWops(Stream* stream, bool ownStream = false);

} // namespace Base
