// The edge collapse's setup on the pool: a mesh large enough for the
// parallel paths, with faces in shuffled order, interleaved components,
// loose triangles, repeated corners, duplicate faces, a fin, a vertex with
// many faces and unused vertices, gives the same adjacency, components,
// edges and results at any thread count as on the calling thread, and the
// borders of their definition.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {
namespace {

uint32_t nextRandom(uint64_t &state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<uint32_t>(state >> 33);
}

PreviewMesh tangle() {
  PreviewMesh m;
  uint64_t state = 7;
  std::vector<IndexTriple> faces;
  m.addVertex({5, 5, 5}); // unused
  auto grid = [&](int n, float x0, float y0) {
    const int first = m.vertices.count;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x)
        m.addVertex({x0 + float(x) / n, y0 + float(y) / n, float(nextRandom(state) % 1000) * 1e-5f});
    auto id = [&](int x, int y) { return first + y * (n + 1) + x; };
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        faces.push_back(IndexTriple{{id(x, y), id(x + 1, y), id(x + 1, y + 1)}});
        faces.push_back(IndexTriple{{id(x, y), id(x + 1, y + 1), id(x, y + 1)}});
      }
    return first;
  };
  const int big = grid(130, 0, 0);
  m.addVertex({-5, 5, 5}); // unused
  grid(20, 2, 0);
  for (int i = 0; i < 30; ++i) { // loose triangles
    const int a = m.addVertex({-1, float(i), 0});
    m.addVertex({-1, float(i) + 0.5f, 0});
    m.addVertex({-1.5f, float(i), 0.1f});
    faces.push_back(IndexTriple{{a, a + 1, a + 2}});
  }
  const int centre = m.addVertex({0.5f, 3, 0}), rim = m.vertices.count;
  for (int i = 0; i < 48; ++i)
    m.addVertex({0.5f + float(i % 7) * 0.1f, 3 + float(i / 7) * 0.1f, float(i % 3) * 0.01f});
  for (int i = 0; i < 48; ++i) // a closed fan: the centre has 48 faces
    faces.push_back(IndexTriple{{centre, rim + i, rim + (i + 1) % 48}});
  const int a = big + 500, b = big + 501, c = big + 632;
  faces.push_back(IndexTriple{{a, a, b}});
  faces.push_back(IndexTriple{{c, b, b}});
  faces.push_back(IndexTriple{{c, c, c}});
  faces.push_back(faces[1000]);
  faces.push_back(IndexTriple{{faces[2000].v[0], faces[2000].v[1], m.addVertex({0.3f, 0.3f, 1})}}); // a fin
  m.addVertex({5, -5, 5}); // unused
  for (size_t i = faces.size() - 1; i > 0; --i)
    std::swap(faces[i], faces[nextRandom(state) % (i + 1)]);
  for (const IndexTriple &f : faces)
    m.addFace(f);
  return m;
}

struct Adjacency {
  std::vector<std::vector<int32_t>> lists;
  std::vector<uint8_t> border;
  std::vector<int32_t> roots;
  std::vector<Vector> normals;
};

Adjacency adjacencyAt(uint32_t threads) {
  PreviewMesh m = tangle();
  normalizeToUnitBox(m, computeBounds(m));
  EdgeCollapseSimplifier s(&m);
  s.threadCount = threads;
  s.buildAdjacency();
  Adjacency a;
  for (int32_t v = 0; v < m.vertices.count; ++v) {
    a.lists.emplace_back(s.vertexFaces[v].begin(), s.vertexFaces[v].end());
    a.border.push_back(s.border[v]);
    a.roots.push_back(findRoot(s.vertexComponents, v));
  }
  for (const FaceRecord &f : m.faces)
    a.normals.push_back(f.normal);
  return a;
}

/// The border by its definition, face by face: edge (a, b) of face f, listed
/// by its first end, is on the border when no other face of that list has
/// exactly two of the six comparisons of its corners with the ends matching.
std::vector<uint8_t> referenceBorder(const Adjacency &a) {
  const PreviewMesh m = tangle();
  std::vector<uint8_t> border(a.lists.size(), 0);
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const int32_t x = m.faces[f].v[0], y = m.faces[f].v[1], z = m.faces[f].v[2];
    for (const auto &[p, q] : {std::pair{x, y}, std::pair{y, z}, std::pair{x, z}}) {
      bool shared = false;
      for (const int32_t g : a.lists[static_cast<size_t>(p)]) {
        int matches = 0;
        for (const int32_t v : m.faces[g].v)
          matches += (v == p) + (v == q);
        shared = shared || (g != f && matches == 2);
      }
      if (!shared)
        border[static_cast<size_t>(p)] = border[static_cast<size_t>(q)] = 1;
    }
  }
  return border;
}

