// The collapse loop of the edge-collapse simplifier: components, the
// collapse itself and the final compaction.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "znutils/previewmesh/ComponentQueue.h"
#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SideTask.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/core/HashMap.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

/// Channel index of the removed end -> index of the target, from the faces
/// that disappear (a handful per collapse; a later face overwrites).
class IndexMap {
public:
  void set(int32_t from, int32_t to) {
    for (auto &e : entries_)
      if (e.first == from) {
        e.second = to;
        return;
      }
    entries_.emplace_back(from, to);
  }
  const int32_t *find(int32_t from) const {
    for (const auto &e : entries_)
      if (e.first == from)
        return &e.second;
    return nullptr;
  }

private:
  std::vector<std::pair<int32_t, int32_t>> entries_;
};

bool isEnd(int32_t v, int32_t lo, int32_t hi) { return v == lo || v == hi; }

int cornersAmong(const FaceRecord &f, int32_t lo, int32_t hi) {
  return isEnd(f.v[0], lo, hi) + isEnd(f.v[1], lo, hi) + isEnd(f.v[2], lo, hi);
}

int32_t removedEnd(const EdgeRecord &r) { return r.target == r.lowVertex ? r.highVertex : r.lowVertex; }

bool distinct(const FaceRecord &f) { return f.v[0] != f.v[1] && f.v[0] != f.v[2] && f.v[1] != f.v[2]; }

/// The face's edges (x0,x1), (x1,x2), (x0,x2) that contain e (all of them
/// for e = -1); the map's line of each new one is fetched for the lookups.
void addEdges(EdgeCollapseEdgeSet &set, const EdgeMap &map, const FaceRecord &f, int32_t e = -1) {
  const int32_t pairs[3][2] = {{f.v[0], f.v[1]}, {f.v[1], f.v[2]}, {f.v[0], f.v[2]}};
  for (const auto &p : pairs)
    if (e == -1 || p[0] == e || p[1] == e) {
      const EdgeKey key = edgeKey(p[0], p[1]);
      if (set.add(key))
        map.prefetch(key);
    }
}

} // namespace

// A collapse reads the faces of r, the face lists of its neighbours and
// their faces, each a chain of dependent loads from anywhere in the mesh.
// Walking the chain level by level with prefetches first lets the loads of
// one level overlap instead of waiting for each other.
void EdgeCollapseSimplifier::prefetchNeighbourhood(int32_t r) const {
  for (int level = 1; level < 4; ++level)
    prefetchLevel(r, level);
}

void EdgeCollapseSimplifier::prefetchLevel(int32_t r, int level) const {
  const PreviewMesh &m = *mesh;
  const EdgeCollapseFaceList &faces = vertexFaces[r];
  // A hint only: around a vertex of very high degree (a fan, repeated
  // degenerate faces) the neighbourhood is too large to fetch ahead, and
  // walking it would cost more than the collapse.
  constexpr int32_t kBudget = 512;
  int32_t budget = kBudget;
  if (level == 0) {
    __builtin_prefetch(&faces);
  } else if (level == 1) {
    for (const int32_t f : faces) {
      if (--budget < 0)
        return;
      __builtin_prefetch(&m.faces[f]);
    }
  } else if (level == 2) {
    for (const int32_t f : faces) {
      if ((budget -= 3) < 0)
        return;
      for (const int32_t e : m.faces[f].v) {
        __builtin_prefetch(&vertexFaces[e]);
        __builtin_prefetch(&m.vertices[e]);
      }
    }
  } else {
    for (const int32_t f : faces)
      for (const int32_t e : m.faces[f].v)
        if (e != r) {
          if ((budget -= vertexFaces[e].count) < 0)
            return;
          for (const int32_t h : vertexFaces[e])
            __builtin_prefetch(&m.faces[h]);
        }
  }
}

