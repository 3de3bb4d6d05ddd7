/*
 * Blends two quaternions by angle, treating their dot product as a cosine, so both inputs need
 * unit length.
 */
#include "znutils/core/Quaternion.h"

#include <cmath>

namespace ZnUtils {

void quatSlerp(Quaternion &out, const Quaternion &a, const Quaternion &b, float t) {
  // Written as a negation so that a NaN t also yields a.
  if (!(t > 0.0f)) {
    out = a;
    return;
  }
  if (t >= 1.0f) {
    out = b;
    return;
  }
  Quaternion c = b;
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d < 0.0f) { // take the shorter arc
    // A quaternion and its negative describe the same rotation.
    c = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  // Near 1 the sine below approaches 0, and a dot product rounded above 1 would make acos return
  // NaN.
  if (d > 0.99999f) {
    Quaternion r{a.w + t * (c.w - a.w), a.x + t * (c.x - a.x), a.y + t * (c.y - a.y),
                 a.z + t * (c.z - a.z)};
    const float scale = 1.0f / std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
    out = {r.w * scale, r.x * scale, r.y * scale, r.z * scale};
    return;
  }
  float theta = std::acos(d);
  float scale = 1.0f / std::sin(theta);
  float wa = std::sin((1.0f - t) * theta);
  float wb = std::sin(t * theta);
  out = {(wa * a.w + wb * c.w) * scale, (wa * a.x + wb * c.x) * scale, (wa * a.y + wb * c.y) * scale,
         (wa * a.z + wb * c.z) * scale};
}

} // namespace ZnUtils
