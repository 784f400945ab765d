// The resource table of the system object: slots indexed by a resource's position in the
// resource file, each holding an object and its type. A static table (filled by the loader) and a
// dynamic one (addressed by indices with bit 30 set; it keeps its count of 1 here, so every
// dynamic index is out of range). Index 0 of either is never valid.
//
// The table owns every object it holds and releases it by type on destroy. A wrong index or a
// wrong type is a panic (40003, 40001). Main thread only: other threads hand resources over
// through the event queue.
#pragma once

#include <cstdint>

// Image objects are the platform layer's surfaces; the table only hands them back to it.
struct SDL_Surface;

namespace Base {

// How the table releases an image surface (of RT_IMAGE and RT_TILESET), installed by the
// platform layer that makes them. Without it (the base alone makes no images) none is released.
extern void (*gFreeSurface)(SDL_Surface* surface);

enum ResourceType : uint8_t {
    RT_PLACEHOLDER = 1,
    RT_IMAGE = 2,
    RT_SPRITE = 3,
    RT_BINARY = 4,
    RT_UBIN = 5,
    RT_TILESET = 7,
    RT_TILEMAP = 8,
    RT_LABEL = 9,
    RT_FLUX = 127,
};

struct TileSet {
    SDL_Surface* surface; // owned
    int tileWidth;
    int tileHeight;
};

struct TileMap {
    int16_t* entries; // owned, width x height in stored order
    int width;
    int height;
    int count;
};

struct Label {
    char* text; // owned, zero-terminated
    int index;  // the label's own resource index
};

class ResourceArray {
public:
    static const unsigned kDynamicBit = 1u << 30;

    ResourceArray();
    ~ResourceArray();
    ResourceArray(const ResourceArray&) = delete;
    ResourceArray& operator=(const ResourceArray&) = delete;

    // Makes room for indices 1 to n (never shrinks).
    void init(unsigned n);
    // Stores the object, destroying what the slot held first.
    void add(unsigned index, int type, void* object);
    // The object of a slot that must hold `type`.
    void* get(unsigned index, int type);
    // Stores a stream (owned from then on) as RT_BINARY into an empty slot.
    void addBinary(unsigned index, void* stream);
    // Takes the object out of an RT_FLUX slot and empties it; the caller owns it.
    void* dropFlux(unsigned index);
    void destroy(unsigned index);

    unsigned count() const { return mCount; }
    // The dynamic table's count and its second size word (both stay 1 in runtimehost).
    unsigned dynamicCount() const { return mDynCount; }
    unsigned dynamicSize() const { return mDynSize; }
    // The stored type, for callers that only look (the slot must be in range).
    int typeAt(unsigned index) const { return mTypes[index]; }

private:
    // Range check and table choice; panics with 40003 when the index is out of range.
    unsigned slot(unsigned index, void**& objects, uint8_t*& types);

    unsigned mCount;
    void** mRes;
    uint8_t* mTypes;
    uint8_t* mDynTypes;
    unsigned mDynCount;
    unsigned mDynSize;
    void** mDynRes;
};

} // namespace Base
