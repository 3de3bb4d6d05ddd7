// The edge-collapse simplifier: targets and borders, costs, the heap and its
// map, and costs that are not numbers.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/previewmesh/tests/GoldenMeshes.h"
#include "znutils/previewmesh/tests/OneComponent.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

using Testing::expectValid;

PreviewMesh square() {
  PreviewMesh m;
  m.addVertex({0, 0, 0});
  m.addVertex({1, 0, 0});
  m.addVertex({1, 1, 0});
  m.addVertex({0, 1, 0});
  m.addFace(IndexTriple{{0, 1, 2}});
  m.addFace(IndexTriple{{0, 2, 3}});
  return m;
}

void expectHeapConsistent(const EdgeHeap &heap) { ASSERT_TRUE(heap.isConsistent()); }

TEST(EdgeCollapse, SquareKeepsItsFacesAtTwoAndLosesOneAtOne) {
  PreviewMesh m = square();
  EdgeCollapseSimplifier(&m).simplify(2);
  EXPECT_EQ(m.faces.count, 2);
  EXPECT_EQ(m.vertices.count, 4);

  PreviewMesh one = square();
  EdgeCollapseSimplifier(&one).simplify(1);
  EXPECT_EQ(one.faces.count, 1);
  EXPECT_EQ(one.vertices.count, 3);
  expectValid(one);
}

TEST(EdgeCollapse, SquareEdgesAllPayTheBorderTerm) {
  PreviewMesh m = square();
  EdgeCollapseSimplifier s(&m);
  s.buildAdjacency();
  for (int v = 0; v < 4; ++v)
    EXPECT_EQ(s.border[v], 1);
  // Edge (0, 1) lies on face 0 (area 0.5): w = 0.5 x |N| = 0.5, L = 1.
  EXPECT_DOUBLE_EQ(s.computeEdge(0, 1).cost, 0.5);
  // The diagonal's w comes from the last face of vertex 0 holding both ends.
  EXPECT_DOUBLE_EQ(s.computeEdge(2, 0).cost, std::sqrt(2.0f) * 0.5);
}

TEST(EdgeCollapse, BorderEndIsAlwaysTheTarget) {
  // A 2 x 2 grid: the centre vertex 4 is the only interior one.
  PreviewMesh m = Testing::makeGrid(2);
  EdgeCollapseSimplifier s(&m);
  s.buildAdjacency();
  ASSERT_EQ(s.border[4], 0);
  for (const int b : {0, 1, 3, 5, 8}) {
    const EdgeRecord r = s.computeEdge(4, b);
    if (r.lowVertex != r.highVertex && (r.lowVertex == 4 || r.highVertex == 4)) {
      EXPECT_EQ(r.target, b);
      EXPECT_EQ(r.cost, 0.0) << "flat interior move is free";
    }
  }
}

/// The tests' pseudo-random sequence.
struct Lcg {
  uint32_t operator()() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint64_t state = 12345;
};

/// Random insertions and removals of the keys `key` draws, checked against
/// an ordered map: the result of every removal, and the count and every
/// key with its value each 997 steps. Returns the most entries the
/// overflow table held at once.
uint32_t churnAgainstOrderedMap(EdgeMap &map, int steps, const std::function<EdgeKey(Lcg &)> &key) {
  std::map<EdgeKey, int32_t> reference;
  Lcg next;
  uint32_t overflow = 0;
  for (int step = 0; step < steps; ++step) {
    const EdgeKey k = key(next);
    if (next() % 3 == 0) {
      EXPECT_EQ(map.remove(k), reference.erase(k) == 1);
    } else {
      map[k] = step;
      reference[k] = step;
    }
    overflow = std::max(overflow, map.overflowCount());
    if (step % 997 == 0) {
      EXPECT_EQ(map.getCount(), reference.size());
      for (const auto &[r, v] : reference) {
        const int32_t *found = map.findValue(r);
        if (!found || *found != v) {
          ADD_FAILURE() << "edge " << keyLow(r) << "-" << keyHigh(r) << " lost at step " << step;
          return overflow;
        }
      }
    }
  }
  return overflow;
}

TEST(EdgeCollapse, EdgeMapMatchesAnOrderedMapUnderChurn) {
  // Removal shifts entries back over the hole; a wrong shift loses keys
  // that sit behind it in a probe cluster. Few distinct keys force
  // clusters and wrap-around.
  EdgeMap map(4);
  churnAgainstOrderedMap(map, 200000, [](Lcg &next) {
    return edgeKey(static_cast<int32_t>(next() % 300), static_cast<int32_t>(next() % 300));
  });
  map.clear();
  EXPECT_EQ(map.getCount(), 0u);
  EXPECT_FALSE(map.contains(edgeKey(1, 2)));
}