TEST(EdgeCollapseSetup, AdjacencyIsTheSameAtEveryThreadCount) {
  const Adjacency one = adjacencyAt(1);
  ASSERT_GE(one.normals.size(), 32768u) << "too small for the parallel paths";
  for (size_t v = 0; v < one.lists.size(); ++v)
    ASSERT_TRUE(std::is_sorted(one.lists[v].begin(), one.lists[v].end()));
  EXPECT_EQ(one.border, referenceBorder(one));
  // The roots of uniting each face's (v0, v1) then (v1, v2), in face order.
  const PreviewMesh m = tangle();
  ParentTable parents(-1);
  resetParents(parents, m.vertices.count);
  for (const FaceRecord &f : m.faces) {
    unite(parents, f.v[0], f.v[1]);
    unite(parents, f.v[1], f.v[2]);
  }
  for (int32_t v = 0; v < m.vertices.count; ++v)
    ASSERT_EQ(one.roots[static_cast<size_t>(v)], findRoot(parents, v)) << v;
  for (const uint32_t threads : {3u, 0u}) {
    const Adjacency many = adjacencyAt(threads);
    EXPECT_EQ(many.lists, one.lists) << threads;
    EXPECT_EQ(many.border, one.border) << threads;
    EXPECT_EQ(many.roots, one.roots) << threads; // the roots order the components
    ASSERT_EQ(many.normals.size(), one.normals.size());
    EXPECT_EQ(std::memcmp(many.normals.data(), one.normals.data(), one.normals.size() * sizeof(Vector)), 0);
  }
}

TEST(EdgeCollapseSetup, EveryEdgeEntersOnce) {
  PreviewMesh m = tangle();
  std::set<EdgeKey> expected;
  for (const FaceRecord &f : m.faces)
    for (const auto &[p, q] : {std::pair{f.v[0], f.v[1]}, std::pair{f.v[1], f.v[2]}, std::pair{f.v[0], f.v[2]}})
      if (p != q)
        expected.insert(edgeKey(p, q));
  for (const uint32_t threads : {1u, 3u}) {
    EdgeCollapseSimplifier s(&m);
    s.threadCount = threads;
    s.buildAdjacency();
    LargePageTable<int32_t> vertexComponent(-1);
    vertexComponent.setCountOrThrow(m.vertices.count);
    for (int32_t &c : vertexComponent)
      c = 0;
    CollapseComponent component(0);
    EdgeHeap *heap = &component.heap;
    s.addEdgeKeys(&heap, vertexComponent);
    std::multiset<EdgeKey> entered;
    component.heap.forEachRecord([&](const EdgeRecord &r) { entered.insert(edgeKey(r)); });
    EXPECT_EQ(entered, std::multiset<EdgeKey>(expected.begin(), expected.end())) << threads;
  }
}

TEST(EdgeCollapseSetup, ResultsAreTheSameAtEveryThreadCount) {
  const int32_t faces = tangle().faces.count;
  for (const int target : {faces / 10, faces}) {
    PreviewMesh one = tangle();
    EdgeCollapseSimplifier serial(&one);
    serial.threadCount = 1;
    serial.simplify(target);
    ASSERT_TRUE(one.isValid());
    for (const uint32_t threads : {3u, 0u}) {
      PreviewMesh many = tangle();
      EdgeCollapseSimplifier parallel(&many);
      parallel.threadCount = threads;
      parallel.simplify(target);
      ASSERT_EQ(many.vertices.count, one.vertices.count) << target << " " << threads;
      ASSERT_EQ(many.faces.count, one.faces.count) << target << " " << threads;
      EXPECT_EQ(std::memcmp(many.vertices.data, one.vertices.data, sizeof(Vector) * size_t(one.vertices.count)), 0);
      for (int32_t f = 0; f < one.faces.count; ++f)
        ASSERT_EQ(std::memcmp(many.faces[f].v, one.faces[f].v, sizeof one.faces[f].v), 0) << f;
    }
  }
}

/// The border of a mesh by its definition (as referenceBorder), from the
/// face lists the simplifier built.
std::vector<uint8_t> definedBorder(const PreviewMesh &m, const EdgeCollapseSimplifier &s) {
  std::vector<uint8_t> border(static_cast<size_t>(m.vertices.count), 0);
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const int32_t x = m.faces[f].v[0], y = m.faces[f].v[1], z = m.faces[f].v[2];
    for (const auto &[p, q] : {std::pair{x, y}, std::pair{y, z}, std::pair{x, z}}) {
      bool shared = false;
      for (const int32_t g : s.vertexFaces[p]) {
        int matches = 0;
        for (const int32_t v : m.faces[g].v)
          matches += (v == p) + (v == q);
        shared = shared || (g != f && matches == 2);
      }
      if (!shared)
        border[static_cast<size_t>(p)] = border[static_cast<size_t>(q)] = 1;
    }
  }
  return border;
}

