/*
 * Value and error share the storage of one union, and m_hasValue records which of them is alive.
 * Constructors build one side in place and then set the flag; copying, moving and destruction read
 * it to pick the matching member. Wrapping errors in Unexpected keeps the two sides apart even
 * when T and E are the same type.
 */
#pragma once
// Result of an operation that can fail in ordinary use: either a value or an
// error (a Norix::String almost everywhere), followed by one has-value byte.
// Callers test the flag before reading either side; the wrong side is unchecked.

#include <new>
#include <type_traits>
#include <utility>

namespace Norix {

/// The error branch of an Expected, as a function returns it.
template <class E>
class Unexpected {
public:
    explicit Unexpected(const E& error) : m_error(error) {}
    explicit Unexpected(E&& error) : m_error(std::move(error)) {}
    E& error() & { return m_error; }
    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

private:
    E m_error;
};

// Deducing from a by-value parameter turns a string literal into a pointer, so Unexpected(u"x")
// holds a const char16_t* and not an array; Expected then builds its E from that.
template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E>
class Expected {
public:
    using ValueType = T;
    using ErrorType = E;

    Expected()
        requires std::is_default_constructible_v<T>
    {
        ::new (static_cast<void*>(&m_value)) T();
        m_hasValue = true;
    }
    Expected(const T& value) {
        ::new (static_cast<void*>(&m_value)) T(value);
        m_hasValue = true;
    }
    Expected(T&& value) {
        ::new (static_cast<void*>(&m_value)) T(std::move(value));
        m_hasValue = true;
    }
    // Accepts whatever T can be built from. Expected itself is excluded so that copying a
    // non-const Expected still reaches the copy constructor, and T is left to the two overloads
    // above.
    template <class U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Expected> &&
                 !std::is_same_v<std::remove_cvref_t<U>, T>)
    Expected(U&& value) {
        ::new (static_cast<void*>(&m_value)) T(std::forward<U>(value));
        m_hasValue = true;
    }
    // G may differ from E as long as E can be constructed from it.
    template <class G>
    Expected(Unexpected<G>&& error) {
        ::new (static_cast<void*>(&m_error)) E(std::move(error).error());
        m_hasValue = false;
    }
    template <class G>
    Expected(const Unexpected<G>& error) {
        ::new (static_cast<void*>(&m_error)) E(error.error());
        m_hasValue = false;
    }
    Expected(const Expected& other) { copyFrom(other); }
    Expected(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                        std::is_nothrow_move_constructible_v<E>) {
        moveFrom(std::move(other));
    }
    ~Expected() { destroy(); }

    Expected& operator=(const Expected& other) {
        if (this != &other) {
            // Copying may throw, so it happens while the old content is still alive; only then is
            // that content destroyed and the copy moved in.
            Expected copy(other);
            destroy();
            moveFrom(std::move(copy));
        }
        return *this;
    }
    Expected& operator=(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                   std::is_nothrow_move_constructible_v<E>) {
        if (this != &other) {
            // The old side has to go first, since the incoming one may be the other member in the
            // same storage.
            destroy();
            moveFrom(std::move(other));
        }
        return *this;
    }

    bool hasValue() const noexcept { return m_hasValue; }
    // Tests the flag, not the value: an Expected<bool, E> that holds false still converts to true,
    // and *result gives the false.
    explicit operator bool() const noexcept { return m_hasValue; }

    T& value() & { return m_value; }
    const T& value() const& { return m_value; }
    // Lets std::move(result).value() move the value out instead of copying it.
    T&& value() && { return std::move(m_value); }
    T& operator*() & { return m_value; }
    const T& operator*() const& { return m_value; }
    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }

    E& error() & { return m_error; }
    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

private:
    void copyFrom(const Expected& other) {
        if (other.m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(other.m_value);
        } else {
            ::new (static_cast<void*>(&m_error)) E(other.m_error);
        }
        m_hasValue = other.m_hasValue;
    }
    // The source keeps its flag and a moved-from member, so it still reports the same side and its
    // destructor still has that member to destroy.
    void moveFrom(Expected&& other) {
        if (other.m_hasValue) {
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
        } else {
            ::new (static_cast<void*>(&m_error)) E(std::move(other.m_error));
        }
        m_hasValue = other.m_hasValue;
    }
    void destroy() noexcept {
        // A union does not destroy its members by itself, so the flag must name the side that was
        // really constructed.
        if (m_hasValue) {
            m_value.~T();
        } else {
            m_error.~E();
        }
    }

    union {
        T m_value;
        E m_error;
    };
    bool m_hasValue = false;
};

} // namespace Norix
