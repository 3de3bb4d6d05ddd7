#pragma once
// Physical units: six families (length, angle, radiance, time, frequency,
// data size), each an enumeration with a short name, a display suffix and a
// scale factor per unit. The factor converts a number in that unit into
// the family's base unit by multiplication (metre, turn, watt per steradian
// per square metre, millisecond, megahertz, byte), so converting between two
// units multiplies by the source factor and divides by the target's.
// Stored units are written by item name ("Meters"); value 0 of length and
// radiance is no item: it means no unit is given.

#include <cstdint>
#include <type_traits>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/StringView.h"

namespace Norix {

namespace Detail {

/// One unit: its item name (null for a value that is no item), name, suffix and factor.
struct UnitRow {
    const char16_t* item;
    const char16_t* name;
    const char16_t* suffix;
    double factor;
};

/// The row of a value (rows are indexed by value); a value outside the
/// table has an empty name and suffix and the factor 1.
NORIX_API const UnitRow& unitRow(ArrayView<const UnitRow> rows, int32_t value) noexcept;

/// The three getters over the unit's table (`Unit::rows()`, indexed by value).
template <class Unit>
struct UnitGetters {
    // The unit is incomplete where these are declared, so the kind is
    // checked in the bodies rather than in a constraint.
    template <class Kind>
    static StringView getNameOf(Kind kind) noexcept {
        static_assert(std::is_same_v<Kind, typename Unit::Kind>);
        return StringView(unitRow(Unit::rows(), int32_t(kind)).name);
    }
    template <class Kind>
    static StringView getSuffixOf(Kind kind) noexcept {
        static_assert(std::is_same_v<Kind, typename Unit::Kind>);
        return StringView(unitRow(Unit::rows(), int32_t(kind)).suffix);
    }
    template <class Kind>
    static double getScaleFactorOf(Kind kind) noexcept {
        static_assert(std::is_same_v<Kind, typename Unit::Kind>);
        return unitRow(Unit::rows(), int32_t(kind)).factor;
    }
};

} // namespace Detail

struct NORIX_API LengthUnit : Detail::UnitGetters<LengthUnit> {
    enum class Kind : int32_t { None = 0, Meters = 1, Centimeters = 2, Millimeters = 3, Feet = 4, Inches = 5 };
    constexpr explicit LengthUnit(Kind value = Kind::None) noexcept : kind(value) {}
    Kind kind;
    static ArrayView<const Detail::UnitRow> rows() noexcept;
};

struct NORIX_API AngleUnit : Detail::UnitGetters<AngleUnit> {
    enum class Kind : int32_t { Turns = 0, Degrees = 1, Radians = 2, Gradians = 3 };
    constexpr explicit AngleUnit(Kind value = Kind::Turns) noexcept : kind(value) {}
    Kind kind;
    static ArrayView<const Detail::UnitRow> rows() noexcept;
};

struct NORIX_API RadianceUnit : Detail::UnitGetters<RadianceUnit> {
    enum class Kind : int32_t { None = 0, WattsPerSteradianPerSquareMeter = 1, WattsPerSteradianPerSquareFoot = 2 };
    constexpr explicit RadianceUnit(Kind value = Kind::None) noexcept : kind(value) {}
    Kind kind;
    static ArrayView<const Detail::UnitRow> rows() noexcept;
};

struct NORIX_API TimeUnit : Detail::UnitGetters<TimeUnit> {
    enum class Kind : int32_t { Milliseconds = 0, Seconds = 1, Minutes = 2, Hours = 3, Ticks = 4 };
    constexpr explicit TimeUnit(Kind value = Kind::Milliseconds) noexcept : kind(value) {}
    Kind kind;
    static ArrayView<const Detail::UnitRow> rows() noexcept;
};

struct NORIX_API FrequencyUnit : Detail::UnitGetters<FrequencyUnit> {
    enum class Kind : int32_t { Megahertz = 0 };
    constexpr explicit FrequencyUnit(Kind value = Kind::Megahertz) noexcept : kind(value) {}
    Kind kind;
    static ArrayView<const Detail::UnitRow> rows() noexcept;
};

struct NORIX_API DataSizeUnit : Detail::UnitGetters<DataSizeUnit> {
    enum class Kind : int32_t { Bytes = 0, Megabytes = 1, Gigabytes = 2 };
    constexpr explicit DataSizeUnit(Kind value = Kind::Bytes) noexcept : kind(value) {}
    Kind kind;
    static ArrayView<const Detail::UnitRow> rows() noexcept;
};

namespace Detail {

template <class Kind>
struct UnitOfKind {};
template <>
struct UnitOfKind<LengthUnit::Kind> { using Type = LengthUnit; };
template <>
struct UnitOfKind<AngleUnit::Kind> { using Type = AngleUnit; };
template <>
struct UnitOfKind<RadianceUnit::Kind> { using Type = RadianceUnit; };
template <>
struct UnitOfKind<TimeUnit::Kind> { using Type = TimeUnit; };
template <>
struct UnitOfKind<FrequencyUnit::Kind> { using Type = FrequencyUnit; };
template <>
struct UnitOfKind<DataSizeUnit::Kind> { using Type = DataSizeUnit; };

/// Whether the value is an item of the table (0 of length and radiance is not).
NORIX_API bool isUnitItem(ArrayView<const UnitRow> rows, int32_t value) noexcept;
/// The unit by item name (matched without regard to case when reading);
/// an unknown name or a value that is no item throws.
NORIX_API void serializeUnitKind(SerializationVisitor& visitor, int32_t& value, ArrayView<const UnitRow> rows,
                                 TypeIndex type);

} // namespace Detail

/// A unit kind of any family, by item name.
template <class Kind>
    requires requires { typename Detail::UnitOfKind<Kind>::Type; }
void defineSerialization(SerializationVisitor& visitor, Kind& kind) {
    int32_t value = int32_t(kind);
    Detail::serializeUnitKind(visitor, value, Detail::UnitOfKind<Kind>::Type::rows(), TypeIndex::of<Kind>());
    kind = Kind(value);
}

} // namespace Norix
