// The clustering simplifier gives the same result, bit for bit, as the
// recorded runs, whatever the worker count: same cells in the same order,
// same representatives, faces, channels and material ids. The larger meshes
// take the chunked passes on the pool; the small ones run on one thread.

#include <cinttypes>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "znutils/previewmesh/ClusteringSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/tests/GoldenMeshes.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::digestOf;

/// A sphere whose faces come in a scrambled order, so that cells first
/// appear far apart and every chunk of faces meets many cells.
PreviewMesh scrambledSphere() {
  PreviewMesh m = Testing::makeSphere(120, 160);
  uint32_t state = 11;
  for (int32_t f = m.faces.count - 1; f > 0; --f) {
    state = state * 1664525u + 1013904223u;
    std::swap(m.faces[f], m.faces[static_cast<int32_t>(state % uint32_t(f + 1))]);
  }
  return m;
}

struct GoldenCase {
  const char *name;
  std::function<PreviewMesh()> make;
  int target;
  int32_t faces, vertices;
  uint64_t digest;
};

TEST(ClusteringGolden, ResultsMatchTheRecordedRunsAtEveryThreadCount) {
  const GoldenCase cases[] = {
      {"fixture obj 500", Testing::fixtureObj, 500, 486, 217, 0xf66dcd82d08558cbull},
      {"fixture obj 3000", Testing::fixtureObj, 3000, 3277, 1553, 0x8a3fa8ec6746bc1aull},
      {"fixture ply 2000", Testing::fixture, 2000, 1682, 776, 0x3bac2f07f413ab39ull},
      {"bumpy grid", [] { return Testing::bumpyGrid(60); }, 1000, 941, 467, 0x5a75798960742b46ull},
      {"large bumpy grid", [] { return Testing::bumpyGrid(320); }, 4000, 2833, 521, 0xc56bd787a9e9b3f1ull},
      {"irregular", Testing::irregular, 200, 194, 104, 0x9c7c5c5c0ab2a03bull},
      {"channels and materials", [] { return Testing::withChannels(); }, 300, 244, 124, 0x93a22173c3f8f8dfull},
      {"large, channels and materials", [] { return Testing::withChannels(160, 220); }, 3000, 2716, 1360, 0x27c17f2afe5b2bd6ull},
      {"components", Testing::components, 250, 276, 149, 0x06a9fa7a0e5e9c33ull},
      {"NaN vertex", Testing::withNaN, 400, 554, 279, 0xfe624e83ad620eacull},
      {"tetrahedron to 1", Testing::tetrahedron, 1, 0, 1, 0xa23a95427e23c1a4ull},
      {"large sphere", [] { return Testing::makeSphere(301, 400); }, 4000, 3532, 1768, 0xde17dca6f66fb125ull},
      {"large sphere, fine grid", [] { return Testing::makeSphere(301, 400); }, 60000, 41504, 20754, 0x8824c8b0b999213bull},
      {"scrambled sphere", scrambledSphere, 3000, 2716, 1360, 0x49a09d92a585d1abull},
      {"target above the faces", [] { return Testing::makeSphere(6, 8); }, 1000, 80, 42, 0x06ca1ff373dd6e7full},
  };
  for (const GoldenCase &c : cases) {
    for (const uint32_t threads : {1u, 3u, 0u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
      PreviewMesh m = c.make();
      ASSERT_TRUE(m.isValid());
      ClusteringSimplifier s(&m);
      s.threadCount = threads;
      s.simplify(c.target);
      const uint64_t digest = digestOf(m);
      if (threads == 1)
        std::printf("  {\"%s\", ..., %d, %" PRId32 ", %" PRId32 ", 0x%016" PRIx64 "ull},\n", c.name, c.target,
                    m.faces.count, m.vertices.count, digest);
      EXPECT_EQ(m.faces.count, c.faces);
      EXPECT_EQ(m.vertices.count, c.vertices);
      EXPECT_EQ(digest, c.digest);
    }
  }
}

} // namespace
} // namespace ZnUtils
