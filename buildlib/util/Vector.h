// VLUtil::Vector<T>: the kit's growable array. It owns its array of `capacity()` elements, all
// constructed when the array is made; `size()` of them are in use. Elements are copied by
// assignment. A vector of pointers does not delete what they point to.
//
// add() keeps one slot free at all times (a string's terminator lives there), doubling the
// capacity, from 0 to 4, when a new element would fill the last slot. Element access is not
// bounds-checked. Allocation failure ends the process with the kit's fatal report. add() takes
// an element of the vector itself (copied or moved) safely; references into the array last
// only until it grows.
//
// Not safe to share between threads.
#pragma once

#include "util/Report.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace VLUtil {

template <typename T> class Vector {
public:
    explicit Vector(int32_t initialCapacity = 4)
        : capacity_(initialCapacity), data_(allocate(initialCapacity, 53)) {}

    Vector(const Vector& other)
        : size_(other.size_), capacity_(other.capacity_), data_(allocate(other.capacity_, 66)) {
        for (int32_t i = 0; i < size_; ++i)
            data_[i] = other.data_[i];
    }

    Vector(Vector&& other) noexcept
        : size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)),
          data_(std::exchange(other.data_, nullptr)) {}

    Vector& operator=(Vector other) noexcept {
        swap(other);
        return *this;
    }

    ~Vector() { delete[] data_; }

    void swap(Vector& other) noexcept {
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(data_, other.data_);
    }

    void add(const T& element) {
        if (size_ >= capacity_ - 1) {
            T copy(element); // `element` may live in the array that reserve() frees
            reserve(doubled(capacity_));
            data_[size_++] = std::move(copy);
            return;
        }
        data_[size_++] = element;
    }
    void add(T&& element) {
        if (size_ >= capacity_ - 1) {
            T moved(std::move(element)); // as above, for an element moved out of this vector
            reserve(doubled(capacity_));
            data_[size_++] = std::move(moved);
            return;
        }
        data_[size_++] = std::move(element);
    }

    void reserve(int32_t n) {
        if (capacity_ >= n)
            return;
        T* grown = allocate(n, 149);
        // One copy for plain bytes: the loop would read size_ again after every element, since
        // a char store may alias it.
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (size_ > 0)
                std::memcpy(grown, data_, static_cast<size_t>(size_) * sizeof(T));
        } else {
            for (int32_t i = 0; i < size_; ++i)
                grown[i] = std::move(data_[i]);
        }
        delete[] data_;
        data_ = grown;
        capacity_ = n;
    }

    // The capacity that adding elements one by one to an array of `capacity`, until `count` are
    // in use, would end at: the one growth rule, which strings share.
    static int32_t capacityFor(int32_t capacity, int32_t count) {
        while (count > capacity - 1)
            capacity = doubled(capacity);
        return capacity;
    }

    // Moves every later element one place down. The vacated last slot is reset to T(), which
    // releases what it held; a pointed-to object is the caller's to delete.
    void remove(int32_t index) {
        for (int32_t i = index; i + 1 < size_; ++i)
            data_[i] = std::move(data_[i + 1]);
        --size_;
        data_[size_] = T();
    }

    // Resets every element in use to T() and makes the size 0; the capacity stays.
    void clear() {
        for (int32_t i = 0; i < size_; ++i)
            data_[i] = T();
        size_ = 0;
    }

    int32_t size() const { return size_; }
    int32_t capacity() const { return capacity_; }
    bool isEmpty() const { return size_ == 0; }

    T& operator[](int32_t index) { return data_[index]; }
    const T& operator[](int32_t index) const { return data_[index]; }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // REQUIRES: 0 <= n < capacity(), and elements [size(), n) already hold their values.
    void setSize(int32_t n) { size_ = n; }

private:
    // A capacity past the 32-bit range is as good as an exhausted memory.
    static int32_t doubled(int32_t capacity) {
        if (capacity > INT32_MAX / 2)
            fatalError(kKitErrorCode, "Vector.h", 149);
        return capacity == 0 ? 4 : capacity * 2;
    }

    // An empty array takes no allocation: a vector that never holds anything costs nothing.
    static T* allocate(int32_t n, int line) {
        if (n == 0)
            return nullptr;
        T* array = n > 0 ? new (std::nothrow) T[n] : nullptr;
        if (array == nullptr)
            fatalError(kKitErrorCode, "Vector.h", line);
        return array;
    }

    int32_t size_ = 0;
    int32_t capacity_ = 0;
    T* data_ = nullptr;
};

} // namespace VLUtil
