/*
 * Holds one value from a fixed list of types in place. Each operation that stores a value goes
 * through construct, which builds the object in m_storage and then records its index; reset undoes
 * both. Copying, moving and destroying turn the runtime index back into a type through dispatch,
 * while visit does so through visitImpl. m_index is the sole record of what lives in the bytes, so
 * the two must change together.
 */
#pragma once
// Tagged union: storage for the largest alternative followed by a one-byte
// index; the index equal to the number of alternatives means empty. Moving
// from a Variant leaves the source empty. An index that names no alternative
// (a broken invariant) ends with the stop exception.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace Detail {

// Gives the position of the first type equal to T, or the number of types when none is. For the
// list int, double: double gives 1 and char gives 2, which Variant reads as EMPTY.
template <class T, class... Ts>
constexpr uint8_t variantIndexOf() {
    constexpr bool matches[] = {std::is_same_v<T, Ts>...};
    for (uint8_t i = 0; i < sizeof...(Ts); ++i) {
        if (matches[i]) {
            return i;
        }
    }
    return uint8_t(sizeof...(Ts));
}

template <class... Ts>
constexpr size_t maxSize() {
    size_t size = 1;
    ((size = sizeof(Ts) > size ? sizeof(Ts) : size), ...);
    return size;
}

template <class... Ts>
constexpr size_t maxAlign() {
    size_t align = 1;
    ((align = alignof(Ts) > align ? alignof(Ts) : align), ...);
    return align;
}

} // namespace Detail

template <class... Ts>
class Variant {
    // Keeps each index, and EMPTY as their number, within the one-byte m_index.
    static_assert(sizeof...(Ts) > 0 && sizeof...(Ts) < 255);

public:
    static constexpr uint8_t EMPTY = uint8_t(sizeof...(Ts));

    template <class T>
    static constexpr uint8_t indexOf = Detail::variantIndexOf<std::remove_cvref_t<T>, Ts...>();

    Variant() noexcept = default;
    // Takes exact alternatives only, after dropping const and reference: a string literal does not
    // convert to a std::string alternative.
    template <class T>
        requires(indexOf<T> != EMPTY)
    Variant(T&& value) {
        construct<std::remove_cvref_t<T>>(std::forward<T>(value));
    }
    Variant(const Variant& other) { copyFrom(other); }
    Variant(Variant&& other) { moveFrom(std::move(other)); }
    ~Variant() { reset(); }

    Variant& operator=(const Variant& other) {
        if (this != &other) {
            // Copies before reset, so a throwing copy constructor leaves the current value as it
            // was.
            Variant copy(other);
            reset();
            moveFrom(std::move(copy));
        }
        return *this;
    }
    Variant& operator=(Variant&& other) {
        if (this != &other) {
            reset();
            moveFrom(std::move(other));
        }
        return *this;
    }
    template <class T>
        requires(indexOf<T> != EMPTY)
    Variant& operator=(T&& value) {
        reset();
        construct<std::remove_cvref_t<T>>(std::forward<T>(value));
        return *this;
    }

    template <class T, class... Args>
    T& emplace(Args&&... args) {
        static_assert(indexOf<T> != EMPTY);
        reset();
        return construct<T>(std::forward<Args>(args)...);
    }

    uint8_t index() const noexcept { return m_index; }
    bool isEmpty() const noexcept { return m_index == EMPTY; }
    template <class T>
    bool is() const noexcept {
        return m_index == indexOf<T>;
    }
    /// REQUIRES: is<T>().
    template <class T>
    T& get() noexcept {
        return *std::launder(reinterpret_cast<T*>(m_storage));
    }
    template <class T>
    const T& get() const noexcept {
        return *std::launder(reinterpret_cast<const T*>(m_storage));
    }
    template <class T>
    T* tryGet() noexcept {
        return is<T>() ? &get<T>() : nullptr;
    }

    /// Calls f with the held alternative. REQUIRES: not empty.
    template <class F>
    decltype(auto) visit(F&& f) {
        return visitImpl<F, Ts...>(std::forward<F>(f), 0, 165);
    }

    void reset() {
        if (m_index == EMPTY) {
            return;
        }
        dispatch(m_index, 170, [this]<class T>(T*) { this->template get<T>().~T(); });
        m_index = EMPTY;
    }

    /// Only for tests of the broken-invariant path: stores a raw index.
    void setRawIndexForTesting(uint8_t index) noexcept { m_index = index; }

private:
    template <class T, class... Args>
    T& construct(Args&&... args) {
        T* object = ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
        // Set only after the constructor returns: if it throws, the Variant stays empty and no
        // destructor runs on unbuilt storage.
        m_index = indexOf<T>;
        return *object;
    }
    // REQUIRES: this Variant is empty, since construct destroys nothing. The same holds for
    // moveFrom.
    void copyFrom(const Variant& other) {
        if (other.m_index == EMPTY) {
            return;
        }
        dispatch(other.m_index, 166, [&]<class T>(T*) { construct<T>(other.template get<T>()); });
    }
    void moveFrom(Variant&& other) {
        if (other.m_index == EMPTY) {
            return;
        }
        dispatch(other.m_index, 166, [&]<class T>(T*) { construct<T>(std::move(other.template get<T>())); });
        other.reset();
    }
    // The null pointer passed to f carries only the type. The fold counts i up across Ts: with
    // index 1 the first test fails against 0 and the second calls f with the second type.
    template <class F>
    static void dispatch(uint8_t index, int32_t stopLine, F&& f) {
        bool done = false;
        uint8_t i = 0;
        ((index == i++ ? (f(static_cast<Ts*>(nullptr)), done = true) : false), ...);
        if (!done) {
            Detail::throwStopException("utility/Variant", stopLine);
        }
    }
    // Tests one alternative per recursion level. The return type is deduced, so f must return the
    // same type for each alternative.
    template <class F, class T, class... Rest>
    decltype(auto) visitImpl(F&& f, uint8_t i, int32_t stopLine) {
        if (m_index == i) {
            return f(get<T>());
        }
        if constexpr (sizeof...(Rest) > 0) {
            return visitImpl<F, Rest...>(std::forward<F>(f), uint8_t(i + 1), stopLine);
        } else {
            Detail::throwStopException("utility/Variant", stopLine);
        }
    }

    alignas(Detail::maxAlign<Ts...>()) unsigned char m_storage[Detail::maxSize<Ts...>()];
    uint8_t m_index = EMPTY;
};

} // namespace Norix