int32_t EdgeCollapseSimplifier::collapseEdge(EdgeHeap &heap, const EdgeRecord &record) {
  PreviewMesh &m = *mesh;
  const int32_t lo = record.lowVertex, hi = record.highVertex, t = record.target;
  if (t != lo && t != hi)
    return 0;
  const int32_t r = t == lo ? hi : lo;
  const bool ch1 = m.hasChannel1(), ch2 = m.hasChannel2();
  const bool lazy = lazyCosts_;

  if (r != aheadVertex_)
    prefetchNeighbourhood(r);
  // The record now on top is most often the next one collapsed: what its
  // collapse reads first is fetched level by level while this one runs.
  // A small mesh stays in the caches, where that is only work.
  constexpr int32_t kLookAheadFaces = 1 << 15;
  int32_t ahead = -1;
  if (m.faces.count >= kLookAheadFaces && !heap.empty()) {
    const EdgeRecord &next = heap.top();
    ahead = removedEnd(next);
    for (const int32_t v : {next.lowVertex, next.highVertex}) {
      __builtin_prefetch(&mergedInto[v]);
      __builtin_prefetch(&border[v]);
      __builtin_prefetch(&stamps[v]);
    }
    heap.map->prefetch(edgeKey(next));
    prefetchLevel(ahead, 0);
  }
  aheadVertex_ = ahead;
  EdgeCollapseEdgeSet &edges = edgeScratch_;
  edges.clear();
  std::vector<int32_t> &ring = ringScratch_;
  ring.clear();
  EdgeCollapseEdgeSet &longRing = longRingScratch_;
  longRing.clear();
  longRing_.clear();
  // Adds e to the ring; false when it was there already.
  auto ringHas = [&](int32_t e) {
    if (ring.size() < kShortRing) {
      if (std::find(ring.begin(), ring.end(), e) != ring.end())
        return false;
      ring.push_back(e);
      if (ring.size() == kShortRing)
        for (const int32_t v : ring)
          longRing.add(static_cast<EdgeKey>(v));
      return true;
    }
    return longRing.add(static_cast<EdgeKey>(e));
  };
  IndexMap channelMap[2];
  for (int32_t fi : vertexFaces[r]) {
    const FaceRecord &f = m.faces[fi];
    const int n = cornersAmong(f, lo, hi);
    if (n != 2)
      addEdges(edges, *heap.map, f);
    for (int32_t e : f.v) {
      if (isEnd(e, lo, hi))
        continue;
      if (n == 2)
        addEdges(edges, *heap.map, f, e);
      // The edges around e do not depend on f: gather them once per e.
      // The ring is a handful of vertices but a whole fan around a vertex
      // of high degree: past kShortRing it is looked up in a set. A hub's
      // records hold without a cost: its edges are left as they are.
      if (!ringHas(e) || hubs_[e])
        continue;
      if (lazy && vertexFaces[e].count >= kLongList)
        longRing_.push_back(e);
      for (int32_t h : vertexFaces[e]) {
        const FaceRecord &hf = m.faces[h];
        if (!(cornersAmong(hf, lo, -1) > 0 && cornersAmong(hf, hi, -1) > 0))
          addEdges(edges, *heap.map, hf, e);
      }
    }
    if (n == 2) {
      int kr = -1, kt = -1;
      for (int k = 0; k < 3; ++k) {
        if (f.v[k] == r && kr == -1)
          kr = k;
        if (f.v[k] == t && kt == -1)
          kt = k;
      }
      // A face with a repeated corner, (r, r, x) or (t, t, x), has no pair.
      if (kr >= 0 && kt >= 0) {
        if (ch1)
          channelMap[0].set(m.channel1Faces[fi].v[kr], m.channel1Faces[fi].v[kt]);
        if (ch2)
          channelMap[1].set(m.channel2Faces[fi].v[kr], m.channel2Faces[fi].v[kt]);
      }
    }
  }

  // Nothing has changed yet: records this collapse would leave reading
  // what it changes are settled now, and the faces the bounds of long lists
  // follow are taken down (EdgeCollapseLazyCosts.cpp).
  if (heap.unsettledCount() > 0 || !longRing_.empty())
    prepareBounds(heap, lo, hi, t);
  const uint32_t now = ++clock_;
  stamps[lo] = stamps[hi] = now;
  mergedInto[r] = t;
  border[t] = border[lo] || border[hi];

  // Look the edges up while the faces are rewritten: the map does not
  // change before the recomputation, and only the edge being recomputed
  // leaves it then (an edge that enters it was absent here and would be
  // recomputed to the record it already has).
  if (ahead >= 0)
    prefetchLevel(ahead, 1);
  std::vector<CollapseEdge> &lookups = lookupScratch_;
  lookups.clear();
  int32_t removed = 0;
  for (const int32_t b : {lo, hi}) {
    const int32_t d = b == r ? r : -1;
    EdgeCollapseFaceList &list = vertexFaces[b];
    for (int32_t i = 0; i < list.count;) {
      const int32_t di = list[i];
      FaceRecord &f = m.faces[di];
      const int k = cornersAmong(f, lo, hi);
      if (k == 0) {
        ++i;
        continue;
      }
      const int32_t corners[3] = {f.v[0], f.v[1], f.v[2]};
      bool revisit = false;
      if (distinct(f) && b != t && k == 1) {
        vertexFaces[t].append(di); // t is stamped already
        if (vertexFaces[t].count == kLongList)
          noteLongList();
      }
      if (distinct(f) && k == 2) {
        ++removed;
        for (int32_t v : f.v) {
          removeFromList(v, di);
          stamps[v] = now;
          if (hubs_[v] && vertexFaces[v].count < kHubRelease)
            releasedScratch_.push_back(v);
        }
        revisit = true; // the walked list's last entry moved into position i
      }
      // Costs read corners, normals and channel 2 indices: the vertices of
      // a face that changed in any of them have new costs. (Compared field
      // by field: a wide compare of the record just stored stalls.)
      bool changed = false;
      for (int c = 0; c < 3; ++c) {
        if (ch2 && f.v[c] == d)
          if (const int32_t *mapped = channelMap[1].find(m.channel2Faces[di].v[c])) {
            changed |= m.channel2Faces[di].v[c] != *mapped;
            m.channel2Faces[di].v[c] = *mapped;
          }
        if (ch1 && f.v[c] == d)
          if (const int32_t *mapped = channelMap[0].find(m.channel1Faces[di].v[c]))
            m.channel1Faces[di].v[c] = *mapped;
        if (isEnd(f.v[c], lo, hi)) {
          changed |= f.v[c] != t;
          f.v[c] = t;
        }
      }
      const Vector normal = faceNormalDouble(m.vertices[f.v[0]], m.vertices[f.v[1]], m.vertices[f.v[2]]);
      changed |= std::memcmp(&normal, &f.normal, sizeof normal) != 0;
      f.normal = normal;
      if (changed)
        for (int32_t v : corners)
          stamps[v] = now;
      if (!revisit)
        ++i;
    }
  }
  // A target whose list has grown long enough becomes a hub, and a hub
  // left with too few faces is one no more: all their edges get new
  // records, without a cost or with one.
  auto addAllEdges = [&](int32_t v) {
    for (const int32_t h : vertexFaces[v])
      addEdges(edges, *heap.map, m.faces[h], v);
  };
  if (!hubs_[t] && vertexFaces[t].count >= kHubList) {
    makeHub(t);
    addAllEdges(t);
  }
  for (const int32_t v : releasedScratch_)
    if (hubs_[v]) {
      releaseHub(v);
      addAllEdges(v);
    }
  releasedScratch_.clear();
  if (ahead >= 0)
    prefetchLevel(ahead, 2);
  for (const EdgeKey key : edges) {
    const int32_t slot = heap.slotOf(key);
    lookups.push_back(CollapseEdge{key, slot, false});
    if (slot >= 0)
      __builtin_prefetch(&heap.slots[slot]);
    for (const int32_t v : {keyLow(key), keyHigh(key)}) {
      __builtin_prefetch(&vertexFaces[v]);
      __builtin_prefetch(&m.vertices[v]);
    }
  }
  // Whether a moved edge lands on one the heap holds is the same now as
  // when its turn comes below: only the edge being recomputed leaves the
  // map there, and an unmoved edge never leaves it while a moved one that
  // lands on it is still to come (both ends' face lists would be empty).
  for (CollapseEdge &e : lookups) {
    if (e.slot < 0)
      continue;
    const int32_t a = keyLow(e.key), b = keyHigh(e.key);
    const int32_t a2 = isEnd(a, lo, hi) ? t : a, b2 = isEnd(b, lo, hi) ? t : b;
    e.merges = (a2 != a || b2 != b) && a2 != b2 && heap.contains(edgeKey(a2, b2));
  }
  if (ahead >= 0)
    prefetchLevel(ahead, 3);
  // Lists and faces stay as they are until the next collapse: borderWeight
  // may gather the weights of a long list once for all its edges.
  weightsActive_ = true;
  if (!m.hasMaterialIds() && !ch2)
    batchEdgeCosts(heap, lo, hi, t);

  if (lazy)
    recomputeEdges<true>(heap, lo, hi, t);
  else
    recomputeEdges<false>(heap, lo, hi, t);
  weightsActive_ = false;
  return removed;
}

