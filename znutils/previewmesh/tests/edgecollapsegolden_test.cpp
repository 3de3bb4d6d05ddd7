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
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

/// FNV-1a over the bytes of every output table, each preceded by its count.
class Digest {
public:
  template <class T> void table(const Table<T> &t) {
    bytes(&t.count, sizeof t.count);
    for (const T &e : t)
      bytes(&e, sizeof e);
  }
  void faces(const Table<FaceRecord> &t) { // normals are scratch, not output
    bytes(&t.count, sizeof t.count);
    for (const FaceRecord &f : t)
      bytes(f.v, sizeof f.v);
  }
  uint64_t value() const { return h_; }

private:
  void bytes(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
      h_ = (h_ ^ b[i]) * 0x100000001b3ull;
  }
  uint64_t h_ = 0xcbf29ce484222325ull;
};

uint64_t digestOf(const PreviewMesh &m) {
  Digest d;
  d.table(m.vertices);
  d.faces(m.faces);
  d.table(m.channel1Vertices);
  d.table(m.channel1Faces);
  d.table(m.channel2Vertices);
  d.table(m.channel2Faces);
  d.table(m.materialIds);
  return d.value();
}

/// A grid whose heights come from a fixed pseudo-random sequence, so that
/// costs are all different and borders pay their term.
PreviewMesh bumpyGrid(int n) {
  PreviewMesh m = Testing::makeGrid(n);
  uint32_t state = 7;
  for (Vector &p : m.vertices) {
    state = state * 1664525u + 1013904223u;
    p.z = 0.02f * static_cast<float>(state >> 8) / 16777216.0f + 0.1f * std::sin(6.0f * p.x) * std::cos(4.0f * p.y);
  }
  return m;
}

/// A sphere with a fin (three faces on one edge), a duplicate face, a face
/// with a repeated corner, a loose triangle, a vertex no face uses and a
/// flat grid beside it.
PreviewMesh irregular() {
  PreviewMesh m = Testing::makeSphere(14, 18);
  const int tip = m.addVertex({0.0f, 0.0f, 1.6f});
  const FaceRecord f0 = m.faces[0];
  m.addFace(IndexTriple{{f0.v[0], f0.v[1], tip}});           // fin on edge (v0, v1)
  m.addFace(IndexTriple{{f0.v[0], f0.v[1], f0.v[2]}});       // duplicate
  m.addFace(IndexTriple{{f0.v[1], f0.v[1], f0.v[2]}});       // repeated corner
  m.addVertex({5, 5, 5});                                    // used by nothing
  const int a = m.addVertex({3, 0, 0}), b = m.addVertex({4, 0, 0}), c = m.addVertex({3, 1, 0.2f});
  m.addFace(IndexTriple{{a, b, c}});
  const PreviewMesh flat = Testing::makeGrid(6);
  const int32_t offset = m.vertices.count;
  for (const Vector &p : flat.vertices)
    m.addVertex(Vector{p.x - 3, p.y, p.z});
  for (const FaceRecord &f : flat.faces)
    m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
  return m;
}

/// A sphere with a UV-like channel 1 (a seam along one meridian), a
/// channel 2 with its own seam across the equator, and two materials.
PreviewMesh withChannels() {
  PreviewMesh m = Testing::makeSphere(24, 30);
  for (const Vector &p : m.vertices) {
    m.channel1Vertices.append(Vector{std::atan2(p.y, p.x), p.z, 0});
    m.channel2Vertices.append(Vector{p.x, p.y, p.z > 0 ? 1.0f : 0.0f});
  }
  const int32_t n = m.vertices.count;
  for (const Vector &p : m.vertices) { // second copies for the seams
    m.channel1Vertices.append(Vector{std::atan2(p.y, p.x) + 6.2831853f, p.z, 0});
    m.channel2Vertices.append(Vector{p.x, p.y, 0.5f});
  }
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const FaceRecord &face = m.faces[f];
    IndexTriple c1, c2;
    bool wraps = false, south = true;
    for (int k = 0; k < 3; ++k) {
      const Vector &p = m.vertices[face.v[k]];
      wraps = wraps || (p.y < 0 && p.x < 0);
      south = south && p.z <= 0;
    }
    for (int k = 0; k < 3; ++k) {
      c1.v[k] = face.v[k] + (wraps && m.vertices[face.v[k]].y >= 0 ? n : 0);
      c2.v[k] = face.v[k] + (south ? n : 0);
    }
    m.channel1Faces.append(c1);
    m.channel2Faces.append(c2);
    m.materialIds.append(m.vertices[face.v[0]].x > 0.3f ? 1u : 0u);
  }
  return m;
}

/// Two spheres far apart and a small grid: components share the reduction.
PreviewMesh components() {
  PreviewMesh m = Testing::makeSphere(30, 40);
  const PreviewMesh parts[] = {Testing::makeSphere(5, 7, 0.3f), bumpyGrid(8)};
  float shift = 3;
  for (const PreviewMesh &part : parts) {
    const int32_t offset = m.vertices.count;
    for (const Vector &p : part.vertices)
      m.addVertex(Vector{p.x + shift, p.y, p.z});
    for (const FaceRecord &f : part.faces)
      m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
    shift += 3;
  }
  return m;
}

PreviewMesh tetrahedron() {
  PreviewMesh m;
  m.addVertex({0, 0, 0});
  m.addVertex({1, 0, 0});
  m.addVertex({0, 1, 0});
  m.addVertex({0, 0, 1});
  m.addFace(IndexTriple{{0, 2, 1}});
  m.addFace(IndexTriple{{0, 1, 3}});
  m.addFace(IndexTriple{{1, 2, 3}});
  m.addFace(IndexTriple{{0, 3, 2}});
  return m;
}

PreviewMesh withNaN() {
  PreviewMesh m = Testing::makeSphere(20, 30);
  m.vertices[100].x = std::numeric_limits<float>::quiet_NaN();
  return m;
}

PreviewMesh fixture() {
  PreviewMesh m;
  const std::string path = Testing::fixturePath("suzanne_cube_binary.ply");
  EXPECT_TRUE(Testing::loadPly(path, m)) << path;
  return m;
}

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
      {"channels and materials", withChannels, 300, 300, 152, 0x3ce80f7c1f2ad0d0ull},
      {"components", components, 250, 250, 134, 0xbbe1bd9243c849bfull},
      {"NaN vertex", withNaN, 400, 400, 202, 0xc8a6aa4b760132efull},
      {"tetrahedron to 1", tetrahedron, 1, 0, 0, 0x17d9c15239d081d5ull},
      {"symmetric sphere (ties)", [] { return Testing::makeSphere(101, 200); }, 2000, 2000, 1002, 0x7c98769601505c6aull},
      {"sphere to 0", [] { return Testing::makeSphere(6, 8); }, 0, 0, 0, 0x17d9c15239d081d5ull},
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
  // Large enough that the first costs are computed on a pool.
  for (const uint32_t threads : {1u, 3u, 0u}) {
    SCOPED_TRACE(threads);
    PreviewMesh m = Testing::makeSphere(101, 200);
    EdgeCollapseSimplifier s(&m);
    s.threadCount = threads;
    s.simplify(2000);
    EXPECT_EQ(digestOf(m), 0x7c98769601505c6aull);
  }
}

} // namespace
} // namespace ZnUtils
