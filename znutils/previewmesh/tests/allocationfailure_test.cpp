// Every allocation of the clustering simplifier, the preview triangles and
// the smooth normals may fail: the call then throws (std::bad_alloc, or the
// sequence's ExceptionMsg) or works around it (a pool that cannot be made:
// the work runs on the caller's thread), and never writes through a table
// that did not grow nor returns a half result. This binary replaces the
// global operator new so that the n-th allocation from now fails, for every
// n until a run completes.

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/core/ExceptionMsg.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/PreviewTriangles.h"
#include "znutils/previewmesh/SimplifyPreviewMesh.h"
#include "znutils/previewmesh/SmoothNormals.h"
#include "znutils/previewmesh/tests/FailingAllocator.h"
#include "znutils/previewmesh/tests/TestMeshes.h"
#include "znutils/testing/ScopedEnvironment.h"

namespace ZnUtils {
namespace {

/// A sphere with a UV-like channel and three materials: every table of the
/// clustering simplifier is in use.
PreviewMesh texturedSphere() {
  PreviewMesh m = Testing::makeSphere(10, 14);
  m.channel1Vertices = m.vertices;
  for (const FaceRecord &f : m.faces) {
    m.channel1Faces.appendOrThrow(IndexTriple{{f.v[0], f.v[1], f.v[2]}});
    m.materialIds.appendOrThrow(static_cast<uint32_t>(m.materialIds.count % 3));
  }
  return m;
}

/// Runs `call` with the n-th allocation failing, for n = 0, 1, ... until a
/// run sees no failure. A run that does not throw must give what a run
/// without failures gives (`result` of the call, compared with ==). Returns
/// the number of runs that threw.
template <class Call, class Result> int failEachAllocation(Call call, Result result) {
  call();
  const auto expected = result();
  int thrown = 0;
  for (long n = 0; n < 200000; ++n) {
    bool threw = false;
    Testing::failOnlyOne = true;
    Testing::allocationsLeft.store(n);
    try {
      call();
    } catch (const std::bad_alloc &) {
      threw = true;
    } catch (const ExceptionMsg &) {
      threw = true;
    }
    const bool failed = Testing::allocationsLeft.exchange(-1) < 0;
    if (!threw) {
      EXPECT_TRUE(result() == expected) << "allocation " << n << " failed and the call gave another result";
    }
    if (!failed)
      return thrown;
    thrown += threw;
  }
  ADD_FAILURE() << "the call never completed";
  return thrown;
}

struct NormalsFromMesh : SmoothedNormalsMeshInfo, SmoothedNormalsMeshCreator {
  explicit NormalsFromMesh(const PreviewMesh &m) : mesh(m) {
    vertexCount = static_cast<uint32_t>(m.vertices.count);
    faceCount = m.faces.count;
    smoothAngle = 30.0f;
    useAngle = 1;
  }
  const Vector *getVertex(int index) override { return &mesh.vertices[index]; }
  void getFace(IndexTriple &face, int index) override {
    face = IndexTriple{{mesh.faces[index].v[0], mesh.faces[index].v[1], mesh.faces[index].v[2]}};
  }
  void beginNormals(int) override {}
  void addNormal(int, const Vector &) override {}
  void endNormals() override {}
  void setNormals(SequenceST<Vector> &normals, SequenceST<IndexTriple> &) override { count = normals.getCount(); }
  const PreviewMesh &mesh;
  int64_t count = 0;
};

TEST(AllocationFailure, ClusteringThrowsAtEveryFailedAllocation) {
  for (const char *threads : {"1", "3"}) { // with and without pool workers
    SCOPED_TRACE(threads);
    ZnTest::ScopedEnvironment env("ZUNO_NUM_THREADS", threads);
    const PreviewMesh source = texturedSphere();
    PreviewMesh mesh;
    auto shape = [&] {
      return std::vector<int32_t>{mesh.isValid(), mesh.vertices.count, mesh.faces.count, mesh.channel1Vertices.count,
                                  mesh.materialIds.count};
    };
    const int thrown = failEachAllocation(
        [&] {
          mesh = source;
          ASSERT_TRUE(simplifyPreviewMesh(&mesh, kPreviewClustering, 60));
        },
        shape);
    EXPECT_GT(thrown, 10);
    Testing::expectValid(mesh);
    EXPECT_LT(mesh.faces.count, source.faces.count);
  }
}

TEST(AllocationFailure, PreviewTrianglesAndSmoothNormalsThrow) {
  const PreviewMesh source = texturedSphere();
  std::vector<Vector> vertices(source.vertices.begin(), source.vertices.end());
  std::vector<IndexTriple> faces;
  for (const FaceRecord &f : source.faces)
    faces.push_back(IndexTriple{{f.v[0], f.v[1], f.v[2]}});
  PreviewTriangles out;
  EXPECT_GT(failEachAllocation(
                [&] {
                  buildPreviewTriangles(vertices.data(), vertices.size(), faces.data(), faces.size(),
                                        kPreviewClustering, 60, out);
                },
                [&] { return std::make_pair(out.vertices.size(), out.faces.size()); }),
            10);
  EXPECT_GT(out.faces.size(), 0u);

  NormalsFromMesh normals(source);
  EXPECT_GT(failEachAllocation([&] { smoothNormalsByAngleImpl(&normals, &normals); },
                               [&] { return normals.count; }),
            3);
  EXPECT_GT(normals.count, 0);
}

} // namespace
} // namespace ZnUtils