// The heap's order is a strict total order, so recomputing the edges in
// any order leaves it holding the same records. With Lazy, costs may be
// bounded and records unsettled (counted here).
template <bool Lazy>
[[gnu::always_inline]] inline void EdgeCollapseSimplifier::recomputeEdges(EdgeHeap &heap, int32_t lo, int32_t hi,
                                                                           int32_t t) {
  for (const CollapseEdge &e : lookupScratch_) {
    if (e.slot < 0)
      continue;
    const EdgeKey key = e.key;
    const int32_t a = keyLow(key), b = keyHigh(key);
    const int32_t a2 = isEnd(a, lo, hi) ? t : a, b2 = isEnd(b, lo, hi) ? t : b;
    const bool changed = a2 != a || b2 != b;
    // A moved edge that lands on one the heap holds merges into it; which
    // depends on the key alone, so its cost is not needed.
    if (a2 == b2 || vertexFaces[a].count == 0 || vertexFaces[b].count == 0 || e.merges) {
      if (Lazy)
        heap.unsettled -= isUnsettled(heap.record(e.slot));
      heap.removeSlot(e.slot);
      continue;
    }
    EdgeCosts &costs = heap.slots[e.slot].costs;
    ++recordsComputed;
    const bool bounded = Lazy && hasOneLongEnd(a2, b2);
    const EdgeRecord fresh = bounded ? computeEdgeLazily(a2, b2, costs) : computeEdge(a2, b2, &costs);
    const EdgeRecord &current = heap.record(e.slot);
    if (!changed && fresh.cost == current.cost && fresh.target == current.target)
      continue; // same record: the heap needs no change
    if (Lazy)
      heap.unsettled += isUnsettled(fresh) - isUnsettled(current);
    heap.replaceSlot(e.slot, key, fresh);
  }
}

