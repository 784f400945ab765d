/*
 * Keeps objects and their types in two parallel arrays and releases objects according to type. The
 * methods here that take an index resolve it through slot, which picks the table and panics on a
 * bad index. An empty slot is a null object with type RT_PLACEHOLDER: add and addBinary check for
 * that state before storing, destroy and dropFlux restore it. init has to come first, since a new
 * table has count 0 and refuses every index.
 */
#include "base/ResourceArray.h"

#include "base/Log.h"
#include "base/Stream.h"

#include <cstdlib>
#include <new>

#define VL_SOURCE "ResourceArray"

namespace Base {

void (*gFreeSurface)(SDL_Surface* surface) = nullptr;

namespace {

void freeSurface(SDL_Surface* surface) {
    if (gFreeSurface)
        gFreeSurface(surface);
}

// Both parts count: a slot marked RT_FLUX with a null object is not empty, so add and addBinary
// refuse it with 40004.
bool isEmpty(void* object, uint8_t type) { return object == nullptr && type == RT_PLACEHOLDER; }

// The type decides the cast and the way of freeing, so the stored type must match what the pointer
// really is. Map entries and label texts must come from new[], the structs around them from new.
void release(void* object, uint8_t type) {
    if (!object)
        return;
    switch (type) {
    case RT_IMAGE:
        freeSurface(static_cast<SDL_Surface*>(object));
        break;
    case RT_BINARY:
        delete static_cast<Stream*>(object);
        break;
    case RT_TILESET: {
        TileSet* tileSet = static_cast<TileSet*>(object);
        freeSurface(tileSet->surface);
        delete tileSet;
        break;
    }
    case RT_TILEMAP: {
        TileMap* tileMap = static_cast<TileMap*>(object);
        delete[] tileMap->entries;
        delete tileMap;
        break;
    }
    case RT_LABEL: {
        Label* label = static_cast<Label*>(object);
        delete[] label->text;
        delete label;
        break;
    }
    default:
        break; // nothing this table knows how to release
    }
}

} // namespace

ResourceArray::ResourceArray()
    : mCount(0), mRes(nullptr), mTypes(nullptr), mDynTypes(nullptr), mDynCount(1), mDynSize(1),
      mDynRes(nullptr) {}

ResourceArray::~ResourceArray() {
    // Goes through destroy, so a slot still in flux at this point panics with 40002.
    for (unsigned i = 1; i < mCount; ++i)
        destroy(i);
    delete[] mRes;
    delete[] mTypes;
    for (unsigned i = 1; i < mDynCount; ++i)
        destroy(i | kDynamicBit);
    if (mDynRes) {
        delete[] mDynRes;
        delete[] mDynTypes;
    }
}

void ResourceArray::init(unsigned n) {
    // One more than n because index 0 is never used: init(5) on a new table makes 6 slots. A later
    // init(3) keeps 6 and only copies them.
    unsigned wanted = n + 1;
    unsigned newCount = mCount > wanted ? mCount : wanted;
    void** res = new (std::nothrow) void*[newCount];
    VL_ASSERT_TEXT(res != 0, "mRes != 0", 2);
    uint8_t* types = new (std::nothrow) uint8_t[newCount];
    if (!types)
        delete[] res;
    VL_ASSERT_TEXT(types != 0, "mTypes != 0", 2);
    for (unsigned i = 0; i < mCount; ++i) {
        res[i] = mRes[i];
        types[i] = mTypes[i];
    }
    for (unsigned i = mCount; i < newCount; ++i) {
        res[i] = nullptr;
        types[i] = RT_PLACEHOLDER;
    }
    // The old arrays go only after both allocations have succeeded. The objects themselves are not
    // touched; their pointers have moved to the new arrays.
    delete[] mRes;
    delete[] mTypes;
    mRes = res;
    mTypes = types;
    mCount = newCount;
}

// Returns the index without the dynamic bit and sets both array pointers to the chosen table. It
// returns only for a usable slot. With mDynCount at 1, index 1 with bit 30 set already fails the
// range check.
unsigned ResourceArray::slot(unsigned index, void**& objects, uint8_t*& types) {
    unsigned count = mCount;
    objects = mRes;
    types = mTypes;
    if (index & kDynamicBit) {
        index &= ~kDynamicBit;
        count = mDynCount;
        objects = mDynRes;
        types = mDynTypes;
    }
    if (index < 1 || index >= count || !objects)
        VL_BFE(40003);
    return index;
}

void ResourceArray::add(unsigned index, int type, void* object) {
    void** objects;
    uint8_t* types;
    unsigned i = slot(index, objects, types);
    // Empties the slot through destroy, so replacing an object held as RT_FLUX panics with 40002.
    if (objects[i] != nullptr)
        destroy(index);
    // Null is accepted only for the two types that can stand without an object. The old object has
    // been destroyed by now.
    if (object == nullptr && type != RT_PLACEHOLDER && type != RT_FLUX)
        VL_BFE(1);
    if (!isEmpty(objects[i], types[i]))
        VL_BFE(40004);
    objects[i] = object;
    types[i] = static_cast<uint8_t>(type);
}

void* ResourceArray::get(unsigned index, int type) {
    void** objects;
    uint8_t* types;
    unsigned i = slot(index, objects, types);
    if (types[i] != type)
        VL_BFE(40001);
    // The table keeps ownership: the pointer is good until the slot is destroyed or replaced.
    return objects[i];
}

// Unlike add, never replaces: an occupied slot panics with 40004. The pointer must be that of a
// Stream, because release casts it back to one and deletes it.
void ResourceArray::addBinary(unsigned index, void* stream) {
    void** objects;
    uint8_t* types;
    unsigned i = slot(index, objects, types);
    if (!stream)
        VL_BFE(1);
    if (!isEmpty(objects[i], types[i]))
        VL_BFE(40004);
    objects[i] = stream;
    types[i] = RT_BINARY;
}

// The way out of flux: destroy refuses such a slot, so its object has to be taken out here before
// the slot can be used again.
void* ResourceArray::dropFlux(unsigned index) {
    void** objects;
    uint8_t* types;
    unsigned i = slot(index, objects, types);
    if (types[i] != RT_FLUX)
        VL_BFE(40001);
    void* object = objects[i];
    objects[i] = nullptr;
    types[i] = RT_PLACEHOLDER;
    return object;
}

void ResourceArray::destroy(unsigned index) {
    void** objects;
    uint8_t* types;
    unsigned i = slot(index, objects, types);
    VL_ASSERT_TEXT(types[i] != RT_FLUX, "types[index] != 127", 40002);
    release(objects[i], types[i]);
    objects[i] = nullptr;
    types[i] = RT_PLACEHOLDER;
}

} // namespace Base
