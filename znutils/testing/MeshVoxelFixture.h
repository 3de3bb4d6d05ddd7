#pragma once
// Small voxels made in tests: channels filled from vectors.

#include <cstring>
#include <vector>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/VectorTypes.h"

namespace ZnTest {

using namespace ZnUtils;

template <class T>
MeshChannel &addChannel(MeshVoxel &voxel, uint16_t id, uint16_t dep, uint32_t flags, uint32_t elementSize,
                        const std::vector<T> &values) {
  MeshChannel *c = voxel.addChannel();
  const uint64_t bytes = values.size() * sizeof(T);
  c->init(elementSize, uint32_t(bytes / elementSize), id, dep, flags, 1);
  if (bytes)
    std::memcpy(c->data, values.data(), bytes);
  return *c;
}

/// Vertices (channel 0) and triangles (channel 1).
inline void addMesh(MeshVoxel &voxel, const std::vector<Vector> &verts, const std::vector<int32_t> &tris) {
  addChannel(voxel, kChVertices, kChFaces, kChannelPerVertex, 12, verts);
  addChannel(voxel, kChFaces, kChVertices, kChannelFaces, 12, tris);
}

/// Face information (channel 6): visibility bits and material per face.
inline void addFaceInfo(MeshVoxel &voxel, const std::vector<int32_t> &visibility,
                        const std::vector<int32_t> &materials = {}) {
  std::vector<int32_t> rec;
  for (size_t f = 0; f < visibility.size(); ++f) {
    rec.push_back(0);
    rec.push_back(visibility[f]);
    rec.push_back(f < materials.size() ? materials[f] : 0);
  }
  addChannel(voxel, kChFaceInfo, 0, kChannelPerFace, 12, rec);
}

/// A grid of nx by ny unit quads in the z = 0 plane, each stored as the
/// triangles (a, b, c) and (a, c, d) with the diagonal hidden.
struct QuadGrid {
  std::vector<Vector> verts;
  std::vector<int32_t> tris;
  std::vector<int32_t> visibility;

  QuadGrid(int nx, int ny) {
    for (int y = 0; y <= ny; ++y)
      for (int x = 0; x <= nx; ++x)
        verts.push_back({float(x), float(y), 0.0f});
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int32_t a = y * (nx + 1) + x, b = a + 1, c = b + nx + 1, d = a + nx + 1;
        addQuad(a, b, c, d);
      }
  }
  QuadGrid() = default;

  void addQuad(int32_t a, int32_t b, int32_t c, int32_t d) {
    tris.insert(tris.end(), {a, b, c, a, c, d});
    visibility.insert(visibility.end(), {3, 6});
  }
  void fill(MeshVoxel &voxel) const {
    addMesh(voxel, verts, tris);
    addFaceInfo(voxel, visibility);
  }
};

/// The unit cube as six outward quads.
inline QuadGrid cube() {
  QuadGrid g;
  for (int i = 0; i < 8; ++i)
    g.verts.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  g.addQuad(0, 2, 3, 1);
  g.addQuad(4, 5, 7, 6);
  g.addQuad(0, 1, 5, 4);
  g.addQuad(2, 6, 7, 3);
  g.addQuad(0, 4, 6, 2);
  g.addQuad(1, 3, 7, 5);
  return g;
}

template <class T> std::vector<T> channelValues(const MeshVoxel &voxel, uint16_t id) {
  const MeshChannel *c = voxel.getChannel(id);
  if (!c || !c->data)
    return {};
  const T *p = static_cast<const T *>(c->data);
  return std::vector<T>(p, p + c->dataSize() / sizeof(T));
}

} // namespace ZnTest
