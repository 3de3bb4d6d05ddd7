// Adjacency, collapse costs and edge entry of the edge-collapse simplifier.

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

#include <cmath>
#include <limits>
#include <new>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {

namespace {

// Same arithmetic as planeDistance (UnitBox.h), inlined for the cost loop.
inline double planeDistanceTo(const Vector *vertices, const FaceRecord &face, const Vector &p) {
  const Vector &p0 = vertices[face.v[0]];
  const float dx = p.x - p0.x, dy = p.y - p0.y, dz = p.z - p0.z;
  const Vector &n = face.normal;
  return std::fabs(double(n.x) * dx + double(n.y) * dy + double(n.z) * dz);
}

int cornersAmong(const FaceRecord &f, int32_t a, int32_t b) {
  int n = 0;
  for (int32_t v : f.v)
    n += v == a || v == b;
  return n;
}

} // namespace

EdgeCollapseSimplifier::~EdgeCollapseSimplifier() { releasePool(); }

EdgeCollapseSimplifier *createEdgeCollapseSimplifier(PreviewMesh *mesh) {
  return new (std::nothrow) EdgeCollapseSimplifier(mesh);
}

bool EdgeCollapseSimplifier::hasBothEnds(const FaceRecord &f, int32_t a, int32_t b) const {
  return cornersAmong(f, a, -1) > 0 && cornersAmong(f, b, -1) > 0;
}

void EdgeCollapseSimplifier::resetMerged() {
  mergedInto.setCountOrThrow(mesh->vertices.count);
  for (int32_t &v : mergedInto)
    v = -1;
  stamps.setCountOrThrow(mesh->vertices.count);
  for (uint32_t &s : stamps)
    s = 0;
  clock_ = 0;
}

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

double EdgeCollapseSimplifier::planeCost(int32_t r, int32_t t) const {
  const PreviewMesh &m = *mesh;
  const Vector &pt = m.vertices[t];
  double cost = 0.0;
  for (const int32_t f : vertexFaces[r]) {
    const FaceRecord &face = m.faces[f];
    if ((face.v[0] == r || face.v[0] == t) + (face.v[1] == r || face.v[1] == t) + (face.v[2] == r || face.v[2] == t) == 1)
      cost += planeDistanceTo(m.vertices.data, face, pt);
  }
  return cost;
}

bool EdgeCollapseSimplifier::isMaterialBoundary(int32_t v) const {
  const PreviewMesh &m = *mesh;
  if (!m.hasMaterialIds())
    return false;
  bool haveFirst = false;
  uint32_t first = 0;
  for (int32_t f : vertexFaces[v]) {
    if (f >= m.materialIds.count)
      continue;
    if (!haveFirst) {
      haveFirst = true;
      first = m.materialIds[f];
    } else if (m.materialIds[f] != first) {
      return true;
    }
  }
  return false;
}

double EdgeCollapseSimplifier::collapseCost(const EdgeRecord &record) const {
  const PreviewMesh &m = *mesh;
  const int32_t lo = record.lowVertex, hi = record.highVertex, t = record.target;
  const int32_t r = t == lo ? hi : lo;
  if (!m.hasMaterialIds() && !m.hasChannel2() && !(border[lo] && border[hi]))
    return planeCost(r, t);
  const bool materialMove = isMaterialBoundary(r) && !isMaterialBoundary(t);
  const bool ch2 = m.hasChannel2();
  int32_t s0 = -2, s1 = -2;
  if (ch2) {
    for (int32_t f : vertexFaces[r]) {
      const FaceRecord &face = m.faces[f];
      if (!hasBothEnds(face, lo, hi))
        continue;
      for (int k = 0; k < 3; ++k) {
        if (face.v[k] != r)
          continue;
        const int32_t c = m.channel2Faces[f].v[k];
        if (s0 == -2)
          s0 = c;
        else if (s1 == -2 && c != s0)
          s1 = c;
      }
    }
  }
  const Vector &pt = m.vertices[t];
  double cost = 0.0;
  for (int32_t f : vertexFaces[r]) {
    const FaceRecord &face = m.faces[f];
    const int n = cornersAmong(face, lo, hi);
    if (n == 2 && materialMove) {
      cost += lengthSquared(face.normal);
    } else if (n == 1) {
      cost += planeDistanceTo(m.vertices.data, face, pt);
      if (!ch2)
        continue;
      for (int k = 0; k < 3; ++k) {
        if (face.v[k] != r)
          continue;
        const int32_t c = m.channel2Faces[f].v[k];
        if (c == s0 || c == s1)
          continue;
        for (int32_t s : {s0, s1})
          if (s >= 0)
            cost += 0.1 * distanceSquared(m.channel2Vertices[s], m.channel2Vertices[c]);
      }
    }
  }
  if (border[lo] && border[hi]) {
    double w = 0.0;
    for (int32_t f : vertexFaces[lo])
      if (hasBothEnds(m.faces[f], lo, hi))
        w = 0.5 * std::sqrt(lengthSquared(m.faces[f].normal));
    cost += std::sqrt(distanceSquared(m.vertices[lo], m.vertices[hi])) * w;
  }
  return cost;
}

