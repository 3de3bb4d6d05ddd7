#pragma once
// Library-internal helpers shared by the string sources; not installed.

#include <cstdint>

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/Stack.h"

namespace Norix::Detail {

inline char16_t* allocateUnits(int64_t count) {
    return static_cast<char16_t*>(norixMalloc(uint64_t(count) * sizeof(char16_t), alignof(char16_t)));
}

/// A replacement character as a code unit: widened as a signed 8-bit value.
inline char16_t widenReplacement(char replacement) noexcept {
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(replacement)));
}

inline char16_t widenByte(char byte) noexcept {
    return widenReplacement(byte);
}

/// Throws when a text of `length` units cannot be held by a String.
void checkStringLength(int64_t length);

/// Appends code units into a growing block (1.5 growth), then hands it over.
using UnitStack = Stack<char16_t>;

/// Decodes UTF-8; encoded surrogates and values above 0x10FFFF are replaced
/// as a whole sequence, overlong forms decode to their value.
void decodeUtf8(const unsigned char* bytes, int64_t count, char replacement, UnitStack& out);

/// Units of a checked copy, or none when the input needs no correction.
struct CheckedUtf16 {
    bool corrected = false;
    UnitStack units;
};

/// The surrogate check: copies nothing while the units are well formed; from
/// the first unpaired surrogate on, a corrected copy in which each unpaired
/// surrogate is the replacement (or left out when it is 0).
CheckedUtf16 convertUtf16(const char16_t* units, int64_t count, char replacement);

} // namespace Norix::Detail