// Vertices with long face lists and faces with repeated corners take the
// indexed path of the border search; it finds the borders of the definition.
TEST(EdgeCollapseSetup, BordersOfLongListsAndRepeatedCorners) {
  struct Case {
    const char *name;
    std::vector<IndexTriple> faces;
  };
  std::vector<Case> cases;
  auto fan = [](int n, bool closed, int first) {
    std::vector<IndexTriple> faces;
    for (int i = 0; i < n; ++i)
      if (closed || i + 1 < n)
        faces.push_back(IndexTriple{{0, first + i, first + (i + 1) % n}});
    return faces;
  };
  cases.push_back({"closed fan", fan(300, true, 1)});
  cases.push_back({"open fan", fan(300, false, 1)});
  cases.push_back({"f 1 1 2", std::vector<IndexTriple>(200, IndexTriple{{0, 0, 1}})});
  cases.push_back({"f 1 1 1", std::vector<IndexTriple>(200, IndexTriple{{0, 0, 0}})});
  cases.push_back({"f 1 2 2 once", {IndexTriple{{0, 1, 1}}, IndexTriple{{0, 1, 2}}}});
  {
    // A fan whose centre also holds faces with repeated corners in every
    // position, a duplicate face and a fin.
    std::vector<IndexTriple> faces = fan(40, true, 1);
    for (const IndexTriple &f : {IndexTriple{{0, 0, 5}}, IndexTriple{{5, 0, 0}}, IndexTriple{{0, 7, 0}},
                                 IndexTriple{{7, 7, 0}}, IndexTriple{{0, 9, 9}}, IndexTriple{{0, 0, 0}},
                                 IndexTriple{{0, 3, 4}}, IndexTriple{{0, 3, 41}}, IndexTriple{{0, 0, 41}}})
      faces.push_back(f);
    cases.push_back({"mixed", faces});
    std::vector<IndexTriple> small(faces.begin() + 30, faces.end()); // lists short enough to be inline
    cases.push_back({"mixed, short lists", small});
  }
  for (const Case &c : cases) {
    PreviewMesh m;
    for (int i = 0; i < 302; ++i)
      m.addVertex({std::cos(float(i)), std::sin(float(i)), float(i % 5) * 0.01f});
    for (const IndexTriple &f : c.faces)
      m.addFace(f);
    normalizeToUnitBox(m, computeBounds(m));
    EdgeCollapseSimplifier s(&m);
    s.threadCount = 1;
    s.buildAdjacency();
    std::vector<uint8_t> border(s.border.begin(), s.border.end());
    EXPECT_EQ(border, definedBorder(m, s)) << c.name;
  }
  // Faces with repeated corners all go in the compaction (a vertex that
  // still lists them stays).
  for (const IndexTriple &f : {IndexTriple{{0, 0, 1}}, IndexTriple{{0, 0, 0}}}) {
    PreviewMesh m;
    m.addVertex({0, 0, 0});
    m.addVertex({1, 0, 0});
    for (int i = 0; i < 500; ++i)
      m.addFace(f);
    EdgeCollapseSimplifier s(&m);
    s.simplify(10);
    EXPECT_EQ(m.faces.count, 0);
    EXPECT_TRUE(m.isValid());
  }
}

TEST(EdgeCollapseSetup, BoundsOfPartsMergeLikeOneRun) {
  // The first of equal extremes wins (-0 against +0); values that are not
  // numbers or lie beyond the starting 1e20 leave a bound alone.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Vector> points = {{0.0f, -0.0f, nan},   {-0.0f, 0.0f, 2e20f}, {nan, nan, -2e20f},
                                      {3.0f, -0.0f, 1.0f},  {0.0f, 0.0f, -0.0f},  {-0.0f, 3.0f, 0.0f},
                                      {-1e-40f, 1e-40f, 0}, {0.0f, -0.0f, 0.0f}};
  const Bounds whole = computeBounds(points.data(), points.data() + points.size());
  for (size_t split = 0; split <= points.size(); ++split) {
    const Bounds merged = mergeBounds(computeBounds(points.data(), points.data() + split),
                                      computeBounds(points.data() + split, points.data() + points.size()));
    EXPECT_EQ(std::memcmp(merged.v, whole.v, sizeof whole.v), 0) << split;
  }
}

} // namespace
} // namespace ZnUtils
