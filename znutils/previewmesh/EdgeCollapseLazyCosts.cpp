// Records around vertices with long face lists. Removing such a vertex x
// costs a walk over all its faces, and every collapse next to it (a fan:
// all of them) changes its faces and so asks for that cost again on every
// one of its edges. Most of those records do not need it: the other end's
// removal is cheaper than any bound of x's, or the record is far from the
// top. So the cost of removing x is kept as a lower bound, which a collapse
// carries over the few faces it changes (EdgeCollapseCostBounds.h), and a
// record that the bound does not decide stays unsettled, holding the bound
// as its cost, until it reaches the top of its heap.
//
// An unsettled record is later settled to what computeEdge gave when the
// record was made, so nothing it reads may change in between unless the
// record is recomputed: x's and the other end's faces and lists, and their
// border flags. A collapse changes the faces of its ends (every one gets a
// new normal) and the lists of their corners, and the border flag of its
// target. It recomputes every edge of the faces of the corners of the
// removed end's faces; the records of edges at the target or at another
// corner of its faces that it does not recompute are settled before it
// changes anything (settleAround). Such an edge is found from either end's
// faces, since an unsettled record is only made for an edge that a face
// with three distinct corners holds (listed by both ends), and a collapse
// that changes that face recomputes the edge.

#include <algorithm>
#include <cmath>

#include "znutils/previewmesh/EdgeCollapseCostBounds.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/UnitBox.h"

