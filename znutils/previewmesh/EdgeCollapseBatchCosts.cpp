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
// with what the distance needs in the form it needs; then the requests are
// summed over them several at a time, one lane each, every lane making
// exactly the additions collapseCost would make.
void EdgeCollapseSimplifier::batchCosts(CostRequest *requests, size_t count) {
  const PreviewMesh &m = *mesh;
  const int32_t r = requests[0].removed;
  const EdgeCollapseFaceList &list = vertexFaces[r];
  std::vector<CostFace> &faces = costFaceScratch_;
  faces.resize(static_cast<size_t>(list.count));
  for (int32_t i = 0; i < list.count; ++i) {
    const FaceRecord &face = m.faces[list[i]];
    const Vector &p0 = m.vertices[face.v[0]];
    faces[static_cast<size_t>(i)] =
        CostFace{{face.v[0], face.v[1], face.v[2]},
                 (face.v[0] == r) + (face.v[1] == r) + (face.v[2] == r),
                 {p0.x, p0.y, p0.z, 0.0f},
                 {double(face.normal.x), double(face.normal.y), double(face.normal.z), 0.0}};
  }
  static const CostSumFunction sum = bestCostSumFunction();
  CostTargets targets;
  double costs[CostTargets::kMax];
  for (size_t begin = 0; begin < count; begin += CostTargets::kMax) {
    const size_t n = count - begin < size_t(CostTargets::kMax) ? count - begin : size_t(CostTargets::kMax);
    targets.count = static_cast<int32_t>(n);
    for (size_t q = 0; q < n; ++q) {
      const int32_t t = requests[begin + q].target;
      const Vector &pt = m.vertices[t];
      targets.id[q] = t;
      targets.x[q] = pt.x;
      targets.y[q] = pt.y;
      targets.z[q] = pt.z;
    }
    targets.pad();
    sum(faces.data(), list.count, targets, costs);
    for (size_t q = 0; q < n; ++q) {
      CostRequest &request = requests[begin + q];
      const int32_t t = request.target;
      request.cost = costs[q];
      const EdgeKey key = edgeKey(r, t);
      EdgeCosts &cache = *request.cache;
      if (cache.key != key) {
        cache = EdgeCosts{};
        cache.key = key;
      }
      cache.cost[request.direction] = costs[q];
      cache.validBefore[request.direction] = clock_ + 1;
    }
  }
}

// The costs the recomputation below will ask for and not find in the
// caches, grouped by the vertex they remove, so that each such vertex's
// faces are walked once for all its edges instead of once per edge.
void EdgeCollapseSimplifier::batchEdgeCosts(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t) {
  // The stamps of the far ends are the only lines not read yet.
  for (const CollapseEdge &e : lookupScratch_)
    if (e.slot >= 0) {
      __builtin_prefetch(&stamps[keyLow(e.key)]);
      __builtin_prefetch(&stamps[keyHigh(e.key)]);
    }
  std::vector<CostRequest> &requests = requestScratch_;
  requests.clear();
  // The groups are the few vertices of the collapse's neighbourhood; the
  // requests of one mostly come in a run, so the last group is tried first.
  constexpr int32_t kGroups = 32;
  int32_t groupVertex[kGroups], groupSize[kGroups];
  int32_t groups = 0, last = 0;
  bool manyGroups = false;
  for (const CollapseEdge &e : lookupScratch_) {
    if (e.slot < 0 || e.merges)
      continue; // absent, or merges into the edge the heap holds: no cost needed
    const int32_t a = keyLow(e.key), b = keyHigh(e.key);
    const int32_t a2 = isEnd(a, lo, hi) ? t : a, b2 = isEnd(b, lo, hi) ? t : b;
    if (a2 == b2 || vertexFaces[a].count == 0 || vertexFaces[b].count == 0)
      continue;
    const int32_t low = a2 < b2 ? a2 : b2, high = a2 < b2 ? b2 : a2;
    const bool lowBorder = border[low] != 0, highBorder = border[high] != 0;
    if (lowBorder && highBorder)
      continue; // the border term: left to collapseCost
    EdgeCosts &cache = heap.slots[e.slot].costs;
    // computeEdge removes the end off the border only, else either end.
    for (int d = 0; d < 2; ++d) {
      const int32_t removed = d == 0 ? low : high, kept = d == 0 ? high : low;
      if ((d == 0 ? lowBorder && !highBorder : highBorder && !lowBorder) || costValid(cache, low, high, d))
        continue;
      if (groups == 0 || groupVertex[last] != removed) {
        last = 0;
        while (last < groups && groupVertex[last] != removed)
          ++last;
        if (last == groups) {
          if (groups == kGroups) {
            manyGroups = true;
            last = 0;
          } else {
            groupVertex[groups] = removed;
            groupSize[groups++] = 0;
          }
        }
      }
      ++groupSize[last];
      requests.push_back(CostRequest{removed, kept, &cache, d, last, 0.0});
    }
  }
  if (requests.empty())
    return;
  if (manyGroups) {
    std::sort(requests.begin(), requests.end(),
              [](const CostRequest &x, const CostRequest &y) { return x.removed < y.removed; });
    for (size_t begin = 0; begin < requests.size();) {
      size_t end = begin + 1;
      while (end < requests.size() && requests[end].removed == requests[begin].removed)
        ++end;
      batchCosts(&requests[begin], end - begin);
      begin = end;
    }
    return;
  }
  if (groups == 1) {
    batchCosts(requests.data(), requests.size());
    return;
  }
  // Each group in one run: a counting sort over the group numbers.
  int32_t start[kGroups];
  for (int32_t g = 0, at = 0; g < groups; ++g) {
    start[g] = at;
    at += groupSize[g];
  }
  std::vector<CostRequest> &grouped = groupedScratch_;
  grouped.resize(requests.size());
  for (const CostRequest &request : requests)
    grouped[static_cast<size_t>(start[request.group]++)] = request;
  for (int32_t g = 0, at = 0; g < groups; at += groupSize[g++])
    batchCosts(&grouped[static_cast<size_t>(at)], static_cast<size_t>(groupSize[g]));
}

} // namespace ZnUtils
