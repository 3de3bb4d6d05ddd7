/*
 * Arrays, containers and initializer lists all reduce to the same pair here, so a function can
 * take elements without knowing who stores them. The storage must outlive the view, and a
 * container that reallocates leaves it pointing at the old block. Indexes are not checked.
 */
#pragma once
// Non-owning view of contiguous elements: pointer and 64-bit count.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Norix {

template <class T>
class ArrayView {
public:
    constexpr ArrayView() noexcept = default;
    constexpr ArrayView(T* data, int64_t count) noexcept : m_data(data), m_count(count) {}
    template <int64_t N>
    constexpr ArrayView(T (&items)[N]) noexcept : m_data(items), m_count(N) {}
    /// Any contiguous container with data() and size().
    template <class C>
        requires requires(C& c) {
            { c.data() } -> std::convertible_to<T*>;
            c.size();
        }
    // A mutable Array converts to a view of const elements, but a const Array cannot give a view
    // of mutable ones.
    constexpr ArrayView(C& container) noexcept : m_data(container.data()), m_count(int64_t(container.size())) {}
    // A list written as a call argument lives until the full expression ends, so do not keep such
    // a view longer.
    constexpr ArrayView(std::initializer_list<std::remove_const_t<T>> items) noexcept
        requires std::is_const_v<T>
        : m_data(items.begin()), m_count(int64_t(items.size())) {}

    constexpr T* data() const noexcept { return m_data; }
    constexpr int64_t size() const noexcept { return m_count; }
    constexpr bool isEmpty() const noexcept { return m_count == 0; }
    constexpr T& operator[](int64_t index) const noexcept { return m_data[index]; }
    constexpr T* begin() const noexcept { return m_data; }
    constexpr T* end() const noexcept { return m_data + m_count; }

private:
    T* m_data = nullptr;
    int64_t m_count = 0;
};

} // namespace Norix