// The top is settled whenever the heap is seen from outside: the queue of
// components keys on it and the loops stop on its cost.
int32_t EdgeCollapseSimplifier::collapseCheapest(CollapseComponent &component) {
  EdgeHeap &heap = component.heap;
  if (component.faceCount == 0)
    heap.clear();
  settleTop(heap);
  if (heap.empty())
    return 0;
  const EdgeRecord top = heap.popTop();
  int32_t removed = 0;
  // A hub is never an end: its records are dropped like those whose ends
  // are gone.
  if (!hubs_[top.lowVertex] && !hubs_[top.highVertex] && findRoot(mergedInto, top.lowVertex) == top.lowVertex &&
      findRoot(mergedInto, top.highVertex) == top.highVertex) {
    const bool lowBorder = border[top.lowVertex] != 0, highBorder = border[top.highVertex] != 0;
    if (lowBorder == highBorder || top.target == (lowBorder ? top.lowVertex : top.highVertex))
      removed = collapseEdge(heap, top);
  }
  settleTop(heap);
  component.faceCount -= removed;
  return removed;
}

void EdgeCollapseSimplifier::collapseComponent(CollapseComponent &component, int64_t targetFaces) {
  int64_t c = int64_t(component.faceCount) - targetFaces;
  // NaN costs were made +infinity, so only exact zeros pass once c < 1.
  while (!component.heap.empty() && (c >= 1 || component.heap.top().cost == 0.0))
    c -= collapseCheapest(component);
}

void EdgeCollapseSimplifier::simplify(int targetFaces) {
  error.release();
  const int32_t faces = mesh->faces.count;
  try {
    run(targetFaces);
  } catch (const std::bad_alloc &) {
    // Every table of the run is released first, so that the error record
    // itself finds memory; a half-collapsed mesh is of no use to anyone.
    releaseWork();
    mesh->clear();
    error = ErrorCode("ZnUtils::EdgeCollapseSimplifier::simplify", -1,
                      "Out of memory while simplifying a preview mesh of %d faces", faces);
  }
}

