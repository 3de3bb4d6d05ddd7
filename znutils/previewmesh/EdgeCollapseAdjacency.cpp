// Adjacency of the edge-collapse simplifier: each vertex's faces, the
// components, the face normals and the border flags.

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {

void EdgeCollapseSimplifier::buildAdjacency() {
  PreviewMesh &m = *mesh;
  const int32_t n = m.vertices.count;
  vertexComponents.setCountOrThrow(n);
  resetParents(vertexComponents, n);
  // Exact-size lists: count first, so the lists are allocated once.
  {
    Table<int32_t> degree(-1);
    degree.setCountOrThrow(n);
    for (int32_t &d : degree)
      d = 0;
    for (const FaceRecord &face : m.faces)
      for (int32_t v : face.v)
        ++degree[v];
    vertexFaces.reset(new EdgeCollapseFaceList[static_cast<size_t>(n)]);
    for (int32_t v = 0; v < n; ++v)
      vertexFaces[v].reserve(degree[v]);
  }
  for (int32_t f = 0; f < m.faces.count; ++f) {
    const FaceRecord &face = m.faces[f];
    for (int32_t v : face.v)
      vertexFaces[v].append(f); // within the reserved size
    unite(vertexComponents, face.v[0], face.v[1]);
    unite(vertexComponents, face.v[1], face.v[2]);
  }
  border.setCountOrThrow(n);
  for (uint8_t &b : border)
    b = 0;
  // Another face shares edge (a, b) when exactly two of the six
  // comparisons of its corners with the two ends match.
  auto shared = [&](int32_t f, int32_t a, int32_t b, int32_t listVertex) {
    for (int32_t g : vertexFaces[listVertex]) {
      if (g == f)
        continue;
      const FaceRecord &other = m.faces[g];
      int matches = 0;
      for (int32_t v : other.v)
        matches += (v == a) + (v == b);
      if (matches == 2)
        return true;
    }
    return false;
  };
  for (int32_t f = 0; f < m.faces.count; ++f) {
    FaceRecord &face = m.faces[f];
    const int32_t a = face.v[0], b = face.v[1], c = face.v[2];
    face.normal = faceNormalSingle(m.vertices[a], m.vertices[b], m.vertices[c]);
    const int32_t ends[3][3] = {{a, b, a}, {b, c, b}, {a, c, a}};
    for (const auto &e : ends)
      if (!shared(f, e[0], e[1], e[2]))
        border[e[0]] = border[e[1]] = 1;
  }
}

} // namespace ZnUtils
