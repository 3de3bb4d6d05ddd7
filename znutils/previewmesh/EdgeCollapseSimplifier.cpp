// Collapse costs of the edge-collapse simplifier.

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {

namespace {

inline double planeDistanceTo(const Vector *vertices, const FaceRecord &face, const Vector &p) {
  return planeDistance(vertices[face.v[0]], face.normal, p);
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
  stamps.setCountOrThrow(mesh->vertices.count);
  forEachSetupChunk(mesh->vertices.count, [&](int64_t begin, int64_t end) {
    for (int64_t v = begin; v < end; ++v) {
      mergedInto[static_cast<int32_t>(v)] = -1;
      stamps[static_cast<int32_t>(v)] = 0;
    }
  });
  clock_ = 0;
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
  if (border[lo] && border[hi])
    cost = withBorderTerm(cost, lo, hi);
  return cost;
}

double EdgeCollapseSimplifier::borderTerm(int32_t lo, int32_t hi) const {
  const PreviewMesh &m = *mesh;
  const double w = borderWeight(lo, hi);
  return std::sqrt(distanceSquared(m.vertices[lo], m.vertices[hi])) * w;
}

double EdgeCollapseSimplifier::withBorderTerm(double cost, int32_t lo, int32_t hi) const {
  cost += borderTerm(lo, hi);
  return cost;
}

// The weight of the last face of lo's list holding both ends. A collapse
// next to a vertex of high degree asks for it for every edge of that
// vertex, while nothing it reads changes: the weights of all the vertex's
// neighbours are then gathered in one walk over its list, a later face
// overwriting an earlier one as the walk below does.
double EdgeCollapseSimplifier::borderWeight(int32_t lo, int32_t hi) const {
  const PreviewMesh &m = *mesh;
  const EdgeCollapseFaceList &list = vertexFaces[lo];
  constexpr int32_t kGatherFrom = 64;
  if (!weightsActive_ || list.count < kGatherFrom) {
    double w = 0.0;
    for (int32_t f : list)
      if (hasBothEnds(m.faces[f], lo, hi))
        w = 0.5 * std::sqrt(lengthSquared(m.faces[f].normal));
    return w;
  }
  if (weightsVertex_ != lo || weightsClock_ != clock_) {
    const size_t n = static_cast<size_t>(m.vertices.count);
    if (weights_.size() != n) {
      weights_.assign(n, 0.0);
      weightStamps_.assign(n, 0);
      weightsVersion_ = 0;
    }
    if (++weightsVersion_ == 0) {
      std::fill(weightStamps_.begin(), weightStamps_.end(), 0u);
      weightsVersion_ = 1;
    }
    for (int32_t f : list) {
      const FaceRecord &face = m.faces[f];
      if (cornersAmong(face, lo, -1) == 0)
        continue;
      const double w = 0.5 * std::sqrt(lengthSquared(face.normal));
      for (const int32_t q : face.v) {
        weights_[static_cast<size_t>(q)] = w;
        weightStamps_[static_cast<size_t>(q)] = weightsVersion_;
      }
    }
    weightsVertex_ = lo;
    weightsClock_ = clock_;
  }
  return weightStamps_[static_cast<size_t>(hi)] == weightsVersion_ ? weights_[static_cast<size_t>(hi)] : 0.0;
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
  if (!onPool_ && vertexFaces[r].count >= kLongList)
    ++longListSums;
  cache->cost[d] = keptCost(cost, r, t);
  cache->validBefore[d] = clock_ + 1;
  return cost;
}

void EdgeCollapseSimplifier::chooseTarget(EdgeRecord &r, double keepLow, double keepHigh) {
  if (keepLow < keepHigh) {
    r.target = r.lowVertex;
    r.cost = keepLow;
  } else {
    r.target = r.highVertex;
    r.cost = keepHigh;
  }
  if (std::isnan(r.cost))
    r.cost = std::numeric_limits<double>::infinity();
}

EdgeRecord EdgeCollapseSimplifier::computeEdge(int32_t a, int32_t b, EdgeCosts *cache) const {
  EdgeRecord r;
  r.lowVertex = a < b ? a : b;
  r.highVertex = a < b ? b : a;
  r.cost = -1.0;
  const bool lowBorder = border[r.lowVertex] != 0, highBorder = border[r.highVertex] != 0;
  if (hubs_[r.lowVertex] || hubs_[r.highVertex]) {
    // Never collapsed while an end is a hub: no cost is needed.
    r.target = lowBorder && !highBorder ? r.lowVertex : r.highVertex;
    r.cost = std::numeric_limits<double>::infinity();
    return r;
  }
  if (lowBorder != highBorder) {
    r.target = lowBorder ? r.lowVertex : r.highVertex;
    r.cost = cachedCost(r, cache);
    if (std::isnan(r.cost))
      r.cost = std::numeric_limits<double>::infinity();
    return r;
  }
  r.target = r.lowVertex;
  const double keepLow = cachedCost(r, cache);
  r.target = r.highVertex;
  const double keepHigh = cachedCost(r, cache);
  chooseTarget(r, keepLow, keepHigh);
  return r;
}

} // namespace ZnUtils
