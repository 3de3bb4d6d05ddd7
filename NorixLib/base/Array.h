/*
 * Elements are built one at a time in uninitialised storage from the allocator, and m_size rises
 * after each one, so it counts constructed elements, not room. Constructors and resize obtain
 * storage through allocateRaw; release destroys the counted elements and returns the storage.
 * Indexes are not checked.
 */
#pragma once
// Fixed-size heap array: element pointer and 32-bit size, no capacity.

#include <cstdint>
#include <new>
#include <utility>

#include "NorixLib/base/Allocator.h"

namespace Norix {

template <class T, class Allocator = HeapAllocator>
class Array {
public:
    Array() noexcept = default;
    explicit Array(int32_t size) { allocateDefault(size); }
    Array(const Array& other) {
        allocateRaw(other.m_size);
        copyConstruct(other.m_data, other.m_size);
    }
    Array(Array&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    ~Array() { release(); }
    Array& operator=(const Array& other) {
        if (this != &other) {
            // The copy is finished before the current elements are touched, so a throwing copy
            // leaves the target as it was.
            Array copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }

    /// New storage of n elements; the first min(n, size) are copied when keepContents.
    void resize(int32_t n, bool keepContents) {
        if (n == m_size) {
            return;
        }
        if (n == 0) {
            release();
            return;
        }
        // Building in a separate array keeps this one unchanged if a constructor throws; next then
        // destroys what it has built so far. Growing from 3 to 5 with keepContents copies 3
        // elements and value-initialises indexes 3 and 4; without it kept is 0 and all 5 are
        // value-initialised.
        Array next;
        next.allocateRaw(n);
        const int32_t kept = keepContents ? (n < m_size ? n : m_size) : 0;
        next.copyConstruct(m_data, kept);
        for (int32_t i = kept; i < n; ++i) {
            ::new (static_cast<void*>(next.m_data + i)) T();
            next.m_size = i + 1;
        }
        *this = std::move(next);
    }

    int32_t size() const noexcept { return m_size; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }
    T& operator[](int32_t i) noexcept { return m_data[i]; }
    const T& operator[](int32_t i) const noexcept { return m_data[i]; }
    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }

private:
    void allocateRaw(int32_t size) {
        if (size > 0) {
            m_data = static_cast<T*>(Allocator::allocate(uint64_t(size) * sizeof(T), alignof(T)));
            // Stays 0 until elements exist, because release runs a destructor for each one
            // counted.
            m_size = 0;
        }
    }
    void allocateDefault(int32_t size) {
        allocateRaw(size);
        for (int32_t i = 0; i < size; ++i) {
            ::new (static_cast<void*>(m_data + i)) T();
            m_size = i + 1;
        }
    }
    void copyConstruct(const T* source, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(m_data + i)) T(source[i]);
            m_size = i + 1;
        }
    }
    void release() noexcept {
        for (int32_t i = 0; i < m_size; ++i) {
            m_data[i].~T();
        }
        // An empty array passes null here, which HeapAllocator accepts; a substitute Allocator has
        // to accept it too.
        Allocator::deallocate(m_data);
        m_data = nullptr;
        m_size = 0;
    }

    T* m_data = nullptr;
    int32_t m_size = 0;
};

} // namespace Norix
