// Costs computed in batches: every cost a collapse asks for that no cache
// holds, grouped by the vertex it removes, each group in one walk over that
// vertex's faces.

#include <algorithm>
#include <cmath>
#include <vector>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"

namespace ZnUtils {

namespace {

bool isEnd(int32_t v, int32_t lo, int32_t hi) { return v == lo || v == hi; }

} // namespace

// collapseCost reduced to what remains without material ids, channel 2
// and border term: the plane distances of r's faces with one corner on the
// edge, summed in list order. r's faces are read once into the scratch,
// with what the distance needs in the form it needs; then each request
// sums over them on its own, so every cost gets exactly the additions
// collapseCost would make.
void EdgeCollapseSimplifier::batchCosts(CostRequest *requests, size_t count) {
  const PreviewMesh &m = *mesh;
  const int32_t r = requests[0].removed;
  std::vector<CostFace> &faces = costFaceScratch_;
  faces.clear();
  for (const int32_t f : vertexFaces[r]) {
    const FaceRecord &face = m.faces[f];
    const Vector &p0 = m.vertices[face.v[0]];
    faces.push_back(CostFace{{face.v[0], face.v[1], face.v[2]},
                             (face.v[0] == r) + (face.v[1] == r) + (face.v[2] == r),
                             {p0.x, p0.y, p0.z},
                             {double(face.normal.x), double(face.normal.y), double(face.normal.z)}});
  }
  for (size_t q = 0; q < count; ++q) {
    CostRequest &request = requests[q];
    const int32_t t = request.target;
    const Vector &pt = m.vertices[t];
    double cost = 0.0;
    for (const CostFace &face : faces) {
      if (face.onRemoved + (face.corner[0] == t) + (face.corner[1] == t) + (face.corner[2] == t) != 1)
        continue;
      // Same arithmetic as planeDistance (UnitBox.h).
      const float dx = pt.x - face.p0[0], dy = pt.y - face.p0[1], dz = pt.z - face.p0[2];
      cost += std::fabs(face.normal[0] * dx + face.normal[1] * dy + face.normal[2] * dz);
    }
    request.cost = cost;
    const int32_t lo = r < t ? r : t, hi = r < t ? t : r;
    EdgeCosts &cache = *request.cache;
    if (cache.key != edgeKey(lo, hi)) {
      cache = EdgeCosts{};
      cache.key = edgeKey(lo, hi);
    }
    cache.cost[request.direction] = cost;
    cache.validBefore[request.direction] = clock_ + 1;
  }
}

// The costs the recomputation below will ask for and not find in the
// caches, grouped by the vertex they remove, so that each such vertex's
// faces are walked once for all its edges instead of once per edge.
void EdgeCollapseSimplifier::batchEdgeCosts(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t) {
  std::vector<CostRequest> &requests = requestScratch_;
  requests.clear();
  for (const CollapseEdge &e : lookupScratch_) {
    if (e.slot < 0)
      continue;
    const int32_t a = keyLow(e.key), b = keyHigh(e.key);
    const int32_t a2 = isEnd(a, lo, hi) ? t : a, b2 = isEnd(b, lo, hi) ? t : b;
    if (a2 == b2 || vertexFaces[a].count == 0 || vertexFaces[b].count == 0)
      continue;
    if (e.merges)
      continue; // merges into the edge the heap holds: no cost needed
    const int32_t low = a2 < b2 ? a2 : b2, high = a2 < b2 ? b2 : a2;
    const bool lowBorder = border[low] != 0, highBorder = border[high] != 0;
    if (lowBorder && highBorder)
      continue; // the border term: left to collapseCost
    EdgeCosts &cache = heap.slots[e.slot].costs;
    // computeEdge removes the end off the border only, else either end.
    for (int d = 0; d < 2; ++d) {
      const int32_t removed = d == 0 ? low : high, kept = d == 0 ? high : low;
      if (border[removed] && !border[kept])
        continue;
      if (!costValid(cache, low, high, d))
        requests.push_back(CostRequest{removed, kept, &cache, d, 0.0});
    }
  }
  std::sort(requests.begin(), requests.end(),
            [](const CostRequest &x, const CostRequest &y) { return x.removed < y.removed; });
  for (size_t begin = 0; begin < requests.size();) {
    size_t end = begin + 1;
    while (end < requests.size() && requests[end].removed == requests[begin].removed)
      ++end;
    batchCosts(&requests[begin], end - begin);
    begin = end;
  }
}

} // namespace ZnUtils
