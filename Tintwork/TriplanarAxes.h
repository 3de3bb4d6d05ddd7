#pragma once
// The planes of the triplanar map: for each projection plane k (the planes
// facing the x, y and z axes) the three axes whose dot products with the
// point give that plane's u, v and w. The map names the axis
// TriplanarMap::Axis; it is registered under that name
// ("Pellam.TriplanarMap.Axis", one byte) together with the planes' value
// type, a trivial one (its type-system default is nine "x").

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/StaticArray.h"
#include "NorixLib/common/EnumNames.h"
#include "Tintwork/Export.h"

namespace Norix {

class SerializationVisitor;

/// Unit directions: x (1, 0, 0) ... minusZ (0, 0, -1).
enum class TriplanarAxis : uint8_t { X = 0, Y = 1, Z = 2, MinusX = 3, MinusY = 4, MinusZ = 5 };

using TriplanarAxisRow = StaticArray<TriplanarAxis, 3>;
using TriplanarPlanes = StaticArray<TriplanarAxisRow, 3>;

/// "x", "y", "z", "minusX", "minusY", "minusZ".
TINTWORK_API ArrayView<const GenericEnumItem> getTriplanarAxisItems();

/// Three "item" groups of three "item" groups, each an axis by item name.
/// A name or number that is no axis is refused (Exception) and leaves the
/// planes as they were.
TINTWORK_API void defineSerialization(SerializationVisitor& visitor, TriplanarPlanes& planes);

} // namespace Norix
