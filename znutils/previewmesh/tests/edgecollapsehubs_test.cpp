// Hubs of the edge collapse: a vertex with kHubList faces or more is no end
// of a collapse until fewer than kHubRelease remain, so a collapse beside
// one recomputes none of its edges. The work then grows with the faces
// alone, whatever the degrees and whatever the coordinates: counted here
// as the records computed and the sums over whole long lists.

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/tests/GoldenMeshes.h"
#include "znutils/previewmesh/tests/OneComponent.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::fan;
using Testing::withOddRim;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(EdgeCollapseHubs, WorkAroundVerticesOfHighDegreeGrowsWithTheFaces) {
  const struct {
    const char *name;
    std::function<PreviewMesh()> make;
    int target;
  } cases[] = {
      {"open fan of 30,000 faces", [] { return fan(30000, false, false); }, 9973},
      {"open fan of 10,000 faces to half", [] { return fan(10000, false, false); }, 5000},
      {"closed fan with relief to 100", [] { return fan(20000, true, true); }, 100},
      {"closed flat fan to 0", [] { return fan(20000, true, false); }, 0},
      {"fan with a rim not a number, infinite or huge", [] { return withOddRim(fan(12000, false, false), true); }, 9973},
      {"the same to 0", [] { return withOddRim(fan(12000, false, false), true); }, 0},
      {"fan with a rim not a number", [] { return withOddRim(fan(12000, true, true), false); }, 2000},
      {"disc around a centre of degree 20,000", [] { return Testing::polarDisc(2, 20000, true, false); }, 9973},
      {"20 fans of 2,000 faces", [] { return Testing::manyFans(20, 2000); }, 2000},
      {"40 hubs of 500 faces on one strip", [] { return Testing::hubsOnStrip(40, 500); }, 2000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PreviewMesh m = c.make();
    ASSERT_TRUE(m.isValid());
    const int64_t faces = m.faces.count;
    EdgeCollapseSimplifier s(&m);
    s.simplify(c.target);
    EXPECT_TRUE(m.isValid());
    EXPECT_LE(m.faces.count, std::max(c.target, 0) + 2);
    // Before hubs every collapse beside a centre recomputed all its edges:
    // thousands of records a face, and a sum over the centre's list each.
    EXPECT_LE(s.recordsComputed, 24 * faces);
    EXPECT_LE(s.longListSums, faces / 10);
  }
}

/// Every record with a hub end costs +infinity, and no hub was merged.
void expectHubsKept(const EdgeCollapseSimplifier &s, const EdgeHeap &heap, int32_t vertices) {
  ASSERT_TRUE(s.hubIndexConsistent());
  for (int32_t v = 0; v < vertices; ++v)
    if (s.isHub(v)) {
      ASSERT_EQ(s.mergedInto[v], -1) << v;
      ASSERT_GE(s.vertexFaces[v].count, EdgeCollapseSimplifier::kHubRelease) << v;
    }
  heap.forEachRecord([&](const EdgeRecord &r) {
    if (s.isHub(r.lowVertex) || s.isHub(r.highVertex)) {
      ASSERT_EQ(r.cost, kInf) << r.lowVertex << " " << r.highVertex;
    }
  });
}

TEST(EdgeCollapseHubs, AHubIsNoEndUntilItHasFewFaces) {
  // Removing the flat fan's centre costs 0, the cheapest collapse there is,
  // and summing every cost would take it first; as a hub it stays, and
  // the rim shrinks around it until it is released.
  PreviewMesh m = fan(600, true, false);
  EdgeCollapseSimplifier s(&m);
  CollapseComponent component(0);
  Testing::startOneComponent(m, s, component);
  ASSERT_TRUE(s.isHub(0));
  bool released = false;
  for (int step = 0; step < 1000 && !component.heap.empty(); ++step) {
    s.collapseCheapest(component);
    ASSERT_TRUE(component.heap.isConsistent()) << step;
    expectHubsKept(s, component.heap, m.vertices.count);
    if (!s.isHub(0) && !released) {
      released = true;
      EXPECT_LT(s.vertexFaces[0].count, EdgeCollapseSimplifier::kHubRelease);
      // Its edges have their costs again.
      int finite = 0;
      component.heap.forEachRecord([&](const EdgeRecord &r) { finite += r.lowVertex == 0 && r.cost < kInf; });
      EXPECT_GT(finite, 0);
    }
  }
  EXPECT_TRUE(released);
}

TEST(EdgeCollapseHubs, ATargetWhoseListGrowsLongBecomesAHub) {
  // A flat closed fan of 250 faces, below a hub, and a small fan around
  // its rim vertex 1: the centre goes into vertex 1 first (cost 0, the
  // lowest key), which then holds more faces than a hub needs.
  PreviewMesh m = fan(250, true, false);
  const Vector q = m.vertices[1];
  const int32_t first = m.vertices.count;
  for (int i = 0; i <= 12; ++i) {
    const double a = -1.2 + 0.2 * i;
    m.addVertex(Vector{q.x + 0.5f * static_cast<float>(std::cos(a)), q.y + 0.5f * static_cast<float>(std::sin(a)), 0});
  }
  for (int32_t i = 0; i < 12; ++i)
    m.addFace(IndexTriple{{1, first + i + 1, first + i}});
  EdgeCollapseSimplifier s(&m);
  CollapseComponent component(0);
  Testing::startOneComponent(m, s, component);
  ASSERT_FALSE(s.isHub(0));
  ASSERT_FALSE(s.isHub(1));
  s.collapseCheapest(component);
  ASSERT_EQ(s.mergedInto[0], 1);
  EXPECT_GE(s.vertexFaces[1].count, EdgeCollapseSimplifier::kHubList);
  EXPECT_TRUE(s.isHub(1));
  expectHubsKept(s, component.heap, m.vertices.count);
  for (int step = 0; step < 300 && !component.heap.empty(); ++step) {
    s.collapseCheapest(component);
    expectHubsKept(s, component.heap, m.vertices.count);
  }
}

TEST(EdgeCollapseHubs, TheIndexFollowsListsWithRepeatedCornersAndFins) {
  // The centre lists faces with a repeated corner twice, a duplicate face
  // and a fin; one rim vertex is not a number.
  PreviewMesh m = Testing::irregularFan(3000);
  EdgeCollapseSimplifier s(&m);
  CollapseComponent component(0);
  Testing::startOneComponent(m, s, component);
  ASSERT_TRUE(s.isHub(0));
  for (int step = 0; step < 4000 && !component.heap.empty(); ++step) {
    s.collapseCheapest(component);
    if (step % 16 == 0) {
      ASSERT_TRUE(component.heap.isConsistent()) << step;
      expectHubsKept(s, component.heap, m.vertices.count);
    }
  }
  PreviewMesh whole = Testing::irregularFan(3000);
  EdgeCollapseSimplifier(&whole).simplify(0);
  Testing::expectValid(whole);
}

} // namespace
} // namespace ZnUtils
