#pragma once
// Serialisation of the general utilities' curve and sampling values.

#include "NorixLib/base/Export.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/utility/Curve.h"
#include "NorixLib/utility/SampleInterpolation.h"

namespace Norix {

/// Two unnamed floats, x then y.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Vector2& value);
/// "leftHandle", "rightHandle".
NORIX_API void defineSerialization(SerializationVisitor& visitor, Curve::PointData& value);
/// "controlPoints", "pointsData", "interpolation" (by name); bounds are not
/// stored. A curve read invalid, or with fewer handles than points, becomes
/// the default curve and the reader's ISerializationLogger is told.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Curve& value);
/// "curves", "enabledCurves". Fewer flags than curves are an error.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Curves& value);
/// "state" (by name), "firstSample", "secondSample", "interpolationAmount",
/// stored as they are, read without normalising.
NORIX_API void defineSerialization(SerializationVisitor& visitor, SampleInterpolation& value);

} // namespace Norix
