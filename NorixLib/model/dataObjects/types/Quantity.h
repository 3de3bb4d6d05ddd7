#pragma once
// Which kind of physical quantity a property holds and in which unit: one
// of the six unit families. User interfaces keep it as metadata of their
// properties. Stored as "quantity" (the family by item name), "hasUnit" and,
// when there is a unit, "unit" (the unit by item name).

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Variant.h"
#include "NorixLib/model/dataObjects/types/Units.h"

namespace Norix {

class NORIX_API Quantity : public Variant<LengthUnit, AngleUnit, RadianceUnit, TimeUnit, FrequencyUnit, DataSizeUnit> {
public:
    /// The alternatives, in order.
    enum class Kind : int32_t { Length = 0, Angle = 1, Radiance = 2, Time = 3, Frequency = 4, DataSize = 5 };

    /// A length without unit.
    Quantity() : Variant(LengthUnit{}) {}
    template <class Unit>
        requires(indexOf<Unit> != EMPTY)
    Quantity(Unit unit) : Variant(unit) {}

    Kind getKind() const noexcept { return Kind(index()); }
};

/// The family by item name ("Length", ... "DataSize").
NORIX_API void defineSerialization(SerializationVisitor& visitor, Quantity::Kind& kind);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Quantity& quantity);

} // namespace Norix