void EdgeCollapseSimplifier::releaseWork() noexcept {
  releasePool();
  vertexFaces.reset();
  hubs_.freeMem();
  hubIndex_.release();
  std::vector<int32_t>().swap(releasedScratch_);
  mergedInto.freeMem();
  stamps.freeMem();
  border.freeMem();
  vertexComponents.freeMem();
  edgeScratch_.release();
  std::vector<CollapseEdge>().swap(lookupScratch_);
  std::vector<int32_t>().swap(ringScratch_);
  longRingScratch_.release();
  weightsActive_ = false;
  weightsVertex_ = -1;
  std::vector<double>().swap(weights_);
  std::vector<uint32_t>().swap(weightStamps_);
  std::vector<CostRequest>().swap(requestScratch_);
  std::vector<CostFace>().swap(costFaceScratch_);
  std::vector<int32_t>().swap(longRing_);
  std::vector<RingChange>().swap(ringChanges_);
  std::vector<FaceBefore>().swap(facesBefore_);
  settleKeys_.release();
  settleVertices_.release();
  std::vector<int32_t>().swap(settleSlots_);
}

void EdgeCollapseSimplifier::run(int targetFaces) {
  PreviewMesh &m = *mesh;
  const int64_t target = targetFaces < 0 ? 0 : targetFaces;
  Bounds bounds;
  const double extent = enterUnitBox(bounds);
  resetMerged();
  buildFaceLists();

  // Components are owned here; the map and the queue hold pointers.
  std::vector<std::unique_ptr<CollapseComponent>> owned;
  HashMap<int32_t, CollapseComponent *> components(10, 0.8f, 0.25f);
  // Each vertex's component, an index into owned (-1: no faces).
  LargePageTable<int32_t> vertexComponent(-1);
  vertexComponent.setCountOrThrow(m.vertices.count);
  // A root without faces (a vertex no face uses) is a component with
  // nothing to collapse: it takes its place in the queue, which decides the
  // order of components whose cheapest costs tie, as an entry without
  // a component (null).
  for (int32_t j = 0; j < m.vertices.count; ++j) {
    if (vertexComponents[j] != -1)
      continue;
    vertexComponent[j] = -1;
    if (vertexFaces[j].count == 0) {
      if (components.findOrInsert(j, nullptr) == components.end())
        throw std::bad_alloc();
      continue;
    }
    vertexComponent[j] = static_cast<int32_t>(owned.size());
    owned.push_back(std::make_unique<CollapseComponent>(static_cast<uint32_t>(j)));
    if (components.findOrInsert(j, owned.back().get()) == components.end())
      throw std::bad_alloc();
  }
  findComponents(owned, vertexComponent);
  std::vector<EdgeHeap *> heaps;
  heaps.reserve(owned.size());
  for (const auto &c : owned)
    heaps.push_back(&c->heap);
  // A connected surface without handles has at most as many edges as
  // vertices and faces together (3/2 a face when closed, 2 for a fan), and
  // no mesh more than 3 a face; one with handles grows the map once.
  auto reserveHeaps = [&owned] {
    for (const auto &c : owned) {
      const int64_t faces = c->faceCount;
      const int64_t bound = std::min(faces + c->vertexCount, 3 * faces) + 16;
      const int32_t edges = static_cast<int32_t>(std::min<int64_t>(bound, INT32_MAX));
      c->edgeMap.reserve(static_cast<uint32_t>(edges));
      c->heap.reserve(edges);
    }
  };
  if (WinThreadManager *pool = setupPool(m.vertices.count)) {
    // The heaps' tables are made on one worker (touching their pages for
    // the first time is most of it) while the others list the edges and
    // find the borders.
    bool reserveFailed = false;
    SideTask reserving(pool, [&] {
      try {
        reserveHeaps();
      } catch (const std::bad_alloc &) {
        reserveFailed = true;
      }
    });
    const EdgeKeyList keys = listEdgeKeys(1);
    buildBorders(1);
    reserving.join();
    if (reserveFailed)
      throw std::bad_alloc();
    enterEdgeKeys(heaps.data(), vertexComponent, keys);
  } else {
    reserveHeaps();
    buildBorders();
    addEdgeKeys(heaps.data(), vertexComponent);
  }
  vertexComponent.freeMem();
  // The order taken off a heap depends only on the records it holds, so
  // one linear pass orders each heap as well as a sift per record.
  for (const auto &c : owned) {
    computeInitialRecords(c->heap);
    c->heap.restoreOrder();
    settleTop(c->heap);
  }
  // The pool idles through the collapses and serves the compaction.
  ComponentQueue queue;
  for (auto it = components.begin(); it != components.end(); ++it)
    queue.push(it.value());

  bool finished = false;
  for (int64_t e = int64_t(m.faces.count) - target; e > 0 && !queue.empty();) {
    CollapseComponent *c = queue.pop();
    if (queue.empty()) {
      if (c) {
        collapseComponent(*c, target);
        c->heap.freeMem();
      }
      finished = true;
      break;
    }
    if (!c)
      continue; // a vertex without faces
    e -= collapseCheapest(*c);
    if (!c->heap.empty())
      queue.push(c);
    else
      c->heap.freeMem();
  }
  if (!finished)
    while (!queue.empty()) {
      if (CollapseComponent *c = queue.pop()) {
        collapseComponent(*c, target);
        c->heap.freeMem();
      }
    }
  compact(bounds, extent);
  releaseWork();
}