TEST(EdgeCollapse, EdgeMapKeepsTheEdgesOfVerticesOfHighDegree) {
  // The edges of one low vertex all start on a few slots: past the window
  // they go to the overflow table, and must be found there after removals
  // opened holes in front of them, removed from there, moved by growth and
  // never stored twice (an insertion that stops at such a hole).
  const struct {
    const char *name;
    std::function<EdgeKey(Lcg &)> key;
  } cases[] = {
      {"one hub", [](Lcg &next) { return edgeKey(7, 8 + static_cast<int32_t>(next() % 3000)); }},
      {"hubs on one line and their rims", [](Lcg &next) {
         const int32_t hub = 16 + static_cast<int32_t>(next() % 3);
         return next() % 4 == 0 ? edgeKey(static_cast<int32_t>(next() % 600), static_cast<int32_t>(next() % 600))
                                : edgeKey(hub, static_cast<int32_t>(next() % 2000));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EdgeMap map(4);
    EXPECT_GT(churnAgainstOrderedMap(map, 60000, c.key), 100u) << "the overflow table was used";
    map.clear();
    EXPECT_EQ(map.overflowCount(), 0u);
    EXPECT_FALSE(map.contains(edgeKey(7, 9)));
  }
}

TEST(EdgeCollapse, HeapOrdersCostsThenVertices) {
  EdgeMap map;
  EdgeHeap heap(&map);
  const EdgeRecord records[] = {{5, 9, 1.0, 5}, {2, 7, 0.5, 2}, {2, 3, 0.5, 3},
                                {1, 8, 0.5, 8}, {0, 4, 2.0, 0}, {6, 7, 0.0, 6}};
  for (const EdgeRecord &r : records)
    heap.push(r);
  expectHeapConsistent(heap);
  ASSERT_TRUE(heap.removeEdge(edgeKey(5, 9)));
  EXPECT_FALSE(heap.removeEdge(edgeKey(5, 9)));
  expectHeapConsistent(heap);
  const std::pair<int, int> expected[] = {{6, 7}, {1, 8}, {2, 3}, {2, 7}, {0, 4}};
  for (const auto &[lo, hi] : expected) {
    const EdgeRecord top = heap.popTop();
    EXPECT_EQ(top.lowVertex, lo);
    EXPECT_EQ(top.highVertex, hi);
    expectHeapConsistent(heap);
  }
  EXPECT_TRUE(heap.empty());
  EXPECT_EQ(map.getCount(), 0u);
}

TEST(EdgeCollapse, ColdRecordsFollowTheirNewCosts) {
  // A cold record whose cost rises keeps its bucket until that bucket is
  // refilled; one whose cost falls moves down, into the hot heap when
  // below its bucket. Costs one octave apart: every record its own bucket.
  EdgeMap map;
  EdgeHeap heap(&map);
  heap.coldThreshold = 4;
  for (int32_t i = 0; i < 8; ++i)
    heap.pushUnordered(EdgeRecord{i, i + 100, double(1 << i), i});
  heap.restoreOrder();
  ASSERT_TRUE(heap.isConsistent());
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int32_t low;
    double cost;
  } changes[] = {{1, 1000.0}, {6, 1.5}, {2, inf}, {3, 0.0}, {4, 16.16}, {5, 33.0}, {1, 3.0}};
  for (const auto &c : changes) {
    const EdgeKey key = edgeKey(c.low, c.low + 100);
    heap.replaceSlot(heap.slotOf(key), key, EdgeRecord{c.low, c.low + 100, c.cost, c.low});
    ASSERT_TRUE(heap.isConsistent()) << c.low;
  }
  const int32_t expected[] = {3, 0, 6, 1, 4, 5, 7, 2};
  for (const int32_t low : expected) {
    ASSERT_FALSE(heap.empty());
    EXPECT_EQ(heap.popTop().lowVertex, low);
    ASSERT_TRUE(heap.isConsistent());
  }
  EXPECT_TRUE(heap.empty());
}

TEST(EdgeCollapse, BucketedHeapPopsLikeAnOrderedSet) {
  // Few distinct costs (ties decided by the vertices), costs in one bucket
  // and far apart, zero and infinity; replacements below the top, within
  // a bucket and out to the buckets; removal of the top and of cold
  // records; pushes after the buckets were made; draining to empty.
  struct Before {
    bool operator()(const EdgeRecord &a, const EdgeRecord &b) const { return edgeBefore(a, b); }
  };
  for (const int32_t threshold : {1 << 30, 64}) {
    SCOPED_TRACE(threshold);
    EdgeMap map;
    EdgeHeap heap(&map);
    heap.coldThreshold = threshold;
    std::set<EdgeRecord, Before> reference;
    std::map<EdgeKey, EdgeRecord> byKey;
    uint64_t state = 99;
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<uint32_t>(state >> 33);
    };
    const double costs[] = {0.0, 1e-9, 1e-9 * (1 + 1e-12), 0.25, 0.2501, 0.5, 3.0, 1e6,
                            std::numeric_limits<double>::infinity()};
    auto randomRecord = [&] {
      int32_t a = static_cast<int32_t>(next() % 400), b = static_cast<int32_t>(next() % 400);
      while (b == a)
        b = static_cast<int32_t>(next() % 400);
      EdgeRecord r{std::min(a, b), std::max(a, b), costs[next() % std::size(costs)], a};
      if (next() % 4 == 0)
        r.cost = (next() % 100000) * 1e-5;
      return r;
    };
    auto add = [&](bool ordered) {
      const EdgeRecord r = randomRecord();
      if (byKey.count(edgeKey(r)))
        return;
      ordered ? heap.push(r) : heap.pushUnordered(r);
      reference.insert(r);
      byKey[edgeKey(r)] = r;
    };
    auto forget = [&](EdgeKey key) {
      reference.erase(byKey.at(key));
      byKey.erase(key);
    };
    for (int i = 0; i < 3000; ++i)
      add(false);
    heap.restoreOrder();
    ASSERT_TRUE(heap.isConsistent());
    for (int step = 0; step < 20000 && !reference.empty(); ++step) {
      const uint32_t op = next() % 8;
      auto it = byKey.begin();
      std::advance(it, next() % byKey.size());
      const EdgeKey key = it->first;
      if (op == 0) {
        const EdgeRecord top = heap.popTop();
        const EdgeRecord &expected = *reference.begin();
        ASSERT_EQ(top.lowVertex, expected.lowVertex);
        ASSERT_EQ(top.highVertex, expected.highVertex);
        ASSERT_EQ(top.cost, expected.cost);
        forget(edgeKey(top));
      } else if (op == 1) {
        ASSERT_TRUE(heap.removeEdge(key));
        forget(key);
      } else if (op == 2) {
        add(true);
      } else { // a new cost, sometimes with a new key
        EdgeRecord r = randomRecord();
        if (op == 3 && !heap.empty())
          r.cost = heap.top().cost * 0.5;
        if (op != 4 || byKey.count(edgeKey(r))) {
          r.lowVertex = keyLow(key);
          r.highVertex = keyHigh(key);
        }
        const int32_t slot = heap.slotOf(key);
        ASSERT_GE(slot, 0);
        heap.replaceSlot(slot, key, r);
        forget(key);
        reference.insert(r);
        byKey[edgeKey(r)] = r;
      }
      ASSERT_EQ(heap.size(), static_cast<int32_t>(reference.size()));
      if (!reference.empty()) {
        ASSERT_EQ(edgeKey(heap.top()), edgeKey(*reference.begin()));
      }
      if (step % 500 == 0) {
        ASSERT_TRUE(heap.isConsistent()) << step;
      }
    }
    ASSERT_TRUE(heap.isConsistent());
    while (!reference.empty()) {
      ASSERT_EQ(edgeKey(heap.popTop()), edgeKey(*reference.begin()));
      reference.erase(reference.begin());
    }
    EXPECT_TRUE(heap.empty());
    EXPECT_TRUE(heap.isConsistent());
  }
}

