// The edge collapse gives the same result, bit for bit, as the recorded
// runs: same faces in the same order, same positions, channels and
// material ids. Any change to the costs, the heap order or its ties, or the
// rewriting of faces shows up here as a different digest.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/tests/GoldenMeshes.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::bicone;
using Testing::bumpyGrid;
using Testing::components;
using Testing::digestOf;
using Testing::fan;
using Testing::fixture;
using Testing::irregular;
using Testing::irregularFan;
using Testing::tetrahedron;
using Testing::withChannels;
using Testing::withNaN;

struct GoldenCase {
  const char *name;
  std::function<PreviewMesh()> make;
  int target;
  int32_t faces, vertices;
  uint64_t digest;
};

TEST(EdgeCollapseGolden, ResultsMatchTheRecordedRuns) {
  const GoldenCase cases[] = {
      {"fixture 500", fixture, 500, 500, 313, 0x4dba03d3ea2d550full},
      {"fixture 3000", fixture, 3000, 2999, 1667, 0x6d38974819e64b84ull},
      {"bumpy grid", [] { return bumpyGrid(60); }, 1000, 1000, 541, 0x1b992dbb97c6e5acull},
      {"flat grid, no reduction asked", [] { return Testing::makeGrid(12); }, 1000, 36, 38, 0x4679ef0229d21729ull},
      {"irregular", irregular, 200, 199, 109, 0x2b52dc2eb76f2c75ull},
      {"channels and materials", [] { return withChannels(); }, 300, 300, 152, 0x3ce80f7c1f2ad0d0ull},
      {"components", components, 250, 250, 134, 0xbbe1bd9243c849bfull},
      {"NaN vertex", withNaN, 400, 400, 202, 0xc8a6aa4b760132efull},
      {"tetrahedron to 1", tetrahedron, 1, 0, 0, 0x17d9c15239d081d5ull},
      {"symmetric sphere (ties)", [] { return Testing::makeSphere(101, 200); }, 2000, 2000, 1002, 0x7c98769601505c6aull},
      {"sphere to 0", [] { return Testing::makeSphere(6, 8); }, 0, 0, 0, 0x17d9c15239d081d5ull},
      // Vertices of high degree: every collapse touches the centre and all
      // its edges.
      {"open fan", [] { return fan(1000, false, false); }, 973, 973, 975, 0x80a2b9398bdca098ull},
      {"open fan deep", [] { return fan(1000, false, false); }, 200, 200, 202, 0x70843d79486457f7ull},
      // The flat centre would go first (removing it costs 0); as a hub it
      // stays, and the rim shrinks around it.
      {"closed fan", [] { return fan(1000, true, false); }, 973, 973, 974, 0xba3bb0e31794cce4ull},
      {"closed fan deep", [] { return fan(1000, true, false); }, 200, 200, 201, 0x9ece48ac8fe64ae4ull},
      {"open fan with relief", [] { return fan(1000, false, true); }, 973, 973, 975, 0xd16bb15fcc34c8b2ull},
      {"open fan with relief deep", [] { return fan(1000, false, true); }, 200, 200, 202, 0x046afc452c95b069ull},
      {"closed fan with relief", [] { return fan(1000, true, true); }, 973, 973, 974, 0xf96fe4952fa80698ull},
      {"closed fan with relief deep", [] { return fan(1000, true, true); }, 200, 200, 201, 0xcfd313edb8bd8ec4ull},
      {"closed fan, centre last", [] { return fan(1000, true, true, true); }, 500, 500, 501, 0x7785078c1e83342dull},
      {"open fan, centre last", [] { return fan(1000, false, false, true); }, 500, 500, 502, 0x7ff6a5e09609f5b8ull},
      {"bicone", [] { return bicone(600); }, 1100, 1100, 552, 0x2ccdb38c6bc127e2ull},
      {"bicone deep", [] { return bicone(600); }, 150, 150, 77, 0x91577f32f9f35082ull},
      {"irregular fan", [] { return irregularFan(800); }, 600, 592, 592, 0xc9824a786fcd0df9ull},
  };
  for (const GoldenCase &c : cases) {
    SCOPED_TRACE(c.name);
    PreviewMesh m = c.make();
    ASSERT_TRUE(m.isValid());
    EdgeCollapseSimplifier(&m).simplify(c.target);
    const uint64_t digest = digestOf(m);
    std::printf("  {\"%s\", ..., %d, %" PRId32 ", %" PRId32 ", 0x%016" PRIx64 "ull},\n", c.name, c.target,
                m.faces.count, m.vertices.count, digest);
    EXPECT_EQ(m.faces.count, c.faces);
    EXPECT_EQ(m.vertices.count, c.vertices);
    EXPECT_EQ(digest, c.digest);
  }
}

TEST(EdgeCollapseGolden, ThreadCountDoesNotChangeTheResult) {
  // Large enough that the first costs are computed on a pool; the fan's
  // centre has 10,000 faces.
  const GoldenCase cases[] = {
      {"symmetric sphere", [] { return Testing::makeSphere(101, 200); }, 2000, 2000, 1002, 0x7c98769601505c6aull},
      {"closed fan with relief", [] { return fan(10000, true, true); }, 9973, 9973, 9974, 0x22af5c28cf32d163ull},
  };
  for (const GoldenCase &c : cases)
    for (const uint32_t threads : {1u, 3u, 0u}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(threads);
      PreviewMesh m = c.make();
      EdgeCollapseSimplifier s(&m);
      s.threadCount = threads;
      s.simplify(c.target);
      EXPECT_EQ(m.faces.count, c.faces);
      EXPECT_EQ(m.vertices.count, c.vertices);
      EXPECT_EQ(digestOf(m), c.digest);
    }
}

} // namespace
} // namespace ZnUtils
