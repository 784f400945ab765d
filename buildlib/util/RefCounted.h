// Base of the kit's shared buffers. A new object holds one reference, owned by whoever made
// it; the last release() deletes the object through its virtual destructor.
//
// Counts are plain integers: an object must not be shared between threads.
#pragma once

#include <cstdint>

namespace VLUtil {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void addRef() { ++refCount_; }
    void release() {
        if (--refCount_ == 0)
            delete this;
    }
    int32_t refCount() const { return refCount_; }

private:
    int32_t refCount_ = 1;
};

} // namespace VLUtil
