#pragma once
// Helpers shared by the voxel splitters: boxes, the split axis, instance
// transforms and bounds-checked element access.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "znutils/meshfile/MeshChannel.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils::Split {

/// Deepest recursion at which a range is still split.
inline constexpr int kMaxSplitDepth = 50;

inline bool isEmptyBox(const MeshBBox &b) {
  return !(b.pmin[0] <= b.pmax[0] && b.pmin[1] <= b.pmax[1] && b.pmin[2] <= b.pmax[2]);
}

/// x; y when |dy| > |dx|; z when |dz| exceeds the extent chosen so far.
inline int chooseAxis(const MeshBBox &b) {
  const float d[3] = {b.pmax[0] - b.pmin[0], b.pmax[1] - b.pmin[1], b.pmax[2] - b.pmin[2]};
  auto mag = [](float v) { return v < 0 ? -v : v; };
  int axis = 0;
  if (mag(d[1]) > mag(d[0]))
    axis = 1;
  if (mag(d[2]) > mag(d[axis]))
    axis = 2;
  return axis;
}

inline float splitValue(const MeshBBox &b, int axis) { return (b.pmin[axis] + b.pmax[axis]) * 0.5f; }

/// p.x column0 + p.y column1 + p.z column2 + offset.
inline void transformPoint(const InstanceTransform &t, const float *p, float *out) {
  for (int k = 0; k < 3; ++k)
    out[k] = p[0] * t.m[0][k] + p[1] * t.m[1][k] + p[2] * t.m[2][k] + t.offset[k];
}

/// The matrix part only.
inline void transformVector(const InstanceTransform &t, const float *v, float *out) {
  for (int k = 0; k < 3; ++k)
    out[k] = v[0] * t.m[0][k] + v[1] * t.m[1][k] + v[2] * t.m[2][k];
}

/// True when any x, y or z lane of the four columns differs.
inline bool transformsDiffer(const InstanceTransform &a, const InstanceTransform &b) {
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c)
      if (a.m[c][k] != b.m[c][k])
        return true;
    if (a.offset[k] != b.offset[k])
      return true;
  }
  return false;
}

/// Greatest column length of the two transforms, from 0.
float transformScale(const InstanceTransform &t0, const InstanceTransform &t1);

/// Channel with data that holds at least minElementSize bytes per element.
inline const MeshChannel *usableChannel(const MeshVoxel *voxel, uint16_t id, uint32_t minElementSize) {
  const MeshChannel *c = voxel->getChannel(id);
  if (!c || !c->data || c->numElements == 0 || c->elementSize < minElementSize)
    return nullptr;
  return c;
}

/// Pointer to element i, null when the channel is absent or i is past its end.
inline const uint8_t *element(const MeshChannel *c, uint64_t i) {
  if (!c || !c->data || i >= c->numElements)
    return nullptr;
  return static_cast<const uint8_t *>(c->data) + i * c->elementSize;
}

inline void loadVec3(const uint8_t *p, float *v) { std::memcpy(v, p, 12); }
inline uint32_t loadIndex(const uint8_t *p, int k) {
  uint32_t v;
  std::memcpy(&v, p + 4 * k, 4);
  return v;
}
inline float loadFloat(const uint8_t *p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

/// Reorders order[first..last] so the items whose key is below split come
/// first; returns how many they are. Items at or above split are swapped to
/// the back, so the order within each side is that of the cut it came from.
template <class Key>
int32_t partitionBelow(std::vector<int32_t> &order, int32_t first, int32_t last, float split, Key key) {
  int32_t j = first, i = last, below = 0;
  while (j <= i) {
    if (key(order[static_cast<size_t>(j)]) >= split) {
      std::swap(order[static_cast<size_t>(j)], order[static_cast<size_t>(i)]);
      --i;
    } else {
      ++below;
      ++j;
    }
  }
  return below;
}

/// Level bits 26-31 of a channel's flags.
inline int channelLevel(uint32_t flags) { return static_cast<int>(flags >> kPackedLevelShift); }

/// Copies element `from` of src into element `to` of dst (zeros when src
/// has no such element).
inline void copyElement(const MeshChannel &src, uint64_t from, MeshChannel &dst, uint64_t to) {
  uint8_t *out = static_cast<uint8_t *>(dst.data) + to * dst.elementSize;
  if (const uint8_t *in = element(&src, from))
    std::memcpy(out, in, dst.elementSize);
  else
    std::memset(out, 0, dst.elementSize);
}

/// Header of `src` without data and without the ownership bit.
inline void copyHeader(const MeshChannel &src, MeshChannel &dst) {
  dst.init(src.elementSize, src.numElements, src.channelId, src.dependsOnChannelId,
           src.flags & ~uint32_t(kChannelOwnsData), 0);
}

/// Sets the element count and allocates; false when out of memory.
inline bool allocate(MeshChannel &c, uint64_t count) {
  if (count > UINT32_MAX)
    return false;
  c.numElements = static_cast<uint32_t>(count);
  c.data = nullptr;
  return c.allocateData();
}

/// Drops the records left without data from the voxel's table.
void dropEmptyChannels(MeshVoxel &voxel);

} // namespace ZnUtils::Split
