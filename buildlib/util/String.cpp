/*
 * Implements a string over reference-counted buffers that are copied before a write when they are
 * shared. Reading methods use the buffer directly; pointer() and append() first make sure that
 * this string is its sole holder, then change it in place. Each buffer keeps a zero byte after its
 * text, which size does not count. Running out of memory or passing a bad substring range ends the
 * process through fatalError(), so callers get no error to check.
 */
#include "util/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace VLUtil {

// Object and text share one allocation, the text taking the `capacity` bytes that are added to the
// object's size. The non-throwing new lets a failure come back as null, for the caller to report.
StringData* StringData::make(int32_t capacity, bool permanent) {
    void* block = ::operator new(sizeof(StringData) + static_cast<size_t>(capacity), std::nothrow);
    return block == nullptr ? nullptr : new (block) StringData(capacity, permanent);
}

namespace {

StringData* newData(int32_t capacity, int line) {
    StringData* data = StringData::make(capacity);
    if (data == nullptr)
        fatalError(kKitErrorCode, "String.cpp", line);
    return data;
}

// The buffer ends at the capacity a vector of 4 reserved to length + 1 would have.
StringData* dataFromBytes(const char* bytes, int32_t length, int line) {
    // The extra byte is for the terminator: 2 characters take the minimum of 4 bytes, 10 take 11.
    StringData* data = newData(length + 1 > 4 ? length + 1 : 4, line);
    if (length > 0)
        std::memcpy(data->bytes(), bytes, length);
    data->bytes()[length] = '\0';
    data->size = length;
    return data;
}

} // namespace

// Built on first use and shared by String() and String(nullptr). String("") does not use it: it
// gets a buffer from dataFromBytes().
StringData* String::emptyData() {
    static StringData* const empty = [] {
        StringData* data = StringData::make(4, true);
        if (data == nullptr)
            fatalError(kKitErrorCode, "String.cpp", 30);
        data->bytes()[0] = '\0';
        data->addRef(); // its only count: shared from the start, so never taken for private
        return data;
    }();
    return empty;
}

String::String() : data_(emptyData()) {}

String::String(const char* text)
    : data_(text == nullptr ? emptyData()
                            : dataFromBytes(text, static_cast<int32_t>(std::strlen(text)), 45)) {}

String::String(const char* bytes, int32_t length) : data_(dataFromBytes(bytes, length, 45)) {}

// Takes over the reference the caller holds on `data` without adding one, and gives up the
// reference to the old buffer. Anything needed from the old buffer must be copied before this
// call, as drop() may free it.
void String::adopt(StringData* data) {
    data_->drop();
    data_ = data;
}

// A count of 1 means no other holder can see a write. Otherwise this string moves to a copy of
// equal capacity and the other holders keep the old buffer.
void String::makePrivate(int line) {
    if (data_->refCount() == 1)
        return;
    adopt(copyOf(*data_, data_->capacity, line));
}

// `capacity` must be at least data.size + 1, as the terminator is written after the copied text.
StringData* String::copyOf(const StringData& data, int32_t capacity, int line) {
    StringData* copy = newData(capacity, line);
    std::memcpy(copy->bytes(), data.bytes(), static_cast<size_t>(data.size));
    copy->bytes()[data.size] = '\0';
    copy->size = data.size;
    return copy;
}

// The index is not checked. Fetch the pointer again after an append, which may replace the buffer.
char* String::pointer(int32_t index) {
    makePrivate(105);
    return data_->bytes() + index;
}

bool String::operator==(const String& other) const {
    if (length() != other.length())
        return false;
    if (data_ == other.data_)
        return true;
    // Lengths are equal here and the comparison covers them in full, so zero bytes inside the text
    // count as well.
    return std::memcmp(c_str(), other.c_str(), length()) == 0;
}

bool String::operator<(const String& other) const {
    // Compares the common length first and lets the shorter string come first on a tie: "ab" and
    // "abc" agree on 2 bytes, then 2 < 3 makes "ab" less.
    int32_t shorter = length() < other.length() ? length() : other.length();
    int order = std::memcmp(c_str(), other.c_str(), shorter);
    return order != 0 ? order < 0 : length() < other.length();
}

// Grows the buffer as adding the bytes one by one would, but copies them in one go. `bytes`
// must not point into this string's own buffer.
void String::append(const char* bytes, int32_t count) {
    int32_t length = data_->size;
    int32_t capacity = Vector<char>::capacityFor(data_->capacity, length + count);
    // One copy serves both needs, leaving a shared buffer and growing. If neither applies, the
    // bytes go straight into the present buffer, over the old terminator.
    if (data_->refCount() != 1 || capacity != data_->capacity)
        adopt(copyOf(*data_, capacity, 118));
    std::memcpy(data_->bytes() + length, bytes, count);
    data_->bytes()[length + count] = '\0';
    data_->size = length + count;
}

String& String::appendByte(char byte) {
    append(&byte, 1);
    return *this;
}

String String::operator+(const String& other) const {
    String result(*this);
    result += other;
    return result;
}

String& String::operator+=(const String& other) {
    const String keep(other); // holds the bytes even when other is this string
    append(keep.c_str(), keep.length());
    return *this;
}

String operator+(const char* text, const String& string) { return String(text) + string; }

int32_t String::find(const String& needle, int32_t start) const {
    if (start < 0)
        start = 0;
    // A start past the end makes the left side negative, so even an empty needle gives -1 there;
    // at exactly length() an empty needle is found.
    if (length() - start < needle.length())
        return -1;
    if (needle.isEmpty())
        return start;
    const void* hit = memmem(c_str() + start, length() - start, needle.c_str(), needle.length());
    return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - c_str());
}

int32_t String::findLastOf(char byte) const {
    // The extra byte takes in the terminator, so searching for '\0' gives length() when the search
    // reaches it.
    const void* hit = memrchr(c_str(), byte, length() + 1);
    return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - c_str());
}

String String::substr(int32_t start, int32_t count) const {
    if (start < 0)
        fatalError(kKitErrorCode, "String.cpp", 206);
    if (start > length())
        fatalError(kKitErrorCode, "String.cpp", 207);
    if (count == -1)
        count = length() - start;
    if (count < 0)
        fatalError(kKitErrorCode, "String.cpp", 210);
    // Comparing with the remaining length avoids the overflow that start + count could have. For
    // "abcdef", start 2 leaves 4, so a count of 4 passes and 5 is fatal.
    if (count > length() - start)
        fatalError(kKitErrorCode, "String.cpp", 211);
    return String(c_str() + start, count);
}

// Any base other than 10 prints hexadecimal, with negative values as their unsigned bits: -1 gives
// "-1" in base 10 and "ffffffff" otherwise.
String integerToString(int32_t value, int base) {
    char text[256];
    if (base == 10)
        std::snprintf(text, sizeof text, "%d", value);
    else
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return String(text);
}

int32_t stringToInteger(const String& text, int base) {
    // Conversion stops at the first character that is no digit, so "12px" gives 12 and "" gives 0.
    // strtoul() accepts a minus sign and wraps, and the cast brings "-5" back to -5.
    return static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, base));
}

} // namespace VLUtil
