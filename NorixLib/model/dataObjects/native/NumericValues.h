#pragma once
// The numeric side of the generic property access: which of the ten native
// numeric types a type definition is, and how a double becomes a value of
// one of them. Shared by the generic accessor and the library code that
// reads and writes numbers through a property's own scope.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "NorixLib/base/Expected.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/string/String.h"

namespace Norix::NumericValues {

template <class T>
bool isNative(const DataObjects::TypeDefinition* type) {
    return type != nullptr && DataObjects::TypeDatabase::nativeTypeDefinitionOf<T>() == type;
}

/// Calls `visit(T{})` with the first of the ten numeric types that `type`
/// is, in the order int8 ... uint64, float, double; false when none.
template <class Visit>
bool withNumericType(const DataObjects::TypeDefinition* type, Visit&& visit) {
    return [&]<class... T>(const T*...) {
        return ((isNative<T>(type) ? (visit(T{}), true) : false) || ...);
    }(static_cast<const int8_t*>(nullptr), static_cast<const int16_t*>(nullptr),
      static_cast<const int32_t*>(nullptr), static_cast<const int64_t*>(nullptr),
      static_cast<const uint8_t*>(nullptr), static_cast<const uint16_t*>(nullptr),
      static_cast<const uint32_t*>(nullptr), static_cast<const uint64_t*>(nullptr),
      static_cast<const float*>(nullptr), static_cast<const double*>(nullptr));
}

/// The double converted to T, or the error: integers rounded halves away
/// from zero and kept within [min, max] (64-bit bounds as the exact powers
/// of two above them); floats within the largest finite value.
template <class T>
Expected<T, String> convertNumber(double value) {
    if constexpr (std::is_floating_point_v<T>) {
        constexpr double largest = double(std::numeric_limits<T>::max());
        if (!(value >= -largest && value <= largest)) {
            return Unexpected(String(u"The value is out of the range."));
        }
        return T(value);
    } else {
        if (std::isinf(value)) {
            return Unexpected(String(u"The value is not finite."));
        }
        const double rounded = std::round(value);
        // One past the largest value: 2^(bits) or 2^(bits - 1), exact in double.
        constexpr double above = 2.0 * double(uint64_t(1) << (std::numeric_limits<T>::digits - 1));
        constexpr double lowest = std::is_signed_v<T> ? -above : 0.0;
        if (!(rounded >= lowest && rounded < above)) {
            return Unexpected(String(u"The value is out of the range."));
        }
        return T(rounded);
    }
}

} // namespace Norix::NumericValues