// The cost of removing r into t reads r's face list and those faces
// (corners, normals, channel 2 indices), t's position (fixed during a run),
// the material ids of r's and t's faces and, when both ends lie on the
// border, the order of the low end's face list. A collapse stamps every
// vertex whose faces or face list it changes, and border flags only ever
// get set; so the cost is still valid while r is not stamped after it was
// computed, t neither when material ids are present, and the ends are not
// both on the border.
bool EdgeCollapseSimplifier::costValid(const EdgeCosts &cache, int32_t lo, int32_t hi, int d) const {
  const int32_t r = d == 0 ? lo : hi, t = d == 0 ? hi : lo;
  return cache.key == edgeKey(lo, hi) && stamps[r] < cache.validBefore[d] && !(border[lo] && border[hi]) &&
         (!mesh->hasMaterialIds() || stamps[t] < cache.validBefore[d]);
}

double EdgeCollapseSimplifier::cachedCost(const EdgeRecord &record, EdgeCosts *cache) const {
  if (!cache)
    return collapseCost(record);
  const int32_t lo = record.lowVertex, hi = record.highVertex, t = record.target;
  const int32_t r = t == lo ? hi : lo;
  const int d = r == lo ? 0 : 1;
  const EdgeKey key = edgeKey(lo, hi);
  if (cache->key != key) {
    *cache = EdgeCosts{};
    cache->key = key;
  }
  // Computed or found valid during this collapse (batchEdgeCosts): nothing
  // it reads has changed since.
  if (cache->validBefore[d] == clock_ + 1 || costValid(*cache, lo, hi, d))
    return cache->cost[d];
  const double cost = collapseCost(record);
  cache->cost[d] = cost;
  cache->validBefore[d] = clock_ + 1;
  return cost;
}

EdgeRecord EdgeCollapseSimplifier::computeEdge(int32_t a, int32_t b, EdgeCosts *cache) const {
  EdgeRecord r;
  r.lowVertex = a < b ? a : b;
  r.highVertex = a < b ? b : a;
  r.cost = -1.0;
  const bool lowBorder = border[r.lowVertex] != 0, highBorder = border[r.highVertex] != 0;
  if (lowBorder != highBorder) {
    r.target = lowBorder ? r.lowVertex : r.highVertex;
    r.cost = cachedCost(r, cache);
  } else {
    r.target = r.lowVertex;
    const double cLow = cachedCost(r, cache);
    r.target = r.highVertex;
    const double cHigh = cachedCost(r, cache);
    if (cLow < cHigh) {
      r.target = r.lowVertex;
      r.cost = cLow;
    } else {
      r.cost = cHigh;
    }
  }
  if (std::isnan(r.cost))
    r.cost = std::numeric_limits<double>::infinity();
  return r;
}

void EdgeCollapseSimplifier::addFaceKeys(EdgeHeap &heap, int32_t face) {
  const FaceRecord &f = mesh->faces[face];
  const int32_t pairs[3][2] = {{f.v[0], f.v[1]}, {f.v[1], f.v[2]}, {f.v[0], f.v[2]}};
  for (const auto &p : pairs) {
    if (p[0] == p[1] || heap.contains(edgeKey(p[0], p[1])))
      continue;
    EdgeRecord record;
    record.lowVertex = p[0] < p[1] ? p[0] : p[1];
    record.highVertex = p[0] < p[1] ? p[1] : p[0];
    heap.pushUnordered(record);
  }
}

} // namespace ZnUtils
