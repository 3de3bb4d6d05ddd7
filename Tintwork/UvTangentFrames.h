#pragma once
// The tangent frames and uvw footprints of a triangle that shade contexts
// answer for bump mapping: pure functions of the triangle's three positions
// and three uvws. Degenerate triangles never fail: the footprint is zero and
// the frames fall back to a frame built from the normal alone.

#include "NorixLib/base/StaticArray.h"
#include "Tintwork/Export.h"
#include "Tintwork/MathTypes.h"

namespace Norix::UvTangentFrames {

using Triangle = StaticArray<Pos, 3>;

/// The rate of change of each uvw component per unit of distance in the
/// triangle's plane (four lanes); zero for a triangle without area.
TINTWORK_API Dir computeTriangleDUvw(const Triangle& positions, const Triangle& uvws);

/// Columns dP/du, dP/dv (scaled by |det|, not normalised; negated with
/// flip) and the normal; the frame of the normal when either is too short.
TINTWORK_API Matrix33 bumpBase(const Dir& normal, const Triangle& positions, const Triangle& uvws, bool flip);

/// The frame from the full three-dimensional uvw; the frame of the normal
/// for a triangle without area in either space.
TINTWORK_API Matrix33 generalizedBumpBase(const Dir& normal, const Triangle& positions, const Triangle& uvws,
                                          bool flip);

/// Columns b, t, n of a frame around the normal alone.
TINTWORK_API Matrix33 frameOfNormal(const Dir& normal);

} // namespace Norix::UvTangentFrames