TEST(EdgeCollapse, CollapsesKeepHeapAndFaceListsConsistent) {
  PreviewMesh m = Testing::makeSphere(12, 16);
  EdgeCollapseSimplifier s(&m);
  CollapseComponent component(0);
  Testing::startOneComponent(m, s, component);
  int32_t removed = 0;
  for (int step = 0; step < 100 && !component.heap.empty(); ++step) {
    removed += s.collapseCheapest(component);
    expectHeapConsistent(component.heap);
    std::set<EdgeKey> keys;
    component.heap.forEachRecord([&](const EdgeRecord &r) {
      EXPECT_NE(r.lowVertex, r.highVertex);
      EXPECT_TRUE(keys.insert(edgeKey(r)).second) << "one record per edge";
    });
  }
  EXPECT_EQ(component.faceCount, m.faces.count - removed);
  // Every live face is listed by each of its (existing) vertices.
  int32_t live = 0;
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const FaceRecord &face = m.faces[f];
    if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[0] == face.v[2])
      continue;
    ++live;
    for (int32_t v : face.v) {
      EXPECT_EQ(s.mergedInto[v], -1);
      const auto &list = s.vertexFaces[v];
      EXPECT_NE(std::find(list.begin(), list.end(), f), list.end());
    }
  }
  EXPECT_EQ(live, component.faceCount);
}