void EdgeCollapseSimplifier::compact(const Bounds &bounds, double extent) {
  PreviewMesh &m = *mesh;
  LargePageTable<Vector> newVertices(-1);
  for (int32_t v = 0; v < m.vertices.count; ++v) {
    if (mergedInto[v] != -1 || vertexFaces[v].count == 0) {
      mergedInto[v] = -1;
      continue;
    }
    mergedInto[v] = newVertices.count;
    newVertices.appendOrThrow(m.vertices[v]);
  }
  // The face lists are not read again: freeing them (tens of megabytes)
  // runs beside the pass over the faces.
  FaceListArray lists = std::move(vertexFaces);
  SideTask freeLists(setupPool(m.faces.count), [&lists] { lists.reset(); });
  const bool ch1 = m.hasChannel1(), ch2 = m.hasChannel2();
  LargePageTable<int32_t> renumber[2] = {LargePageTable<int32_t>(-1), LargePageTable<int32_t>(-1)};
  LargePageTable<Vector> channelVertices[2] = {LargePageTable<Vector>(-1), LargePageTable<Vector>(-1)};
  LargePageTable<Vector> *oldChannel[2] = {&m.channel1Vertices, &m.channel2Vertices};
  LargePageTable<IndexTriple> *channelFaces[2] = {&m.channel1Faces, &m.channel2Faces};
  const bool present[2] = {ch1, ch2};
  for (int c = 0; c < 2; ++c) {
    renumber[c].setCountOrThrow(present[c] ? oldChannel[c]->count : 0);
    for (int32_t &i : renumber[c])
      i = -1;
  }
  const int32_t materialCount = m.materialIds.count;
  int32_t out = 0, materialsCopied = 0;
  for (int32_t k = 0; k < m.faces.count; ++k) {
    FaceRecord face = m.faces[k];
    if (!distinct(face))
      continue;
    bool valid = true;
    for (int32_t &v : face.v) {
      v = mergedInto[v];
      valid = valid && v >= 0;
    }
    if (!valid) // a corner without a surviving vertex: never a dangling index
      continue;
    m.faces[out] = face;
    for (int c = 0; c < 2; ++c) {
      if (!present[c])
        continue;
      IndexTriple triple = (*channelFaces[c])[k];
      for (int32_t &i : triple.v) {
        if (renumber[c][i] == -1) {
          renumber[c][i] = channelVertices[c].count;
          channelVertices[c].appendOrThrow((*oldChannel[c])[i]);
        }
        i = renumber[c][i];
      }
      (*channelFaces[c])[out] = triple;
    }
    if (k < materialCount) {
      m.materialIds[out] = m.materialIds[k];
      materialsCopied = out + 1;
    }
    ++out;
  }
  m.faces.setCount(out);
  for (int c = 0; c < 2; ++c)
    if (present[c]) {
      channelFaces[c]->setCount(out);
      *oldChannel[c] = std::move(channelVertices[c]);
    }
  if (materialCount > 0)
    m.materialIds.setCount(materialsCopied);
  m.vertices = std::move(newVertices);
  denormalizeFromUnitBox(m, bounds, extent);
}

} // namespace ZnUtils
