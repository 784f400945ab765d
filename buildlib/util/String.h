// VLUtil::String: the build library's 8-bit text. A string is one pointer to a reference-
// counted StringData; copies share it, and a shared buffer is never written: writing through
// pointer() or appending first gives this string a private copy. Bytes are kept with a
// terminating zero, so c_str() is always valid; no encoding is assumed.
//
// Every default-constructed string, and every one made from a null pointer, shares one
// process-wide empty buffer that lives until the process ends. That buffer is never counted
// or written (its count stays at 2, so it never looks private), so empty strings may be made
// on any thread; any other buffer belongs to one thread at a time.
//
// Allocation failure ends the process with the kit's fatal report naming "String.cpp".
#pragma once

#include "util/RefCounted.h"
#include "util/Vector.h"

#include <cstdint>

namespace VLUtil {

// A string's buffer: the header and its bytes in one allocation. `size` is the length, the
// byte after the last is always 0, and `capacity` counts the terminator's slot.
class StringData : public RefCounted {
public:
    // A buffer for `capacity` bytes (at least 1); nullptr when the memory is exhausted.
    static StringData* make(int32_t capacity, bool permanent = false);
    // Made by make(), so freed as it was allocated (the header's size is not the block's).
    static void operator delete(void* block) { ::operator delete(block); }

    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

    // References are counted on every buffer but the permanent empty one, which is only read.
    void retain() {
        if (!permanent)
            addRef();
    }
    void drop() {
        if (!permanent)
            release();
    }

    int32_t size = 0;
    const int32_t capacity;
    const bool permanent;

private:
    StringData(int32_t capacity, bool permanent) : capacity(capacity), permanent(permanent) {}
};

class String {
public:
    String();
    String(const char* text); // NOLINT: implicit, as the kit's text literals rely on it
    String(const char* bytes, int32_t length);
    String(const String& other) : data_(other.data_) { data_->retain(); }
    String(String&& other) noexcept : data_(other.data_) { other.data_ = emptyData(); }
    String& operator=(const String& other) {
        other.data_->retain();
        data_->drop();
        data_ = other.data_;
        return *this;
    }
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            data_->drop();
            data_ = other.data_;
            other.data_ = emptyData();
        }
        return *this;
    }
    ~String() { data_->drop(); }

    const char* c_str() const { return data_->bytes(); }
    int32_t length() const { return data_->size; }
    bool isEmpty() const { return length() == 0; }
    char operator[](int32_t index) const { return data_->bytes()[index]; }

    // Writable access to byte `index`; the buffer is made private first.
    char* pointer(int32_t index);

    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    // Byte-wise order of unsigned values, a shorter prefix first.
    bool operator<(const String& other) const;

    String operator+(const String& other) const;
    String& operator+=(const String& other);
    // Inline for the common case of a private buffer with room: strings are built byte by byte.
    // The buffer's address is taken once, as a byte store may alias anything and would make the
    // compiler load it again; the rare case is out of line and takes the byte by value.
    String& operator+=(char byte) {
        StringData* data = data_;
        int32_t length = data->size;
        if (data->refCount() != 1 || length >= data->capacity - 1)
            return appendByte(byte);
        char* end = data->bytes() + length;
        data->size = length + 1;
        end[0] = byte;
        end[1] = '\0';
        return *this;
    }

    // Index of the first `needle` at or after `start`: -1 when it cannot fit in the rest of the
    // string, `start` itself for an empty needle. A negative start counts as 0.
    int32_t find(const String& needle, int32_t start = 0) const;
    // The last index holding `byte`, the terminator included (so 0 gives length()); else -1.
    int32_t findLastOf(char byte) const;
    // `count` -1 means to the end. Arguments outside the string end the process (fatal report).
    String substr(int32_t start, int32_t count = -1) const;

    bool sharesBufferWith(const String& other) const { return data_ == other.data_; }
    int32_t capacity() const { return data_->capacity; }

private:
    static StringData* emptyData();
    void append(const char* bytes, int32_t count);
    String& appendByte(char byte);
    void makePrivate(int line);
    static StringData* copyOf(const StringData& data, int32_t capacity, int line);
    void adopt(StringData* data);

    StringData* data_;
};

String operator+(const char* text, const String& string);

// Base 10 as "%d", any other base as "%x".
String integerToString(int32_t value, int base = 10);
// strtoul of the text in `base`, taken as a signed 32-bit value.
int32_t stringToInteger(const String& text, int base = 10);

} // namespace VLUtil
