#pragma once
// Meshes and the digest of the simplifiers' golden tests: a result is
// pinned bit for bit by the FNV-1a digest of its output tables.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils::Testing {

/// FNV-1a over the bytes of every output table, each preceded by its count.
class Digest {
public:
  template <class T> void table(const LargePageTable<T> &t) {
    bytes(&t.count, sizeof t.count);
    for (const T &e : t)
      bytes(&e, sizeof e);
  }
  void faces(const LargePageTable<FaceRecord> &t) { // normals are scratch, not output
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

inline uint64_t digestOf(const PreviewMesh &m) {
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
inline PreviewMesh bumpyGrid(int n) {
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
inline PreviewMesh irregular() {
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
inline PreviewMesh withChannels(int rings = 24, int segments = 30) {
  PreviewMesh m = Testing::makeSphere(rings, segments);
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
inline PreviewMesh components() {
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

/// A disc of `faces` triangles that all share the centre: the rim a path
/// over 0.95 of a turn (open) or a cycle (closed), flat or with heights
/// from a fixed pseudo-random sequence. The centre is the first vertex, or
/// the last one, so that it is the high end of its edges.
inline PreviewMesh fan(int faces, bool closed, bool relief, bool centreLast = false) {
  PreviewMesh m;
  const double pi = 3.14159265358979323846;
  const int rim = closed ? faces : faces + 1;
  const int first = centreLast ? 0 : 1, centre = centreLast ? rim : 0;
  if (!centreLast)
    m.addVertex({0, 0, 0});
  uint32_t state = 3;
  for (int i = 0; i < rim; ++i) {
    const double a = closed ? 2 * pi * i / rim : 1.9 * pi * i / (rim - 1);
    state = state * 1664525u + 1013904223u;
    const float z = relief ? 0.01f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) : 0.0f;
    m.addVertex(Vector{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), z});
  }
  if (centreLast)
    m.addVertex({0, 0, 0});
  for (int i = 0; i < faces; ++i)
    m.addFace(IndexTriple{{centre, first + i, first + (i + 1) % rim}});
  return m;
}

/// Two cones on one rim of `segments` vertices with relief: a closed
/// surface with two vertices of high degree, the first vertex and the last.
inline PreviewMesh bicone(int segments) {
  PreviewMesh m;
  const double pi = 3.14159265358979323846;
  m.addVertex({0, 0, -1});
  uint32_t state = 5;
  for (int i = 0; i < segments; ++i) {
    const double a = 2 * pi * i / segments;
    state = state * 1664525u + 1013904223u;
    const float z = 0.02f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    m.addVertex(Vector{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), z});
  }
  const int top = m.addVertex({0, 0, 1});
  for (int i = 0; i < segments; ++i) {
    const int a = 1 + i, b = 1 + (i + 1) % segments;
    m.addFace(IndexTriple{{0, b, a}});
    m.addFace(IndexTriple{{top, a, b}});
  }
  return m;
}

/// A closed fan with relief whose centre also carries faces with a
/// repeated corner, a duplicate face and a fin, and one rim vertex that is
/// not a number.
inline PreviewMesh irregularFan(int faces) {
  PreviewMesh m = fan(faces, true, true);
  for (int i = 1; i < faces; i += faces / 7)
    m.addFace(IndexTriple{{0, 0, i}});
  m.addFace(IndexTriple{{0, 5, 6}});
  m.addFace(IndexTriple{{0, 9, m.addVertex({0.5f, 0.5f, 0.5f})}});
  m.vertices[faces / 2].z = std::numeric_limits<float>::quiet_NaN();
  return m;
}

/// A disc of `rings` rings of `segments` vertices around a centre of
/// degree `segments`, with relief or flat; the centre first or last.
inline PreviewMesh polarDisc(int rings, int segments, bool relief, bool centreLast) {
  PreviewMesh m;
  const double pi = 3.14159265358979323846;
  const int first = centreLast ? 0 : 1, centre = centreLast ? rings * segments : 0;
  if (!centreLast)
    m.addVertex({0, 0, 0});
  uint32_t state = 17;
  for (int r = 1; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double a = 2 * pi * (s + 0.5 * r) / segments;
      state = state * 1664525u + 1013904223u;
      const float z = relief ? 0.02f * static_cast<float>(state >> 8) / 16777216.0f : 0.0f;
      m.addVertex(Vector{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), z});
    }
  if (centreLast)
    m.addVertex({0, 0, 0});
  auto id = [&](int r, int s) { return first + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s)
    m.addFace(IndexTriple{{centre, id(1, s), id(1, s + 1)}});
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      m.addFace(IndexTriple{{id(r, s), id(r + 1, s), id(r, s + 1)}});
      m.addFace(IndexTriple{{id(r, s + 1), id(r + 1, s), id(r + 1, s + 1)}});
    }
  return m;
}

/// A fan (centre first) whose every third rim vertex, from the first, is
/// moved off the numbers: its height not a number, or, with `mixed`, in
/// turn not a number, +infinity, -infinity, 1e38 and -1e38.
inline PreviewMesh withOddRim(PreviewMesh fanMesh, bool mixed) {
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e38f, -1e38f};
  for (int32_t i = 1, k = 0; i < fanMesh.vertices.count; i += 3, ++k)
    fanMesh.vertices[i].z = mixed ? odd[k % 5] : odd[0];
  return fanMesh;
}

/// `count` open fans with relief of `faces` faces each, side by side.
inline PreviewMesh manyFans(int count, int faces) {
  PreviewMesh m;
  for (int k = 0; k < count; ++k) {
    const PreviewMesh one = fan(faces, false, true);
    const int32_t offset = m.vertices.count;
    for (const Vector &p : one.vertices)
      m.addVertex(Vector{p.x + 3.0f * static_cast<float>(k), p.y, p.z});
    for (const FaceRecord &f : one.faces)
      m.addFace(IndexTriple{{f.v[0], f.v[1], f.v[2]}}, nullptr, nullptr, offset);
  }
  return m;
}

/// A strip of quads along x with relief, and `hubs` vertices below it,
/// each the centre of a fan of `perHub` faces onto the strip's lower edge.
inline PreviewMesh hubsOnStrip(int hubs, int perHub) {
  PreviewMesh m;
  const int n = hubs * perHub + 1;
  uint32_t state = 9;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    m.addVertex(Vector{static_cast<float>(i) / n, 0.0f, 1e-3f * (static_cast<float>(state >> 8) / 16777216.0f)});
  }
  for (int i = 0; i < n; ++i)
    m.addVertex(Vector{static_cast<float>(i) / n, 1.0f / n, 0.0f});
  for (int i = 0; i + 1 < n; ++i) {
    m.addFace(IndexTriple{{i, i + 1, n + i + 1}});
    m.addFace(IndexTriple{{i, n + i + 1, n + i}});
  }
  for (int h = 0; h < hubs; ++h) {
    const int32_t hub = m.addVertex(
        Vector{(static_cast<float>(h * perHub) + 0.5f * static_cast<float>(perHub)) / n, -0.5f / hubs, 0.0f});
    for (int k = 0; k < perHub; ++k)
      m.addFace(IndexTriple{{hub, h * perHub + k + 1, h * perHub + k}});
  }
  return m;
}

inline PreviewMesh tetrahedron() {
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

inline PreviewMesh withNaN() {
  PreviewMesh m = Testing::makeSphere(20, 30);
  m.vertices[100].x = std::numeric_limits<float>::quiet_NaN();
  return m;
}

inline PreviewMesh fixture() {
  PreviewMesh m;
  const std::string path = Testing::fixturePath("suzanne_cube_binary.ply");
  EXPECT_TRUE(Testing::loadPly(path, m)) << path;
  return m;
}

inline PreviewMesh fixtureObj() {
  PreviewMesh m;
  const std::string path = Testing::fixturePath("suzanne_cube.obj");
  EXPECT_TRUE(Testing::loadObj(path, m)) << path;
  return m;
}

} // namespace ZnUtils::Testing
