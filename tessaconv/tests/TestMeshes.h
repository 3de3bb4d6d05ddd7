#pragma once
// Fixtures of the converter tests: a temporary folder and small generated
// voxels (triangle strips, hair, particles).

#include <cstdint>
#include <cstring>
#include <vector>

#include "tessaconv/MemoryMeshSource.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"

namespace TcTest {

using namespace ZnUtils;
using ZnTest::TempDir;

template <class T> std::vector<T> channelValues(const MeshVoxel &v, uint16_t id) {
  const MeshChannel *c = v.getChannel(id);
  if (!c || !c->data)
    return {};
  std::vector<T> out(c->dataSize() / sizeof(T));
  std::memcpy(out.data(), c->data, out.size() * sizeof(T));
  return out;
}

template <class T>
MeshChannel *addValues(MeshVoxel &v, uint16_t id, uint32_t elementSize, const std::vector<T> &values,
                       uint16_t dependsOn, uint32_t flags) {
  const uint32_t count = static_cast<uint32_t>(values.size() * sizeof(T) / elementSize);
  return VoxelBuilder(v).copy(id, dependsOn, flags, elementSize, count, values.data());
}

/// Triangles along x: triangle t has corners (t, 0, 0), (t + 0.5, 1, 0),
/// (t + 0.5, 0, 1) scaled by `spacing`; every triangle has its own vertices.
/// Adds channels 0 and 1 and, with a face-info channel, triangle t's word t.
inline void buildStrip(MeshVoxel &v, uint32_t triangles, float spacing = 1.0f, bool faceInfo = false) {
  std::vector<float> p;
  std::vector<uint32_t> f, info;
  for (uint32_t t = 0; t < triangles; ++t) {
    const float x = spacing * static_cast<float>(t);
    p.insert(p.end(), {x, 0, 0, x + 0.5f * spacing, 1, 0, x + 0.5f * spacing, 0, 1});
    f.insert(f.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    info.push_back(t);
  }
  addValues(v, kChVertices, 12, p, kChFaces, kChannelPerVertex);
  addValues(v, kChFaces, 12, f, 0, kChannelFaces);
  if (faceInfo)
    addValues(v, kChFaceInfo, 4, info, 0, kChannelPerFace);
}

/// Reads triangle t's vertex k of a voxel (channels 0 and 1).
inline void corner(const MeshVoxel &v, uint32_t t, int k, float *out) {
  const auto faces = channelValues<uint32_t>(v, kChFaces);
  const auto pos = channelValues<float>(v, kChVertices);
  const uint32_t i = faces.at(3 * t + k);
  for (int a = 0; a < 3; ++a)
    out[a] = pos.at(3 * i + a);
}

inline bool inside(const MeshBBox &b, const float *p) {
  for (int k = 0; k < 3; ++k)
    if (p[k] < b.pmin[k] || p[k] > b.pmax[k])
      return false;
  return true;
}

} // namespace TcTest
