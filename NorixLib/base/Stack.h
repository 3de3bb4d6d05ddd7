#pragma once
// Growable contiguous array with signed 32-bit count and capacity. Appending
// grows to max(count + 1, capacity + capacity / 2). Storage comes from the
// allocator policy at the element's alignment; HybridAllocator keeps up to N
// elements inside the container and moves to norixMalloc beyond that.

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "NorixLib/base/Allocator.h"

namespace Norix {

/// Allocator policy with room for N elements inside the container object.
template <class T, int N>
struct HybridAllocator {
    static_assert(N > 0);
    static constexpr int32_t kInlineCapacity = N;
    static void* allocate(uint64_t bytes, uint64_t alignment) { return norixMalloc(bytes, alignment); }
    static void deallocate(void* p) noexcept { Detail::norixFree(p); }
    T* inlineData() noexcept { return std::launder(reinterpret_cast<T*>(m_room)); }

private:
    alignas(T) unsigned char m_room[sizeof(T) * N];
};

namespace Detail {
template <class A>
concept HasInlineRoom = requires(A a) {
    { A::kInlineCapacity } -> std::convertible_to<int32_t>;
    a.inlineData();
};
} // namespace Detail

template <class T, class Allocator = HeapAllocator>
class Stack : private Allocator {
public:
    using ValueType = T;
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Stack() noexcept = default;
    Stack(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    Stack(const Stack& other) { assign(other.begin(), other.end()); }
    Stack(Stack&& other) noexcept(!Detail::HasInlineRoom<Allocator>) { takeFrom(std::move(other)); }
    ~Stack() { clear(); }

    Stack& operator=(const Stack& other) {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    Stack& operator=(Stack&& other) noexcept(!Detail::HasInlineRoom<Allocator>) {
        if (this != &other) {
            clear();
            takeFrom(std::move(other));
        }
        return *this;
    }

    int32_t size() const noexcept { return m_count; }
    int32_t capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_count == 0; }
    bool empty() const noexcept { return m_count == 0; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }

    T& operator[](int32_t index) noexcept { return m_data[index]; }
    const T& operator[](int32_t index) const noexcept { return m_data[index]; }
    T& front() noexcept { return m_data[0]; }
    const T& front() const noexcept { return m_data[0]; }
    T& back() noexcept { return m_data[m_count - 1]; }
    const T& back() const noexcept { return m_data[m_count - 1]; }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_count; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_count; }

    template <class... Args>
    T& emplace(Args&&... args) {
        if (m_count + 1 > m_capacity) {
            // The argument may live in this Stack: build it before moving the storage.
            T item(std::forward<Args>(args)...);
            setCapacity(grownCapacity(m_count + 1));
            ::new (static_cast<void*>(m_data + m_count)) T(std::move(item));
        } else {
            ::new (static_cast<void*>(m_data + m_count)) T(std::forward<Args>(args)...);
        }
        return m_data[m_count++];
    }
    T& add(const T& item) { return emplace(item); }
    T& add(T&& item) { return emplace(std::move(item)); }
    T& push(const T& item) { return emplace(item); }
    T& push(T&& item) { return emplace(std::move(item)); }

    /// Removes the last element. REQUIRES: not empty.
    void pop() noexcept {
        --m_count;
        m_data[m_count].~T();
    }
    T popValue() {
        T value(std::move(back()));
        pop();
        return value;
    }

    /// Inserts at `index` (0..size): the last element moves into a new slot at
    /// the end, the rest shift up by one, and the item is assigned at `index`.
    T& insert(int32_t index, T item) {
        if (index == m_count) {
            return emplace(std::move(item));
        }
        emplace(std::move(m_data[m_count - 1]));
        for (int32_t i = m_count - 2; i > index; --i) {
            m_data[i] = std::move(m_data[i - 1]);
        }
        m_data[index] = std::move(item);
        return m_data[index];
    }

