// Queries of instance voxels: the voxel shown and the transform over the
// frame interval.
#include <cmath>
#include <cstring>

#include "znutils/core/TransformInterpolation.h"
#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

namespace {

constexpr uint32_t kKeySize = 64;

// A key takes 64 bytes: nine floats at 0, a 32-bit word at 36 and three 8-byte offsets from 40 to
// 63. The offsets are copied bit for bit, with no numeric conversion.
TraceTransform readKey(const uint8_t *p) {
  TraceTransform key{};
  for (int i = 0; i < 9; ++i)
    key.m.e[i] = loadF32(p + 4 * i);
  key.padding = loadU32(p + 36);
  for (int i = 0; i < 3; ++i) {
    uint64_t bits = loadU64(p + 40 + 8 * i);
    std::memcpy(&key.offset[i], &bits, 8);
  }
  return key;
}

} // namespace

bool MeshVoxel::getInstanceSource(int32_t *index) const {
  const MeshChannel *c = getChannel(kChInstanceSource);
  if (!c || c->numElements == 0 || !c->data || c->elementSize < 4)
    return false;
  *index = static_cast<int32_t>(loadU32(static_cast<const uint8_t *>(c->data)));
  return true;
}

bool MeshVoxel::getInstanceTransform(InstanceTransform *out, float t) const {
  // The negated comparison also rejects NaN, which t < 0.0f would let through.
  if (!(t >= 0.0f) || t > 1.0f)
    return false;
  const MeshChannel *c = getChannel(kChInstanceTransforms);
  if (!c || c->numElements == 0 || !c->data || c->elementSize < kKeySize)
    return false;
  const auto *bytes = static_cast<const uint8_t *>(c->data);
  const uint32_t n = c->numElements;
  // Keys are stepped by elementSize, which may be larger than the 64 bytes that are read.
  auto keyAt = [&](uint32_t i) { return readKey(bytes + size_t(i) * c->elementSize); };
  TraceTransform key;
  if (t == 0.0f) {
    key = keyAt(0);
  } else {
    // Keys are spread evenly over 0 to 1. With 5 keys and t = 0.6, x is about 2.4, so keys 2 and 3
    // are blended with weight 0.4. At t = 1, or with a single key, i reaches n - 1 and the last
    // key is taken without reading beyond it.
    float x = static_cast<float>(n - 1) * t;
    uint32_t i = static_cast<uint32_t>(x);
    if (i >= n - 1) {
      key = keyAt(n - 1);
    } else {
      TraceTransform a = keyAt(i), b = keyAt(i + 1);
      interpolateInstanceKey(key, a, b, static_cast<double>(x - static_cast<float>(i)));
    }
  }
  for (int col = 0; col < 3; ++col) {
    for (int k = 0; k < 3; ++k)
      out->m[col][k] = key.m.e[3 * col + k];
    out->m[col][3] = out->m[col][2];
  }
  for (int k = 0; k < 3; ++k)
    out->offset[k] = static_cast<float>(key.offset[k]);
  out->offset[3] = out->offset[2];
  return true;
}

bool MeshVoxel::getInstanceTransformFloat(float *out12, float t) const {
  InstanceTransform tm = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}}, {0, 0, 0, 0}};
  bool ok = getInstanceTransform(&tm, t);
  if (!ok)
    tm = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}}, {0, 0, 0, 0}};
  // The fourth lanes are dropped: column col fills out12[3 * col] onwards and the offset fills 9
  // to 11. The output is written even when the result is false.
  for (int col = 0; col < 3; ++col)
    for (int k = 0; k < 3; ++k)
      out12[3 * col + k] = tm.m[col][k];
  for (int k = 0; k < 3; ++k)
    out12[9 + k] = tm.offset[k];
  return ok;
}

} // namespace ZnUtils
