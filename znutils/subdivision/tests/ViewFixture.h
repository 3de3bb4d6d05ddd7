/*
 * Makes a voxel from short vertex, triangle and crease lists and opens a mesh view on it. A test
 * constructs the fixture, adds the crease and map channels it wants and calls build last, because
 * the view is made from the channels present at that moment.
 */
#pragma once
// A mesh view over a voxel made in the test.

#include <gtest/gtest.h>

#include <vector>

#include "znutils/meshfile/views/MeshVoxelMeshInfo.h"
#include "znutils/testing/MeshVoxelFixture.h"

namespace ZnTest {

struct ViewFixture {
  // Declared before the view and so destroyed after it; the view can point into the voxel's
  // arrays.
  MeshVoxel voxel;
  MeshVoxelMeshInfo view;

  /// Vertices at (i, 0, 0); every edge visible unless `visibility` says.
  ViewFixture(int32_t numVerts, const std::vector<int32_t> &tris, std::vector<int32_t> visibility = {}) {
    std::vector<Vector> verts;
    for (int32_t i = 0; i < numVerts; ++i)
      verts.push_back({float(i), 0.0f, 0.0f});
    // One entry for each triangle: 6 indices give two entries of 7.
    if (visibility.empty())
      visibility.assign(tris.size() / 3, 7);
    addMesh(voxel, verts, tris);
    addFaceInfo(voxel, visibility);
  }
  explicit ViewFixture(const QuadGrid &grid) { grid.fill(voxel); }

  void creaseEdges(const std::vector<int32_t> &pairs, const std::vector<float> &values) {
    addChannel(voxel, 40, 0, 0, 4, pairs);
    addChannel(voxel, 41, 0, 0, 4, values);
  }
  void creaseVertices(const std::vector<int32_t> &vertices, const std::vector<float> &values) {
    addChannel(voxel, 42, 0, 0, 4, vertices);
    addChannel(voxel, 43, 0, 0, 4, values);
  }
  /// A map channel with faces of its own.
  void mapChannel(uint16_t n, int32_t numVerts, const std::vector<int32_t> &faces) {
    addChannel(voxel, uint16_t(kChMapVertexBase + n), uint16_t(kChMapFaceBase + n), kChannelPerVertex, 12,
               std::vector<Vector>(size_t(numVerts)));
    addChannel(voxel, uint16_t(kChMapFaceBase + n), 0, kChannelFaces, 12, faces);
  }
  MeshVoxelMeshInfo &build() {
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_FALSE(buildFromVoxel(view, voxel).isError());
    return view;
  }
};

template <class T> std::vector<T> values(const PtrArray<T> &a) { return std::vector<T>(a.begin(), a.end()); }

} // namespace ZnTest
