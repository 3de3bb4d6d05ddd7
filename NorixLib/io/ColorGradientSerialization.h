#pragma once
// Serialised form of colour gradients: "controlPoints", a list of "item"
// groups each holding "color" (three unnamed floats: hue, saturation, value)
// and "position" (a float). The property filter is asked before the list,
// each item and each colour; a refused part is skipped, and when reading it
// keeps its zeros.

#include "NorixLib/base/Export.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/utility/ColorGradient.h"

namespace Norix {

/// Hue, saturation, value: three unnamed floats.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Hsv& value);
/// "color", "position".
NORIX_API void defineSerialization(SerializationVisitor& visitor, ColorGradient::ControlPoint& value);
/// "controlPoints"; reading replaces the points and trims the storage.
NORIX_API void defineSerialization(SerializationVisitor& visitor, ColorGradient& value);

} // namespace Norix
