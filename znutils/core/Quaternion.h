#pragma once
// Single-precision quaternion, real part first, and its spherical blend.

namespace ZnUtils {

struct Quaternion {
  float w, x, y, z;
};

/// Spherical linear interpolation along the shorter arc, in single
/// precision. t <= 0 gives a, t >= 1 gives b; nearly equal inputs blend
/// linearly and normalise.
void quatSlerp(Quaternion &out, const Quaternion &a, const Quaternion &b, float t);

} // namespace ZnUtils
