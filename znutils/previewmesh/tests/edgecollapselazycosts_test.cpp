// Records around vertices of high degree: bounding the cost of removing a
// vertex with a long face list, and settling a record only when it comes
// to the top, gives exactly the result of summing every cost when it is
// asked for. Meshes where collapses remove such vertices, keep them, pass
// beside them (the target next to one, not the removed end) and strip
// their rings, on and off the border, flat (where bounds tie with the
// costs they bound) and with relief, are simplified both ways to several
// targets and must agree bit for bit.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/tests/GoldenMeshes.h"
#include "znutils/previewmesh/tests/OneComponent.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::digestOf;
using Testing::polarDisc;

/// Two fans with relief whose centres are joined by an edge: both ends of
/// that edge have long lists.
PreviewMesh joinedFans(int faces) {
  PreviewMesh m = Testing::fan(faces, false, true);
  const PreviewMesh other = Testing::fan(faces, false, true);
  const int32_t offset = m.vertices.count;
  for (const Vector &p : other.vertices)
    m.addVertex(Vector{p.x + 2.5f, p.y, p.z});
  for (const FaceRecord &f : other.faces)
    m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
  m.addFace(IndexTriple{{0, offset, 1}});
  m.addFace(IndexTriple{{offset, 0, offset + 1}});
  return m;
}

struct Lcg {
  uint32_t operator()() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  double unit() { return (*this)() / 4294967296.0; }
  uint64_t state;
};

/// A disc of 2 to 5 rings of 128 to 207 vertices around a centre, drawn
/// from the seed: the centre first or last, raised or not, a wedge cut out
/// (the centre on the border) or not, each ring's relief from none to
/// 1/100.
PreviewMesh randomDisc(uint64_t seed) {
  Lcg next{seed * 7919 + 1};
  PreviewMesh m;
  const double pi = 3.14159265358979323846;
  const int rings = 2 + static_cast<int>(next() % 4), segments = 128 + static_cast<int>(next() % 80);
  const bool centreLast = next() % 2;
  const int wedge = next() % 3 == 0 ? 1 + static_cast<int>(next() % 5) : 0;
  const double lifts[] = {0, 1e-3, -1e-3, 1e-2, 0.3}, reliefs[] = {0, 1e-4, 1e-3, 1e-2};
  const double lift = lifts[next() % 5];
  double relief[8];
  for (double &r : relief)
    r = reliefs[next() % 4];
  const int first = centreLast ? 0 : 1, centre = centreLast ? rings * segments : 0;
  if (!centreLast)
    m.addVertex({0, 0, static_cast<float>(lift)});
  for (int r = 1; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double a = 2 * pi * (s + 0.5 * r) / segments;
      m.addVertex(Vector{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)),
                         static_cast<float>(relief[r] * (next.unit() - 0.5))});
    }
  if (centreLast)
    m.addVertex({0, 0, static_cast<float>(lift)});
  auto id = [&](int r, int s) { return first + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments - wedge; ++s)
    m.addFace(IndexTriple{{centre, id(1, s), id(1, s + 1)}});
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments - wedge; ++s) {
      m.addFace(IndexTriple{{id(r, s), id(r + 1, s), id(r, s + 1)}});
      m.addFace(IndexTriple{{id(r, s + 1), id(r + 1, s), id(r + 1, s + 1)}});
    }
  return m;
}

uint64_t simplified(const PreviewMesh &source, int target, bool bound) {
  PreviewMesh m = source;
  EdgeCollapseSimplifier s(&m);
  s.boundLongLists = bound;
  s.simplify(target);
  EXPECT_TRUE(m.isValid());
  return digestOf(m);
}