TEST(EdgeCollapse, SphereReachesTheTargetWithinItsBounds) {
  for (const int target : {4, 100, 1000}) {
    PreviewMesh m = Testing::makeSphere(40, 50);
    const Bounds before = computeBounds(m);
    EdgeCollapseSimplifier(&m).simplify(target);
    // A collapse of a closed surface removes two faces.
    EXPECT_LE(m.faces.count, target);
    EXPECT_GE(m.faces.count, target - 1);
    expectValid(m);
    Testing::expectBoundsKept(before, computeBounds(m), 0.5f * Testing::extentOf(before));
  }
}

TEST(EdgeCollapse, FlatInteriorGoesEvenWhenNoReductionIsAsked) {
  // Every interior edge of a flat grid costs 0, so even at the full face
  // count only border vertices remain.
  PreviewMesh m = Testing::makeGrid(10);
  EdgeCollapseSimplifier(&m).simplify(m.faces.count);
  expectValid(m);
  EXPECT_LE(m.vertices.count, 40);
  EXPECT_EQ(m.faces.count, m.vertices.count - 2);
  for (const Vector &p : m.vertices)
    EXPECT_TRUE(p.x == 0 || p.x == 1 || p.y == 0 || p.y == 1) << p.x << "," << p.y;
  for (const float corner : {0.0f, 1.0f})
    EXPECT_TRUE(std::any_of(m.vertices.begin(), m.vertices.end(),
                            [corner](const Vector &p) { return p.x == 1 && p.y == corner; }));
}

TEST(EdgeCollapse, NaNCostsAreNotFree) {
  // One vertex that is not a number: its edges cost NaN. Counted as free
  // they would be collapsed at once and spread NaN to their neighbours.
  PreviewMesh m = Testing::makeSphere(20, 30);
  m.vertices[100].x = std::numeric_limits<float>::quiet_NaN();
  const int32_t faces = m.faces.count;
  EdgeCollapseSimplifier(&m).simplify(faces);
  EXPECT_EQ(m.faces.count, faces);

  PreviewMesh half = Testing::makeSphere(20, 30);
  half.vertices[100].y = std::numeric_limits<float>::quiet_NaN();
  EdgeCollapseSimplifier(&half).simplify(faces / 2);
  EXPECT_GE(half.faces.count, faces / 2 - 1);
  EXPECT_LE(half.faces.count, faces / 2);
  EXPECT_TRUE(half.isValid());
}

TEST(EdgeCollapse, EmptyAndTinyMeshes) {
  PreviewMesh empty;
  EdgeCollapseSimplifier(&empty).simplify(10);
  EXPECT_EQ(empty.vertices.count, 0);
  for (const int target : {-5, 0, 1}) {
    PreviewMesh m = Testing::makeSphere(6, 8);
    m.addVertex({9, 9, 9}); // used by no face: dropped
    EdgeCollapseSimplifier(&m).simplify(target);
    expectValid(m);
    EXPECT_LE(m.faces.count, 2) << target;
  }
  // Faces whose corners are one vertex give a component without edges.
  PreviewMesh points;
  points.addVertex({0, 0, 0});
  points.addVertex({1, 0, 0});
  points.addFace(IndexTriple{{0, 0, 0}});
  points.addFace(IndexTriple{{1, 1, 1}});
  EdgeCollapseSimplifier(&points).simplify(0);
  EXPECT_LE(points.faces.count, 2);
  EdgeMap map;
  EdgeHeap heap(&map);
  heap.restoreOrder(); // nothing to order
  EXPECT_TRUE(heap.empty());
}

