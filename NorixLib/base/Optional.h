/*
 * Holds a T in place inside raw bytes, with m_engaged telling whether an object lives there.
 * Constructors, assignments and emplace create the payload through construct(), and reset()
 * destroys it; those two keep flag and object in step. Access through value(), * and -> is checked
 * and ends in the same thrower when empty. The specialization for T& keeps a plain pointer instead
 * and uses null as its empty state.
 */
#pragma once
// Optional value: the payload's storage followed by one engaged-flag byte.
// Reading an empty Optional throws Norix::Exception "bad_optional_access".

#include <new>
#include <type_traits>
#include <utility>

#include "NorixLib/base/Export.h"

namespace Norix {

namespace Detail {
[[noreturn]] NORIX_API void throwBadOptionalAccess();
}

struct NullOptional {};
inline constexpr NullOptional NONE{};

template <class T>
class Optional {
public:
    using ValueType = T;

    Optional() noexcept {}
    Optional(NullOptional) noexcept {}
    Optional(const T& value) { construct(value); }
    Optional(T&& value) { construct(std::move(value)); }
    // The exclusions leave Optional, T and NullOptional arguments to their own overloads;
    // otherwise a non-const Optional lvalue could match U&& better than the copy constructor.
    template <class U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Optional> &&
                 !std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, NullOptional>)
    Optional(U&& value) {
        construct(std::forward<U>(value));
    }
    Optional(const Optional& other) {
        if (other.m_engaged) {
            construct(*other.ptr());
        }
    }
    // The source stays engaged and holds a moved-from payload; it is not reset.
    Optional(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (other.m_engaged) {
            construct(std::move(*other.ptr()));
        }
    }
    ~Optional() { reset(); }

    Optional& operator=(const Optional& other) {
        if (this == &other) {
            return *this;
        }
        // Two live payloads use T's own assignment. A payload on the other side only is
        // constructed here, and an empty source destroys whatever this side holds.
        if (m_engaged && other.m_engaged) {
            *ptr() = *other.ptr();
        } else if (other.m_engaged) {
            construct(*other.ptr());
        } else {
            reset();
        }
        return *this;
    }
    Optional& operator=(Optional&& other) noexcept(std::is_nothrow_move_assignable_v<T> &&
                                                   std::is_nothrow_move_constructible_v<T>) {
        if (this == &other) {
            return *this;
        }
        if (m_engaged && other.m_engaged) {
            *ptr() = std::move(*other.ptr());
        } else if (other.m_engaged) {
            construct(std::move(*other.ptr()));
        } else {
            reset();
        }
        return *this;
    }
    Optional& operator=(NullOptional) noexcept {
        reset();
        return *this;
    }

    // The old payload is destroyed before the new one is built, so the arguments must not refer
    // into it. If T's constructor throws, the Optional is left empty.
    template <class... Args>
    T& emplace(Args&&... args) {
        reset();
        construct(std::forward<Args>(args)...);
        return *ptr();
    }

    void reset() noexcept {
        if (m_engaged) {
            ptr()->~T();
            m_engaged = false;
        }
    }

    bool hasValue() const noexcept { return m_engaged; }
    explicit operator bool() const noexcept { return m_engaged; }

    T& value() & {
        check();
        return *ptr();
    }
    const T& value() const& {
        check();
        return *ptr();
    }
    // Moves nothing by itself: it returns an rvalue reference into this Optional, which stays
    // engaged, so the reference must not outlive it.
    T&& value() && {
        check();
        return std::move(*ptr());
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Returns by value, so an engaged payload is copied even from a temporary Optional. The
    // fallback is converted to T only when empty.
    template <class U>
    T valueOr(U&& fallback) const {
        return m_engaged ? *ptr() : static_cast<T>(std::forward<U>(fallback));
    }

    /// True only when engaged and the payload equals the value.
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Optional>)
    bool operator==(const U& other) const {
        return m_engaged && *ptr() == other;
    }
    bool operator==(const Optional& other) const {
        if (m_engaged != other.m_engaged) {
            return false;
        }
        // The flags are equal here, so two empty Optionals compare equal without touching the
        // storage.
        return !m_engaged || *ptr() == *other.ptr();
    }

private:
    // Must run only while empty, since it would overwrite a live payload without destroying it.
    // The flag is set after the constructor returns, so a throwing constructor leaves no claim to
    // an object.
    template <class... Args>
    void construct(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
        m_engaged = true;
    }
    void check() const {
        if (!m_engaged) {
            Detail::throwBadOptionalAccess();
        }
    }
    // Does no check; callers test m_engaged first or have just constructed the payload. The
    // launder is needed to reach the T created by placement new within the byte array.
    T* ptr() noexcept { return std::launder(reinterpret_cast<T*>(m_storage)); }
    const T* ptr() const noexcept { return std::launder(reinterpret_cast<const T*>(m_storage)); }

    alignas(T) unsigned char m_storage[sizeof(T)];
    bool m_engaged = false;
};

/// An optional reference: a pointer that is null when empty. Assignment
/// rebinds; the referred object is never copied.
template <class T>
class Optional<T&> {
public:
    Optional() noexcept = default;
    Optional(NullOptional) noexcept {}
    Optional(T& value) noexcept : m_value(&value) {}
    /// An Optional<U&> of a type that binds to T&.
    template <class U>
        requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
    Optional(const Optional<U&>& other) noexcept : m_value(other.hasValue() ? &*other : nullptr) {}

    bool hasValue() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return m_value != nullptr; }
    // Constness covers the pointer, not the target: a const Optional<T&> still gives a mutable T&.
    T& value() const {
        if (m_value == nullptr) {
            Detail::throwBadOptionalAccess();
        }
        return *m_value;
    }
    T& operator*() const { return value(); }
    T* operator->() const { return &value(); }
    void reset() noexcept { m_value = nullptr; }

private:
    // Not owned: the referred object must outlive this Optional, and reset() only forgets it.
    T* m_value = nullptr;
};

} // namespace Norix
