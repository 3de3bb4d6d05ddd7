#pragma once
// Interpolation of transforms between two keys: the linear part is split into
// a rotation and an upper-triangular scale-and-shear factor; rotations blend
// by quaternion slerp, factors and translations linearly. Degenerate
// matrices blend entry by entry.

#include "znutils/core/Quaternion.h"
#include "znutils/core/TraceTransform.h"

namespace ZnUtils {

/// a for t < 1e-6 (or t not a number), b for t > 1 - 1e-6, else the blend.
void interpolateTransform(Matrix3f &out, const Matrix3f &a, const Matrix3f &b, double t);
/// The matrix by interpolateTransform, the offset linearly in double
/// precision. Returns out.
TraceTransform &interpolateInstanceKey(TraceTransform &out, const TraceTransform &a,
                                       const TraceTransform &b, double t);
/// Quaternion of a rotation matrix (axes as columns).
void matrixToQuaternion(Quaternion &out, const Matrix3f &rotation);
/// Rotation matrix of a unit quaternion.
void quaternionToMatrix(Matrix3f &out, const Quaternion &q);

} // namespace ZnUtils
