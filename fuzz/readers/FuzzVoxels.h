#pragma once
// Asks a source for every voxel and touches every channel's bytes, so that
// a channel pointing past its data shows up under the address sanitizer.

#include <cstdint>

#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"

inline void walkVoxels(ZnUtils::MeshInterface &source) {
  volatile uint8_t sink = 0;
  for (int i = 0; i < source.getNumVoxels(); ++i) {
    float box[6];
    source.getVoxelBBox(box, i);
    (void)source.getVoxelFlags(i);
    ZnUtils::MeshVoxel *v = source.getVoxel(i, nullptr);
    if (!v)
      continue;
    for (int32_t c = 0; c < v->numChannels; ++c) {
      const auto &ch = v->channels[c];
      const auto *p = static_cast<const uint8_t *>(ch.data);
      if (p && ch.dataSize())
        sink = sink ^ p[0] ^ p[ch.dataSize() - 1];
    }
    source.releaseVoxel(v, nullptr);
  }
}
