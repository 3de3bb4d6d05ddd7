// Costs computed in batches: every cost a collapse asks for that no cache
// holds, grouped by the vertex it removes, each group in one walk over that
// vertex's faces.

#include <vector>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"

namespace ZnUtils {

namespace {

bool isEnd(int32_t v, int32_t lo, int32_t hi) { return v == lo || v == hi; }

} // namespace

// collapseCost reduced to what remains without material ids, channel 2
// and border term: the plane distances of r's faces with one corner on the
// edge, summed in list order. r's faces are read once, with what the
// distance needs in the form it needs; then the requests are summed over
// them several at a time, one lane each, every lane making exactly the
// additions collapseCost would make.
void EdgeCollapseSimplifier::sumCosts(CostRequest *requests, int32_t first, CostFace *faces) const {
  const PreviewMesh &m = *mesh;
  const int32_t r = requests[first].removed;
  const EdgeCollapseFaceList &list = vertexFaces[r];
  for (int32_t i = 0; i < list.count; ++i) {
    const FaceRecord &face = m.faces[list[i]];
    const Vector &p0 = m.vertices[face.v[0]];
    faces[i] = CostFace{{face.v[0], face.v[1], face.v[2]},
                        (face.v[0] == r) + (face.v[1] == r) + (face.v[2] == r),
                        {p0.x, p0.y, p0.z, 0.0f},
                        {double(face.normal.x), double(face.normal.y), double(face.normal.z), 0.0}};
  }
  static const CostSumFunction sum = bestCostSumFunction();
  CostTargets targets;
  int32_t index[CostTargets::kMax];
  double costs[CostTargets::kMax];
  for (int32_t q = first; q >= 0;) {
    int32_t n = 0;
    for (; q >= 0 && n < CostTargets::kMax; q = requests[q].next) {
      const int32_t t = requests[q].target;
      const Vector &pt = m.vertices[t];
      index[n] = q;
      targets.id[n] = t;
      targets.x[n] = pt.x;
      targets.y[n] = pt.y;
      targets.z[n] = pt.z;
      ++n;
    }
    targets.count = n;
    targets.pad();
    sum(faces, list.count, targets, costs);
    for (int32_t k = 0; k < n; ++k)
      requests[index[k]].cost = costs[k];
  }
}

void EdgeCollapseSimplifier::batchCosts(CostRequest *requests, int32_t first) {
  const int32_t r = requests[first].removed;
  const bool longList = vertexFaces[r].count >= kLongList;
  if (requests[first].next < 0) {
    requests[first].cost = planeCost(r, requests[first].target); // no faces to share
  } else {
    costFaceScratch_.resize(static_cast<size_t>(vertexFaces[r].count));
    sumCosts(requests, first, costFaceScratch_.data());
  }
  for (int32_t q = first; q >= 0; q = requests[q].next) {
    const CostRequest &request = requests[q];
    const EdgeKey key = edgeKey(r, request.target);
    EdgeCosts &cache = *request.cache;
    longListSums += longList;
    if (cache.key != key) {
      cache = EdgeCosts{};
      cache.key = key;
    }
    const int32_t low = r < request.target ? r : request.target, high = r < request.target ? request.target : r;
    const double cost = request.borderTerm ? withBorderTerm(request.cost, low, high) : request.cost;
    cache.cost[request.direction] = keptCost(cost, r, request.target);
    cache.validBefore[request.direction] = clock_ + 1;
  }
}

// The costs computeEdge will ask for on the edges `forEachEdge` passes to
// its argument (low end, high end, cache) and not find in the caches,
// grouped by the vertex they remove, so that each such vertex's faces are
// walked once for all its edges instead of once per edge. A cost found
// valid is marked as checked in this collapse, so that computeEdge takes it
// without checking again; with `skipBounded`, costs computeEdgeLazily
// bounds are left to it.
template <class ForEachEdge>
void EdgeCollapseSimplifier::batchCostsOf(const ForEachEdge &forEachEdge, bool skipBounded) {
  const uint32_t now = clock_ + 1;
  const bool bounding = skipBounded && lazyCosts_;
  // Requests go into the scratch as it is, growing it only when full.
  std::vector<CostRequest> &requests = requestScratch_;
  size_t used = 0, room = requests.size();
  // The groups are the few vertices of the collapse's neighbourhood, each a
  // chain of requests; those of one vertex mostly come in a run, so the
  // last group is tried first. Beyond kGroups vertices (a vertex of very
  // high degree), a request is summed on its own at once.
  constexpr int32_t kGroups = 32;
  int32_t groupVertex[kGroups], groupHead[kGroups], groupTail[kGroups];
  int32_t groups = 0, last = 0;
  forEachEdge([&](int32_t low, int32_t high, EdgeCosts &cache) {
    if (hubs_[low] || hubs_[high])
      return; // no cost asked for
    const bool lowBorder = border[low] != 0, highBorder = border[high] != 0;
    // Both ends on the border: the border term reads the order of the low
    // end's list, so no cached cost holds; the plane distances are summed
    // here and the term added after.
    const bool bothBorder = lowBorder && highBorder;
    const bool sameEdge = cache.key == edgeKey(low, high);
    // computeEdge removes the end off the border only, else either end.
    for (int d = 0; d < 2; ++d) {
      if (d == 0 ? lowBorder && !highBorder : highBorder && !lowBorder)
        continue;
      const int32_t removed = d == 0 ? low : high, kept = d == 0 ? high : low;
      // costValid, its border and material conditions known to hold here.
      if (!bothBorder && sameEdge && stamps[removed] < cache.validBefore[d]) {
        cache.validBefore[d] = now; // holds until the removed end changes
        continue;
      }
      if (bounding && boundedRemoval(removed, kept))
        continue;
      const int32_t index = static_cast<int32_t>(used);
      if (used == room) {
        requests.resize(used * 2 + 64);
        room = requests.size();
      }
      requests[used++] = CostRequest{removed, kept, &cache, d, -1, 0.0, bothBorder};
      if (groups == 0 || groupVertex[last] != removed) {
        last = 0;
        while (last < groups && groupVertex[last] != removed)
          ++last;
        if (last == groups) {
          if (groups == kGroups) {
            last = 0;
            batchCosts(requests.data(), index);
            continue;
          }
          groupVertex[groups] = removed;
          groupHead[groups] = groupTail[groups] = index;
          ++groups;
          continue;
        }
      }
      requests[static_cast<size_t>(groupTail[last])].next = index;
      groupTail[last] = index;
    }
  });
  for (int32_t g = 0; g < groups; ++g)
    batchCosts(requests.data(), groupHead[g]);
}

// The costs the recomputation of a collapse will ask for.
void EdgeCollapseSimplifier::batchEdgeCosts(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t) {
  // The stamps of the far ends are the only lines not read yet.
  for (const CollapseEdge &e : lookupScratch_)
    if (e.slot >= 0) {
      __builtin_prefetch(&stamps[keyLow(e.key)]);
      __builtin_prefetch(&stamps[keyHigh(e.key)]);
    }
  batchCostsOf([&](const auto &visit) {
    for (const CollapseEdge &e : lookupScratch_) {
      if (e.slot < 0 || e.merges)
        continue; // absent, or merges into the edge the heap holds: no cost needed
      const int32_t a = keyLow(e.key), b = keyHigh(e.key);
      const int32_t a2 = isEnd(a, lo, hi) ? t : a, b2 = isEnd(b, lo, hi) ? t : b;
      if (a2 == b2 || vertexFaces[a].count == 0 || vertexFaces[b].count == 0)
        continue;
      visit(a2 < b2 ? a2 : b2, a2 < b2 ? b2 : a2, heap.slots[e.slot].costs);
    }
  }, true);
}

void EdgeCollapseSimplifier::batchSlotCosts(EdgeHeap &heap, const std::vector<int32_t> &slots) {
  batchCostsOf([&](const auto &visit) {
    for (const int32_t slot : slots) {
      const EdgeRecord &r = heap.record(slot);
      visit(r.lowVertex, r.highVertex, heap.slots[slot].costs);
    }
  }, false);
}

} // namespace ZnUtils
