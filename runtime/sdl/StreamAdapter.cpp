/*
 * Bridges SDL's C callbacks to the methods of a Stream. streamToRWops stores the stream pointer in
 * the record's data1 field and installs the four callbacks; each one that touches the stream
 * fetches it back from there. No position is kept here: the stream's own length and tell supply it
 * on every call. The callbacks hold no lock.
 */
#include "sdl/StreamAdapter.h"

#include "base/Log.h"

#include <climits>

namespace Base {

namespace {

#define ADAPTER_FAIL() reportFailure("SyscallImpl", __LINE__)

// Valid only for records made by streamToRWops, since the cast is unchecked.
Stream* streamOf(SDL_RWops* context) { return static_cast<Stream*>(context->hidden.unknown.data1); }

int adapterSeek(SDL_RWops* context, int offset, int whence) {
    Stream* stream = streamOf(context);
    switch (whence) {
    case RW_SEEK_SET:
        stream->seek(Seek::Start, offset);
        break;
    case RW_SEEK_CUR:
        stream->seek(Seek::Current, offset);
        break;
    // An end-relative seek becomes an absolute one: length 100 with offset -10 seeks to 90. A sum
    // that does not fit an int is refused before the stream moves.
    case RW_SEEK_END: {
        int total, target;
        if (!stream->length(total) || !addFits(total, offset, target)) {
            ADAPTER_FAIL();
            return -1;
        }
        stream->seek(Seek::Start, target);
        break;
    }
    default:
        ADAPTER_FAIL();
        return -1;
    }
    int position;
    if (!stream->tell(position)) {
        ADAPTER_FAIL();
        return -1;
    }
    return position;
}

int adapterRead(SDL_RWops* context, void* ptr, int size, int maxnum) {
    Stream* stream = streamOf(context);
    if (size <= 0 || maxnum <= 0)
        return 0; // nothing asked for, nothing read
    int total, position;
    if (!stream->length(total) || !stream->tell(position)) {
        ADAPTER_FAIL();
        return -1;
    }
    // Only whole objects count: with 10 bytes left and size 4 this gives 2, and the last 2 bytes
    // stay unread. The product below therefore never exceeds what is left.
    int count = (total - position) / size;
    if (count > maxnum)
        count = maxnum;
    if (count <= 0)
        return 0;
    if (!stream->read(ptr, count * size)) {
        ADAPTER_FAIL();
        return -1;
    }
    return count;
}

int adapterWrite(SDL_RWops* context, const void* ptr, int size, int num) {
    long long bytes = static_cast<long long>(size) * num;
    if (bytes < 0 || bytes > INT_MAX || !streamOf(context)->write(ptr, static_cast<int>(bytes))) {
        ADAPTER_FAIL();
        return -1;
    }
    return num;
}

int adapterClose(SDL_RWops* context) {
    SDL_FreeRW(context);
    return 0;
}

int adapterCloseOwning(SDL_RWops* context) {
    // The stream goes first, because its pointer lives in the record freed next.
    delete streamOf(context);
    SDL_FreeRW(context);
    return 0;
}

} // namespace

// When this returns null the stream has not been taken over, even with ownStream set, so the
// caller still has to release it.
SDL_RWops* streamToRWops(Stream* stream, bool ownStream) {
    if (!stream || !stream->isOpen()) {
        ADAPTER_FAIL();
        return nullptr;
    }
    SDL_RWops* context = SDL_AllocRW();
    if (!context) {
        ADAPTER_FAIL();
        return nullptr;
    }
    context->seek = adapterSeek;
    context->read = adapterRead;
    context->write = adapterWrite;
    context->close = ownStream ? adapterCloseOwning : adapterClose;
    context->hidden.unknown.data1 = stream;
    return context;
}

} // namespace Base