    /// Removes the element at `index`, keeping the order of the rest.
    void removeAt(int32_t index) {
        for (int32_t i = index; i + 1 < m_count; ++i) {
            m_data[i] = std::move(m_data[i + 1]);
        }
        pop();
    }

    /// Grows to at least `count` elements by the growth rule.
    void reserve(int32_t count) {
        if (count > m_capacity) {
            setCapacity(grownCapacity(count));
        }
    }

    /// Moves the elements into storage of exactly n elements; n = 0 destroys
    /// all elements and frees the storage. REQUIRES: n >= size().
    void setCapacity(int32_t n) {
        if (n == 0) {
            clear();
            return;
        }
        T* target;
        if constexpr (Detail::HasInlineRoom<Allocator>) {
            if (n <= Allocator::kInlineCapacity) {
                T* room = Allocator::inlineData();
                if (m_data != room) {
                    relocate(room);
                }
                m_capacity = n;
                return;
            }
        }
        target = static_cast<T*>(Allocator::allocate(uint64_t(n) * sizeof(T), alignof(T)));
        relocate(target);
        m_capacity = n;
    }

    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        const int32_t n = static_cast<int32_t>(std::distance(first, last));
        if (m_capacity < n) {
            // Keep a possibly overlapping source alive: copy into a fresh Stack first.
            Stack copy;
            copy.setCapacity(grownCapacity(n));
            for (; first != last; ++first) {
                ::new (static_cast<void*>(copy.m_data + copy.m_count)) T(*first);
                ++copy.m_count;
            }
            *this = std::move(copy);
            return;
        }
        int32_t i = 0;
        for (; first != last; ++first, ++i) {
            if (i < m_count) {
                m_data[i] = *first;
            } else {
                ::new (static_cast<void*>(m_data + i)) T(*first);
            }
        }
        while (m_count > n) {
            pop();
        }
        m_count = n;
    }

    /// Resizes to n elements: default-constructs new ones, destroys surplus.
    void resize(int32_t n) {
        reserve(n);
        while (m_count < n) {
            ::new (static_cast<void*>(m_data + m_count)) T();
            ++m_count;
        }
        while (m_count > n) {
            pop();
        }
    }

    /// Destroys every element in order and frees the storage.
    void clear() noexcept {
        for (int32_t i = 0; i < m_count; ++i) {
            m_data[i].~T();
        }
        freeStorage();
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    bool contains(const T& value) const {
        for (const T& item : *this) {
            if (item == value) {
                return true;
            }
        }
        return false;
    }

    bool operator==(const Stack& other) const {
        if (m_count != other.m_count) {
            return false;
        }
        for (int32_t i = 0; i < m_count; ++i) {
            if (!(m_data[i] == other.m_data[i])) {
                return false;
            }
        }
        return true;
    }

private:
    int32_t grownCapacity(int32_t needed) const noexcept {
        const int64_t grown = int64_t(m_capacity) + m_capacity / 2;
        return needed > grown ? needed : static_cast<int32_t>(grown > INT32_MAX ? INT32_MAX : grown);
    }
    bool isInline() const noexcept {
        if constexpr (Detail::HasInlineRoom<Allocator>) {
            return m_data == const_cast<Stack*>(this)->Allocator::inlineData();
        } else {
            return false;
        }
    }
    void freeStorage() noexcept {
        if (m_data != nullptr && !isInline()) {
            Allocator::deallocate(m_data);
        }
    }
    void relocate(T* target) {
        for (int32_t i = 0; i < m_count; ++i) {
            ::new (static_cast<void*>(target + i)) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        freeStorage();
        m_data = target;
    }
    void takeFrom(Stack&& other) {
        if (other.isInline()) {
            setCapacity(other.m_capacity);
            for (int32_t i = 0; i < other.m_count; ++i) {
                ::new (static_cast<void*>(m_data + i)) T(std::move(other.m_data[i]));
            }
            m_count = other.m_count;
            other.clear();
            return;
        }
        m_data = std::exchange(other.m_data, nullptr);
        m_count = std::exchange(other.m_count, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }

    T* m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

} // namespace Norix
