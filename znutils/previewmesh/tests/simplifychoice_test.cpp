// simplifyPreviewMesh: the choice of simplifier, the inputs it refuses, and
// every preview type on a large generated sphere and on the real meshes.

#include <string>

#include <gtest/gtest.h>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SimplifyPreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::expectValid;

void expectSameMesh(const PreviewMesh &a, const PreviewMesh &b) {
  ASSERT_EQ(a.vertices.count, b.vertices.count);
  ASSERT_EQ(a.faces.count, b.faces.count);
  for (int32_t i = 0; i < a.vertices.count; ++i)
    ASSERT_EQ(a.vertices[i].x, b.vertices[i].x);
  for (int32_t f = 0; f < a.faces.count; ++f)
    ASSERT_EQ(a.faces[f].v[2], b.faces[f].v[2]);
}

TEST(SimplifyPreviewMesh, OtherTypesLeaveTheMeshAlone) {
  for (const int type : {0, 4, -1, 99}) {
    PreviewMesh m = Testing::makeSphere(10, 12);
    const PreviewMesh before = m;
    EXPECT_FALSE(simplifyPreviewMesh(&m, type, 10)) << type;
    expectSameMesh(m, before);
  }
  EXPECT_FALSE(simplifyPreviewMesh(nullptr, 1, 10));
}

TEST(SimplifyPreviewMesh, MeshWithBadIndicesIsRefused) {
  for (const int type : {1, 2, 3}) {
    PreviewMesh m = Testing::makeSphere(10, 12);
    m.faces[5].v[1] = m.vertices.count; // a reader fault
    const PreviewMesh before = m;
    EXPECT_FALSE(simplifyPreviewMesh(&m, type, 10)) << type;
    expectSameMesh(m, before);
  }
}

TEST(SimplifyPreviewMesh, FewerFacesThanTheTargetStillReportsTrue) {
  PreviewMesh m = Testing::makeSphere(10, 12);
  const int32_t faces = m.faces.count;
  EXPECT_TRUE(simplifyPreviewMesh(&m, kPreviewClustering, faces * 2));
  EXPECT_EQ(m.faces.count, faces);
}

TEST(SimplifyPreviewMesh, ExtremeTargetsGiveValidMeshes) {
  for (const int type : {1, 2, 3})
    for (const int target : {-7, 0, 1, 2147483647}) {
      PreviewMesh m = Testing::makeSphere(12, 16);
      const int32_t faces = m.faces.count;
      EXPECT_TRUE(simplifyPreviewMesh(&m, type, target));
      SCOPED_TRACE(testing::Message() << "type " << type << " T=" << target);
      expectValid(m);
      if (target > faces || (type == kPreviewClustering && target <= 0)) {
        EXPECT_EQ(m.faces.count, faces); // clustering to 0 faces: no grid, the mesh as it is
      } else {
        EXPECT_LE(m.faces.count, 4);
      }
    }
}

/// Runs every preview type at each target on copies of mesh and checks the
/// face count, the indices and the bounds.
void checkEveryType(const PreviewMesh &mesh, std::initializer_list<int> targets) {
  const Bounds before = computeBounds(mesh);
  const float extent = Testing::extentOf(before);
  for (const int target : targets)
    for (const int type : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " T=" << target);
      PreviewMesh m = mesh;
      ASSERT_TRUE(simplifyPreviewMesh(&m, type, target));
      expectValid(m);
      if (type == kPreviewClustering) {
        EXPECT_GE(m.faces.count, target / 2);
        EXPECT_LE(m.faces.count, 2 * target);
      } else {
        // Collapses remove one or two faces; zero-cost edges of flat parts
        // may take a few more.
        EXPECT_LE(m.faces.count, target);
        EXPECT_GE(m.faces.count, target - target / 10 - 2);
      }
      // Clustering moves border vertices by at most one cell, and both
      // stages stay inside the input box.
      Testing::expectBoundsKept(before, computeBounds(m), 0.1f * extent);
    }
}

TEST(SimplifyPreviewMesh, EveryTypeOnAHundredThousandTriangleSphere) {
  const PreviewMesh sphere = Testing::makeSphere(201, 250);
  ASSERT_EQ(sphere.faces.count, 100000);
  checkEveryType(sphere, {1000, 10000});
}

TEST(SimplifyPreviewMesh, EveryTypeOnTheFixtureMeshes) {
  struct Fixture {
    const char *name;
    bool (*load)(const std::string &, PreviewMesh &);
    int32_t vertices;
  };
  const Fixture fixtures[] = {{"suzanne_cube.obj", Testing::loadObj, 7966},
                              {"suzanne_cube_ascii.ply", Testing::loadPly, 7966},
                              {"suzanne_cube_binary.ply", Testing::loadPly, 8171}};
  for (const Fixture &f : fixtures) {
    const std::string path = Testing::fixturePath(f.name);
    SCOPED_TRACE(f.name);
    PreviewMesh mesh;
    ASSERT_TRUE(f.load(path, mesh));
    ASSERT_EQ(mesh.vertices.count, f.vertices);
    ASSERT_EQ(mesh.faces.count, 2 * 7878); // quads
    checkEveryType(mesh, {500, 3000});
  }
}

TEST(SimplifyPreviewMesh, CombinedClustersToFourTimesTheTargetFirst) {
  // The first stage alone, as the combined method runs it.
  PreviewMesh clustered = Testing::makeSphere(80, 100);
  PreviewMesh combined = clustered;
  ClusteringSimplifier(&clustered).simplify(400);
  ASSERT_TRUE(simplifyPreviewMesh(&combined, kPreviewCombined, 100));
  EXPECT_GE(clustered.faces.count, 200);
  EXPECT_LE(clustered.faces.count, 800);
  EXPECT_LE(combined.faces.count, 100);
  EXPECT_GE(combined.faces.count, 99);
  // Edge collapse keeps positions: every combined vertex is a clustered one.
  for (const Vector &p : combined.vertices) {
    bool found = false;
    for (const Vector &q : clustered.vertices)
      found = found || distanceSquared(p, q) < 1e-10f;
    EXPECT_TRUE(found);
  }
}

} // namespace
} // namespace ZnUtils
