// StringPairList: (key, value) pairs in insertion order, looked up linearly by key. It carries
// XML attributes in document order and the project's property table.
#pragma once

#include "util/String.h"
#include "util/Vector.h"

namespace VLUtil {

struct StringPair {
    String key;
    String value;
};

class StringPairList : public Vector<StringPair> {
public:
    explicit StringPairList(int32_t initialCapacity = 4) : Vector<StringPair>(initialCapacity) {}

    // Index of the first pair with `key`, or -1.
    int32_t indexOf(const String& key) const {
        for (int32_t i = 0; i < size(); ++i) {
            if ((*this)[i].key == key)
                return i;
        }
        return -1;
    }

    // The value stored under `key`, or nullptr when there is none.
    const String* find(const String& key) const {
        int32_t index = indexOf(key);
        return index < 0 ? nullptr : &(*this)[index].value;
    }

    // The value under `key`; a missing key is first appended with the value "". `key` may be
    // a text of this list: the new pair copies it before the array can grow.
    String& lookupOrInsert(const String& key) {
        int32_t index = indexOf(key);
        if (index < 0) {
            add(StringPair{key, String()});
            index = size() - 1;
        }
        return (*this)[index].value;
    }
};

} // namespace VLUtil
