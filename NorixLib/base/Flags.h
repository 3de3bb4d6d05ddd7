/*
 * Stores a set of enumerators as one integer of the enumeration's underlying type and combines
 * sets with bitwise operations. The converting constructor is implicit, so a bare enumerator works
 * wherever a Flags is expected, as the second operand does in the macro at the end. Results are
 * cast back to Underlying because arithmetic on narrow types is done in int.
 */
#pragma once
// Bit set over an enumeration whose enumerators are single-bit masks.

#include <type_traits>

namespace Norix {

template <class E>
class Flags {
public:
    static_assert(std::is_enum_v<E>);
    using Underlying = std::underlying_type_t<E>;

    constexpr Flags() noexcept = default;
    constexpr Flags(E flag) noexcept : m_value(static_cast<Underlying>(flag)) {}
    // Takes the bits unchecked, so bits that match no enumerator are kept.
    static constexpr Flags fromRaw(Underlying value) noexcept {
        Flags flags;
        flags.m_value = value;
        return flags;
    }

    // A mask of several bits needs all of them: with value 1, has(3) gives 1 & 3 = 1, which is not
    // 3, so false. The zero test makes a zero enumerator false instead of trivially present.
    constexpr bool has(E flag) const noexcept {
        return (m_value & static_cast<Underlying>(flag)) == static_cast<Underlying>(flag) &&
               static_cast<Underlying>(flag) != 0;
    }
    constexpr bool hasAny(Flags other) const noexcept { return (m_value & other.m_value) != 0; }
    constexpr Flags& set(E flag, bool on = true) noexcept {
        if (on) {
            m_value = static_cast<Underlying>(m_value | static_cast<Underlying>(flag));
        } else {
            m_value = static_cast<Underlying>(m_value & ~static_cast<Underlying>(flag));
        }
        return *this;
    }
    constexpr Underlying raw() const noexcept { return m_value; }
    constexpr bool isEmpty() const noexcept { return m_value == 0; }

    constexpr Flags operator|(Flags other) const noexcept { return fromRaw(static_cast<Underlying>(m_value | other.m_value)); }
    constexpr Flags operator&(Flags other) const noexcept { return fromRaw(static_cast<Underlying>(m_value & other.m_value)); }
    constexpr Flags& operator|=(Flags other) noexcept { m_value = static_cast<Underlying>(m_value | other.m_value); return *this; }
    constexpr Flags& operator&=(Flags other) noexcept { m_value = static_cast<Underlying>(m_value & other.m_value); return *this; }
    constexpr bool operator==(const Flags&) const noexcept = default;

private:
    Underlying m_value = 0;
};

} // namespace Norix

/// Lets `A | B` of the enumeration E give a Flags<E>.
#define NORIX_DECLARE_FLAGS_OPERATORS(E) \
    constexpr ::Norix::Flags<E> operator|(E a, E b) noexcept { return ::Norix::Flags<E>(a) | b; }