TEST(EdgeCollapseLazyCosts, BoundedCostsGiveTheResultsOfSummedOnes) {
  const struct {
    const char *name;
    std::function<PreviewMesh()> make;
  } meshes[] = {
      {"open fan", [] { return Testing::fan(300, false, false); }},
      {"closed fan with relief", [] { return Testing::fan(300, true, true); }},
      {"open fan with relief, centre last", [] { return Testing::fan(300, false, true, true); }},
      {"bicone", [] { return Testing::bicone(200); }},
      {"fan with repeated corners, a fin and NaN", [] { return Testing::irregularFan(300); }},
      {"flat polar disc", [] { return polarDisc(6, 150, false, false); }},
      {"polar disc with relief, centre last", [] { return polarDisc(6, 150, true, true); }},
      {"sphere with poles of 150 faces", [] { return Testing::makeSphere(16, 150); }},
      {"fans joined at their centres", [] { return joinedFans(200); }},
      {"fan with every third rim vertex not a number", [] { return Testing::withOddRim(Testing::fan(200, false, true), false); }},
      {"closed fan with a rim not a number, infinite or huge",
       [] { return Testing::withOddRim(Testing::fan(200, true, true), true); }},
  };
  for (const auto &mesh : meshes) {
    const PreviewMesh source = mesh.make();
    ASSERT_TRUE(source.isValid());
    for (const double share : {0.97, 0.6, 0.2, 0.0}) {
      const int target = static_cast<int>(share * source.faces.count);
      SCOPED_TRACE(std::string(mesh.name) + " to " + std::to_string(target));
      EXPECT_EQ(simplified(source, target, true), simplified(source, target, false));
    }
  }
}

TEST(EdgeCollapseLazyCosts, RandomDiscsGiveTheResultsOfSummedCosts) {
  // The first seeds, and seeds where a collapse would otherwise settle a
  // record after it changed what the record reads (679, 1071, 1223), keep
  // a bound over faces it changed (1273) or take the border term of an
  // exact cost for part of its plane sum (179).
  std::vector<uint64_t> seeds = {179, 679, 1071, 1223, 1273};
  for (uint64_t seed = 0; seed < 40; ++seed)
    seeds.push_back(seed);
  for (const uint64_t seed : seeds) {
    const PreviewMesh source = randomDisc(seed);
    ASSERT_TRUE(source.isValid());
    for (const double share : {0.9, 0.5, 0.1}) {
      const int target = static_cast<int>(share * source.faces.count);
      SCOPED_TRACE("seed " + std::to_string(seed) + " to " + std::to_string(target));
      EXPECT_EQ(simplified(source, target, true), simplified(source, target, false));
    }
  }
}

TEST(EdgeCollapseLazyCosts, CoordinatesThatAreNotNumbersKeepTheBounds) {
  // A sum with a term that is not a number is not one either, and the
  // bounds know it; before, such a sum bounded nothing, and every record of
  // the centre was summed over its whole list at every collapse.
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    PreviewMesh m = Testing::withOddRim(Testing::fan(200, closed, true), true);
    const int32_t faces = m.faces.count;
    EdgeCollapseSimplifier s(&m);
    s.simplify(faces / 5);
    EXPECT_TRUE(m.isValid());
    EXPECT_LE(s.longListSums, faces);
  }
}

TEST(EdgeCollapseLazyCosts, TheTopIsSettledAfterEveryCollapse) {
  // The component queue keys on the top's cost and the loops stop on it:
  // an unsettled top would give them a bound instead.
  PreviewMesh m = polarDisc(4, 150, false, false);
  EdgeCollapseSimplifier s(&m);
  CollapseComponent component(0);
  Testing::startOneComponent(m, s, component);
  EXPECT_GT(component.heap.unsettledCount(), 0) << "the centre's edges wait for their costs";
  int32_t unsettledSeen = 0;
  for (int step = 0; step < 400 && !component.heap.empty(); ++step) {
    s.collapseCheapest(component);
    ASSERT_TRUE(component.heap.isConsistent()) << step;
    if (!component.heap.empty()) {
      ASSERT_FALSE(isUnsettled(component.heap.top())) << step;
    }
    unsettledSeen = std::max(unsettledSeen, component.heap.unsettledCount());
  }
  EXPECT_GT(unsettledSeen, 0);
}

} // namespace
} // namespace ZnUtils