namespace ZnUtils {

namespace {

bool distinct(const int32_t (&v)[3]) { return v[0] != v[1] && v[0] != v[2] && v[1] != v[2]; }

/// Whether the face counts in the cost of removing x into v: exactly one
/// of its corners is x or v.
bool counts(const int32_t (&c)[3], int32_t x, int32_t v) {
  return (c[0] == x || c[0] == v) + (c[1] == x || c[1] == v) + (c[2] == x || c[2] == v) == 1;
}

/// The slack every bound of a removal's plane sum is taken with.
double boundSlack(const PreviewMesh &m) { return CostBounds::slackFor(int64_t(6) * m.faces.count); }

/// Settles in one batch the edges of x once this many of its records came
/// to the top one after the other.
constexpr int kSettleRun = 8;

} // namespace

void EdgeCollapseSimplifier::noteLongList() {
  lazyCosts_ = boundLongLists && !mesh->hasMaterialIds() && !mesh->hasChannel2();
}

bool EdgeCollapseSimplifier::sharesDistinctFace(int32_t u, int32_t x) const {
  for (const int32_t f : vertexFaces[u]) {
    const FaceRecord &face = mesh->faces[f];
    if (distinct(face.v) && (face.v[0] == x || face.v[1] == x || face.v[2] == x))
      return true;
  }
  return false;
}

bool EdgeCollapseSimplifier::inRing(int32_t v) const {
  if (ringScratch_.size() < kShortRing)
    return std::find(ringScratch_.begin(), ringScratch_.end(), v) != ringScratch_.end();
  return longRingScratch_.contains(static_cast<EdgeKey>(v));
}

void EdgeCollapseSimplifier::prepareBounds(EdgeHeap &heap, int32_t lo, int32_t hi, int32_t t) {
  if (heap.unsettledCount() > 0)
    settleAround(heap, t == lo ? hi : lo, t);
  recordRingChanges(lo, hi);
}

// Every face a collapse rewrites lies in one of its ends' lists; those that
// hold a long-listed ring vertex x are the faces of x that change.
void EdgeCollapseSimplifier::recordRingChanges(int32_t lo, int32_t hi) {
  const PreviewMesh &m = *mesh;
  ringChanges_.clear();
  facesBefore_.clear();
  for (const int32_t x : longRing_) {
    const uint32_t first = static_cast<uint32_t>(facesBefore_.size());
    for (const int32_t b : {lo, hi})
      for (const int32_t f : vertexFaces[b]) {
        const FaceRecord &face = m.faces[f];
        const int onEdge = (face.v[0] == lo || face.v[0] == hi) + (face.v[1] == lo || face.v[1] == hi) +
                           (face.v[2] == lo || face.v[2] == hi);
        if (onEdge == 0 || (face.v[0] != x && face.v[1] != x && face.v[2] != x))
          continue;
        facesBefore_.push_back(FaceBefore{f, {face.v[0], face.v[1], face.v[2]}, face.normal});
      }
    ringChanges_.push_back(RingChange{x, clock_ + 1, stamps[x], first, static_cast<uint32_t>(facesBefore_.size())});
  }
}

// The faces before the collapse left x's sum (a face listed twice, or in
// both ends' lists, is taken off twice: the bound only drops), the faces
// after it joined it: those with three distinct corners, each listed by x
// once (a face the collapse deletes has two corners at its target). Terms
// that are not numbers are counted instead, each face once; a face with a
// repeated corner may not be in x's list, so one such term leaves the
// count unknown.
EdgeCollapseSimplifier::SumBelow EdgeCollapseSimplifier::planeSumBelow(int32_t x, int32_t v, const EdgeCosts &cache,
                                                                       int d) const {
  const PreviewMesh &m = *mesh;
  constexpr SumBelow kUnknown{0.0, -1};
  const double slack = boundSlack(m);
  SumBelow sum;
  uint32_t since;
  if (cache.validBefore[d] != 0) {
    const double cost = cache.cost[d];
    since = cache.validBefore[d];
    if (std::isnan(cost)) {
      sum = SumBelow{0.0, CostBounds::nanTermsOf(cost)};
      if (sum.nanTerms == 0)
        return kUnknown;
    } else if (border[keyLow(cache.key)] && border[keyHigh(cache.key)]) {
      // The cost may hold the border term too (flags only get set): of the
      // plane sum only its terms' being numbers is known.
      sum = SumBelow{0.0, 0};
    } else {
      sum = SumBelow{CostBounds::exactBelow(cost, slack), 0};
    }
  } else {
    since = CostBounds::packedSince(cache.cost[d]);
    const float bound = CostBounds::packedBound(cache.cost[d]);
    if (since == 0 || std::isnan(bound))
      return kUnknown;
    sum = SumBelow{bound, 0};
  }
  if (stamps[x] < since)
    return sum; // x's faces are as they were
  const auto change = std::find_if(ringChanges_.begin(), ringChanges_.end(),
                                   [this, x](const RingChange &c) { return c.vertex == x && c.clock == clock_; });
  if (change == ringChanges_.end() || change->stampBefore >= since)
    return kUnknown; // changed where no collapse followed it
  const Vector &pv = m.vertices[v];
  double left = 0.0, joined = 0.0;
  int64_t nanTerms = sum.nanTerms;
  for (uint32_t i = change->first; i < change->end; ++i) {
    const FaceBefore &before = facesBefore_[i];
    bool firstOfFace = true;
    for (uint32_t j = change->first; j < i && firstOfFace; ++j)
      firstOfFace = facesBefore_[j].face != before.face;
    if (counts(before.corners, x, v)) {
      const double term = planeDistance(m.vertices[before.corners[0]], before.normal, pv);
      if (!std::isnan(term))
        left += term;
      else if (!distinct(before.corners))
        return kUnknown;
      else
        nanTerms -= firstOfFace;
    }
    const FaceRecord &after = m.faces[before.face];
    if (distinct(after.v) && counts(after.v, x, v)) {
      const double term = planeDistance(m.vertices[after.v[0]], after.normal, pv);
      if (!std::isnan(term))
        joined += term;
      else
        nanTerms += firstOfFace;
    }
  }
  if (nanTerms < 0)
    return kUnknown;
  return SumBelow{CostBounds::afterChange(sum.bound, CostBounds::exactAbove(left, slack),
                                          CostBounds::exactBelow(joined, slack), slack),
                  nanTerms};
}

bool EdgeCollapseSimplifier::endIsNan(int32_t x, int32_t v) const {
  const Vector &px = mesh->vertices[x], &pv = mesh->vertices[v];
  return std::isnan(px.x) || std::isnan(px.y) || std::isnan(px.z) || std::isnan(pv.x) || std::isnan(pv.y) ||
         std::isnan(pv.z);
}

bool EdgeCollapseSimplifier::hasCountedFace(int32_t x, int32_t v) const {
  for (const int32_t f : vertexFaces[x])
    if (counts(mesh->faces[f].v, x, v))
      return true;
  return false;
}

int64_t EdgeCollapseSimplifier::nanTermsOfRemoval(int32_t r, int32_t t) const {
  const PreviewMesh &m = *mesh;
  const Vector &pt = m.vertices[t];
  int64_t n = 0;
  for (const int32_t f : vertexFaces[r]) {
    const FaceRecord &face = m.faces[f];
    if (counts(face.v, r, t))
      n += std::isnan(planeDistance(m.vertices[face.v[0]], face.normal, pt));
  }
  return n;
}

double EdgeCollapseSimplifier::keptCost(double cost, int32_t r, int32_t t) const {
  if (!std::isnan(cost))
    return cost;
  if (!lazyCosts_ || vertexFaces[r].count < kLongList || hubs_[r])
    return CostBounds::nanUnknown();
  return CostBounds::nanWithTerms(nanTermsOfRemoval(r, t));
}

EdgeRecord EdgeCollapseSimplifier::computeEdgeLazily(int32_t a, int32_t b, EdgeCosts &cache) {
  const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  const bool longLo = vertexFaces[lo].count >= kLongList, longHi = vertexFaces[hi].count >= kLongList;
  if (longLo == longHi || !lazyCosts_ || hubs_[lo] || hubs_[hi])
    return computeEdge(a, b, &cache);
  const int32_t x = longLo ? lo : hi, other = longLo ? hi : lo;
  const int d = longLo ? 0 : 1; // the cache's index of removing x
  const EdgeKey key = edgeKey(lo, hi);
  if (cache.key != key) {
    cache = EdgeCosts{};
    cache.key = key;
  }
  const bool lowBorder = border[lo] != 0, highBorder = border[hi] != 0;
  if ((lowBorder != highBorder && (lowBorder ? lo : hi) == x) || cache.validBefore[d] == clock_ + 1 ||
      costValid(cache, lo, hi, d) || !sharesDistinctFace(other, x))
    return computeEdge(a, b, &cache); // x's removal not asked for or known, or the edge may lose its last face
  if (endIsNan(x, other) && hasCountedFace(x, other)) {
    // A position at either end is not a number, so no term of x's sum is
    // one while x has a face that counts: how many need not be followed.
    cache.cost[d] = CostBounds::nanUnknown();
    cache.validBefore[d] = clock_ + 1;
    return computeEdge(a, b, &cache);
  }
  const double slack = boundSlack(*mesh);
  const SumBelow sum = planeSumBelow(x, other, cache, d);
  if (sum.nanTerms > 0) {
    // Removing x costs no number (with or without the border term), which
    // is all computeEdge needs of it: the record is settled.
    cache.cost[d] = CostBounds::nanWithTerms(sum.nanTerms);
    cache.validBefore[d] = clock_ + 1;
    return computeEdge(a, b, &cache);
  }
  const bool known = sum.nanTerms == 0; // else x's sum is at least the bound or not a number
  cache.cost[d] = CostBounds::pack(known ? CostBounds::floatBelow(sum.bound) : CostBounds::unknownBound(), clock_ + 1);
  cache.validBefore[d] = 0;
  double bound = CostBounds::roundedBelow(sum.bound, slack);
  if (lowBorder && highBorder) {
    const double term = borderTerm(lo, hi);
    if (!std::isfinite(term)) {
      // The term is in both removals' costs: neither is a number, and x's
      // plane sum is not needed.
      if (std::isnan(term)) {
        cache.cost[d] = CostBounds::nanUnknown();
        cache.validBefore[d] = clock_ + 1;
      }
      return computeEdge(a, b, &cache);
    }
    bound += term; // as withBorderTerm adds it: rounding keeps the order
  }
  EdgeRecord r;
  r.lowVertex = lo;
  r.highVertex = hi;
  r.target = kUnsettledTarget;
  r.cost = bound;
  if (lowBorder != highBorder)
    return r; // only x's removal
  r.target = x;
  const double kept = cachedCost(r, &cache); // removing the other end
  if (std::isnan(kept))
    return computeEdge(a, b, &cache);
  // computeEdge keeps the low end when removing the high one is cheaper,
  // and the high end when removing the low one costs no number: x low
  // stays only when its sum is known to be a number.
  if (x == hi ? bound >= kept : known && kept < bound) {
    r.cost = kept; // x stays either way
    return r;
  }
  r.target = kUnsettledTarget;
  r.cost = std::min(bound, kept);
  return r;
}

void EdgeCollapseSimplifier::listUnsettledEdges(const EdgeHeap &heap, int32_t u, const EdgeCollapseEdgeSet *skip) {
  for (const int32_t f : vertexFaces[u]) {
    const FaceRecord &face = mesh->faces[f];
    if (!distinct(face.v))
      continue;
    for (const int32_t w : face.v) {
      const EdgeKey key = edgeKey(u, w);
      if (w == u || (skip && skip->contains(key)) || !settleKeys_.add(key))
        continue;
      const int32_t slot = heap.slotOf(key);
      if (slot >= 0 && isUnsettled(heap.record(slot)))
        settleSlots_.push_back(slot);
    }
  }
}

void EdgeCollapseSimplifier::settleListed(EdgeHeap &heap) {
  if (settleSlots_.empty())
    return;
  const bool active = weightsActive_;
  weightsActive_ = true; // nothing changes while they are settled
  batchSlotCosts(heap, settleSlots_);
  for (const int32_t slot : settleSlots_) {
    const EdgeRecord r = heap.record(slot);
    heap.replaceSlot(slot, edgeKey(r), computeEdge(r.lowVertex, r.highVertex, &heap.slots[slot].costs));
    --heap.unsettled;
    ++recordsComputed;
    ++recordsSettled;
  }
  weightsActive_ = active;
}

void EdgeCollapseSimplifier::settleUnsettledTop(EdgeHeap &heap) {
  int32_t runVertex = -1;
  int run = 0;
  while (!heap.empty() && isUnsettled(heap.top())) {
    const EdgeRecord top = heap.top();
    const int32_t x = vertexFaces[top.lowVertex].count >= kLongList ? top.lowVertex : top.highVertex;
    run = x == runVertex ? run + 1 : 1;
    runVertex = x;
    settleKeys_.clear();
    settleSlots_.clear();
    settleKeys_.add(edgeKey(top));
    settleSlots_.push_back(top.slot);
    if (run >= kSettleRun)
      listUnsettledEdges(heap, x, nullptr);
    settleListed(heap);
  }
}

void EdgeCollapseSimplifier::settleAround(EdgeHeap &heap, int32_t r, int32_t t) {
  settleKeys_.clear();
  settleSlots_.clear();
  settleVertices_.clear();
  // Edges the collapse recomputes (edgeScratch_) are left to it.
  listUnsettledEdges(heap, t, &edgeScratch_);
  // A hub has no unsettled record: one made before it became a hub was at
  // the target of that collapse, which settled it first.
  for (const int32_t f : vertexFaces[t])
    for (const int32_t u : mesh->faces[f].v)
      if (u != t && u != r && !hubs_[u] && !inRing(u) && settleVertices_.add(static_cast<EdgeKey>(u)))
        listUnsettledEdges(heap, u, &edgeScratch_);
  settleListed(heap);
}

} // namespace ZnUtils