TEST(EdgeCollapse, ComponentsShareTheReduction) {
  // A big and a small sphere far apart: collapses go where the cheapest edge
  // is, and the total still lands on the target.
  PreviewMesh m = Testing::makeSphere(30, 40);
  const PreviewMesh small = Testing::makeSphere(4, 6, 0.2f);
  const int32_t offset = m.vertices.count;
  for (const Vector &p : small.vertices)
    m.addVertex(Vector{p.x + 5, p.y, p.z});
  for (const FaceRecord &f : small.faces)
    m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
  EdgeCollapseSimplifier(&m).simplify(300);
  expectValid(m);
  EXPECT_LE(m.faces.count, 300);
  EXPECT_GE(m.faces.count, 298);
  EXPECT_GT(computeBounds(m).v[3], 4.5f) << "the small sphere keeps faces";
}

TEST(EdgeCollapse, MaterialsAndChannelsStayAligned) {
  PreviewMesh m = Testing::makeSphere(30, 40);
  for (int32_t v = 0; v < m.vertices.count; ++v)
    m.channel2Vertices.append(m.vertices[v]);
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const FaceRecord &face = m.faces[f];
    m.channel2Faces.append(IndexTriple{{face.v[0], face.v[1], face.v[2]}});
    m.materialIds.append(m.vertices[face.v[0]].z > 0);
  }
  EdgeCollapseSimplifier(&m).simplify(400);
  expectValid(m);
  ASSERT_EQ(m.materialIds.count, m.faces.count);
  // Channel 2 repeats the positions and vertices keep theirs: every corner's
  // channel entry must be its own position.
  for (int32_t f = 0; f < m.faces.count; ++f)
    for (int k = 0; k < 3; ++k)
      EXPECT_LT(distanceSquared(m.vertices[m.faces[f].v[k]], m.channel2Vertices[m.channel2Faces[f].v[k]]),
                1e-10f);
}

TEST(EdgeCollapse, FacesWithARepeatedCornerCarryNoChannelPair) {
  // Face 0 is (1, 1, 2): when vertex 1 goes, it has two corners on the
  // edge but no corner at the target, so it gives no channel pair (a pair
  // from a corner that does not exist reads outside the channel table).
  const PreviewMesh sphere = Testing::makeSphere(10, 12);
  PreviewMesh m;
  for (const Vector &p : sphere.vertices) {
    m.addVertex(p);
    m.channel1Vertices.append(Vector{p.x, p.y, 0});
    m.channel2Vertices.append(Vector{p.z, 0, 0});
  }
  const IndexTriple repeated{{1, 1, 2}};
  m.addFace(repeated, &repeated, &repeated);
  for (const FaceRecord &f : sphere.faces) {
    const IndexTriple t{{f.v[0], f.v[1], f.v[2]}};
    m.addFace(t, &t, &t);
  }
  ASSERT_TRUE(m.isValid());
  EdgeCollapseSimplifier(&m).simplify(20);
  expectValid(m);
  EXPECT_LE(m.faces.count, 20);
}

// Every root is a component, a vertex no face uses included: such
// components sit in the queue with the key of an empty heap, and the
// queue's shape decides which of several components whose cheapest edges
// cost the same collapses next. Four equal grids beside five unused
// vertices, reduced to 20 faces.
TEST(EdgeCollapse, UnusedVerticesTakePartInTheComponentQueue) {
  PreviewMesh m;
  for (int u = 0; u < 5; ++u)
    m.addVertex({0.5f, 0.5f, 0.5f});
  const PreviewMesh part = Testing::makeGrid(3);
  for (int c = 0; c < 4; ++c) {
    const int32_t offset = m.vertices.count;
    for (const Vector &p : part.vertices)
      m.addVertex(Vector{p.x + 2.0f * float(c), p.y, p.z});
    for (const FaceRecord &f : part.faces)
      m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
  }
  EdgeCollapseSimplifier s(&m);
  s.simplify(20);
  expectValid(m);
  EXPECT_EQ(m.vertices.count, 28);
  std::vector<int> perGrid(4, 0);
  for (const FaceRecord &f : m.faces)
    ++perGrid[static_cast<size_t>(m.vertices[f.v[0]].x / 2.0f)];
  EXPECT_EQ(perGrid, (std::vector<int>{6, 7, 4, 3})); // without them: 7 7 3 3
  EXPECT_EQ(Testing::digestOf(m), 0xa4ffef962c2a2072ull);
}

} // namespace
} // namespace ZnUtils
