/*
 * Measures the largest stretch of a pair of instance transforms and compacts a voxel's channel
 * table in place.
 */
#include "tessaconv/SplitGeometry.h"

#include <cmath>

namespace ZnUtils::Split {

float transformScale(const InstanceTransform &t0, const InstanceTransform &t1) {
  float scale = 0.0f;
  for (int c = 0; c < 3; ++c)
    for (const InstanceTransform *t : {&t0, &t1}) {
      const float len = std::sqrt(t->m[c][0] * t->m[c][0] + t->m[c][1] * t->m[c][1] + t->m[c][2] * t->m[c][2]);
      if (len > scale)
        scale = len;
    }
  return scale;
}

void dropEmptyChannels(MeshVoxel &voxel) {
  int32_t kept = 0;
  for (int32_t i = 0; i < voxel.numChannels; ++i) {
    if (!voxel.channels[i].data)
      continue;
    if (kept != i)
      voxel.channels[kept] = voxel.channels[i];
    ++kept;
  }
  // Records moved down would otherwise appear twice: with A, empty, B, the B lands in slot 1 and
  // slot 2 is reset.
  for (int32_t i = kept; i < voxel.numChannels; ++i)
    voxel.channels[i] = MeshChannel{};
  voxel.numChannels = kept;
}

} // namespace ZnUtils::Split
