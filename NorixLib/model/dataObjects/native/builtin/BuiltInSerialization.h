#pragma once
// The stored forms of the built-in values that their own headers do not
// describe: integers of every width, 64-bit floats, the three-lane vectors,
// pixels, regions, compact vectors, matrices and transforms, triangles,
// bounding boxes and content types. Each writes and reads its components as
// unnamed elements or under the keys of its fields; the three-lane types
// (Pos, Dir, Rgb and the rows of Matrix33) leave the fourth lane as it was
// on reading.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/geometry/AffineTm.h"
#include "NorixLib/geometry/BoundingBox.h"
#include "NorixLib/geometry/Bucket.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/CompressedVectors.h"
#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/geometry/PosRotScaleTm.h"
#include "NorixLib/geometry/TriangleGeometry.h"
#include "NorixLib/geometry/Vector3.h"
#include "NorixLib/io/ColorGradientSerialization.h"
#include "NorixLib/io/CurveSerialization.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/utility/ContentType.h"
#include "NorixLib/utility/FloatToColorMapping.h"
#include "NorixLib/utility/LegacyColorCurves.h"

namespace Norix {

NORIX_API void defineSerialization(SerializationVisitor& visitor, int8_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, uint8_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, int16_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, uint16_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, uint32_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, int64_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, uint64_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, double& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Pos& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Dir& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Rgb& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Pixel& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, AffineTm& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, BoundingBox<Pos>& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, BoundingBox<Vector2>& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, Io::ContentType& value);
/// "from", "to".
NORIX_API void defineSerialization(SerializationVisitor& visitor, Bucket& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, CompressedPos& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, CompressedNormal& value);
/// The three rows, each an unnamed Dir element.
NORIX_API void defineSerialization(SerializationVisitor& visitor, Matrix33& value);
/// One unnamed Dir element.
NORIX_API void defineSerialization(SerializationVisitor& visitor, EulerAngles& value);
/// "p", "r", "sc", "sh".
NORIX_API void defineSerialization(SerializationVisitor& visitor, PosRotScaleTm& value);
/// "point", "dir1", "dir2".
NORIX_API void defineSerialization(SerializationVisitor& visitor, TriangleGeometry& value);
/// "colorGradient", "curve", "scale".
NORIX_API void defineSerialization(SerializationVisitor& visitor, FloatToColorMapping& value);
/// A group "curves" of four Curve elements "item", then a group
/// "enabledCurves" of four bool elements "item" (plain groups, not lists).
NORIX_API void defineSerialization(SerializationVisitor& visitor, LegacyColorCurves& value);

} // namespace Norix
