// The batched costs of the edge collapse against the costs computed one by
// one: one material id on every face changes no cost but turns batching
// off, so both runs must collapse the same edges to the same mesh.

#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/tests/TestMeshes.h"

namespace ZnUtils {
namespace {

/// A closed cylinder with a jittered side and flat caps around one centre
/// vertex each: removing a centre is free, and its collapse recomputes the
/// edges of more neighbours than one collapse groups (the rest are summed
/// one by one).
PreviewMesh cappedCylinder(int segments, int levels, std::mt19937 &rng) {
  PreviewMesh m;
  const double pi = 3.14159265358979323846;
  std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
  for (int l = 0; l < levels; ++l)
    for (int s = 0; s < segments; ++s) {
      const double a = 2 * pi * s / segments;
      const float bump = l == 0 || l == levels - 1 ? 0.0f : jitter(rng);
      m.addVertex(Vector{float(std::cos(a)) * (1 + bump), float(std::sin(a)) * (1 + bump), float(l) / (levels - 1)});
    }
  const int bottom = m.addVertex(Vector{0, 0, 0}), top = m.addVertex(Vector{0, 0, 1});
  auto id = [segments](int l, int s) { return l * segments + s % segments; };
  for (int l = 0; l + 1 < levels; ++l)
    for (int s = 0; s < segments; ++s) {
      m.addFace(IndexTriple{{id(l, s), id(l, s + 1), id(l + 1, s + 1)}});
      m.addFace(IndexTriple{{id(l, s), id(l + 1, s + 1), id(l + 1, s)}});
    }
  for (int s = 0; s < segments; ++s) {
    m.addFace(IndexTriple{{bottom, id(0, s + 1), id(0, s)}});
    m.addFace(IndexTriple{{top, id(levels - 1, s), id(levels - 1, s + 1)}});
  }
  return m;
}

/// A grid with jittered heights, diagonals flipped at random, a few holes
/// (border vertices inside) and one vertex that is not a number.
PreviewMesh roughGrid(int n, std::mt19937 &rng) {
  PreviewMesh m;
  std::uniform_real_distribution<float> height(0.0f, 0.05f);
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      m.addVertex(Vector{float(x) / n, float(y) / n, height(rng)});
  m.vertices[n + 2].z = std::numeric_limits<float>::quiet_NaN();
  auto id = [n](int x, int y) { return y * (n + 1) + x; };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      if (rng() % 23 == 0)
        continue; // a hole
      if (rng() % 2) {
        m.addFace(IndexTriple{{id(x, y), id(x + 1, y), id(x + 1, y + 1)}});
        m.addFace(IndexTriple{{id(x, y), id(x + 1, y + 1), id(x, y + 1)}});
      } else {
        m.addFace(IndexTriple{{id(x, y), id(x + 1, y), id(x, y + 1)}});
        m.addFace(IndexTriple{{id(x + 1, y), id(x + 1, y + 1), id(x, y + 1)}});
      }
    }
  return m;
}

void expectSameMesh(const PreviewMesh &a, const PreviewMesh &b) {
  ASSERT_EQ(a.faces.count, b.faces.count);
  ASSERT_EQ(a.vertices.count, b.vertices.count);
  for (int32_t f = 0; f < a.faces.count; ++f)
    ASSERT_EQ(std::memcmp(a.faces[f].v, b.faces[f].v, sizeof a.faces[f].v), 0) << "face " << f;
  for (int32_t v = 0; v < a.vertices.count; ++v)
    ASSERT_EQ(std::memcmp(&a.vertices[v], &b.vertices[v], sizeof(Vector)), 0) << "vertex " << v;
}

TEST(EdgeCollapseBatchCosts, BatchedAndSingleCostsCollapseAlike) {
  std::mt19937 rng(5);
  const PreviewMesh meshes[] = {cappedCylinder(48, 12, rng), cappedCylinder(7, 3, rng), roughGrid(30, rng),
                                Testing::makeSphere(24, 40)};
  for (const PreviewMesh &mesh : meshes)
    for (const int percent : {60, 10, 1, 0}) {
      const int target = mesh.faces.count * percent / 100;
      PreviewMesh batched = mesh, single = mesh;
      for (int32_t f = 0; f < single.faces.count; ++f)
        single.materialIds.appendOrThrow(7);
      EdgeCollapseSimplifier(&batched).simplify(target);
      EdgeCollapseSimplifier(&single).simplify(target);
      SCOPED_TRACE(::testing::Message() << mesh.faces.count << " faces to " << target);
      expectSameMesh(batched, single);
      if (percent > 0) {
        EXPECT_LT(batched.faces.count, mesh.faces.count);
      }
    }
}

} // namespace
} // namespace ZnUtils
