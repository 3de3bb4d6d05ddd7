/*
 * Turns a first address, a count and a byte stride into indexing and range-for iteration, both
 * computing addresses through the same private byte-advance helper; the memory stays the caller's
 * and must outlive the view and its iterators.
 */
#pragma once
// Non-owning view of elements that lie at a fixed byte distance from each
// other (a member of every record of an array, for one): first element,
// 64-bit count and the stride in bytes.

#include <cstdint>
#include <iterator>
#include <type_traits>

namespace Norix {

template <class T>
class StridedArrayView {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_cv_t<T>;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() noexcept = default;
        Iterator(T* at, int64_t stride) noexcept : m_at(at), m_stride(stride) {}
        T& operator*() const noexcept { return *m_at; }
        Iterator& operator++() noexcept {
            m_at = advance(m_at, m_stride);
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++*this;
            return before;
        }
        // Only addresses are compared. end() lies count strides past the first element, so
        // repeated ++ from begin() lands exactly on it.
        bool operator==(const Iterator& other) const noexcept { return m_at == other.m_at; }

    private:
        T* m_at = nullptr;
        int64_t m_stride = 0;
    };

    constexpr StridedArrayView() noexcept = default;
    constexpr StridedArrayView(T* first, int64_t count, int64_t strideBytes) noexcept
        : m_first(first), m_count(count), m_stride(strideBytes) {}

    constexpr int64_t size() const noexcept { return m_count; }
    constexpr bool isEmpty() const noexcept { return m_count == 0; }
    constexpr int64_t stride() const noexcept { return m_stride; }
    // No bounds check: index must be in 0..size()-1. With a stride of 24, index 3 refers to the T
    // at byte 72 from the first.
    T& operator[](int64_t index) const noexcept { return *advance(m_first, index * m_stride); }
    Iterator begin() const noexcept { return Iterator(m_first, m_stride); }
    Iterator end() const noexcept { return Iterator(advance(m_first, m_count * m_stride), m_stride); }

private:
    // Steps in bytes, not in units of T, hence the byte pointer; Byte keeps T's const, which
    // reinterpret_cast may not drop.
    static T* advance(T* at, int64_t bytes) noexcept {
        using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
        return reinterpret_cast<T*>(reinterpret_cast<Byte*>(at) + bytes);
    }

    T* m_first = nullptr;
    int64_t m_count = 0;
    int64_t m_stride = sizeof(T);
};

} // namespace Norix
