// The components of a run and the entry of their edges. A large mesh is
// worked on by the pool: each vertex finds its component and lists the
// edges it is the low end of, each chunk of vertices into its own list;
// the lists then enter the heaps in vertex order on the calling thread
// (the heaps and their maps are not thread-safe). Which edge gets which
// slot is never observed: the heap's order is total.

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/core/ChunkedFor.h"

namespace ZnUtils {

namespace {

constexpr int32_t kAhead = 8; ///< keys whose map entries are prefetched

/// Calls add(key) for every edge (a, b) with b above a of a's faces, each
/// once. A face's edges at a join a to each of its other corners (a face
/// with a repeated corner has fewer); `seen` is scratch for long lists,
/// whose other ends are sorted instead of searched one by one (the order
/// of the keys is never observed).
template <class Add>
void forLowEdges(const PreviewMesh &m, const EdgeCollapseFaceList &faces, int32_t a, std::vector<int32_t> &seen,
                 Add &&add) {
  constexpr int32_t kShort = 2 * EdgeCollapseFaceList::kInline;
  if (faces.count * 2 > kShort) {
    seen.clear();
    for (const int32_t f : faces)
      for (const int32_t b : m.faces[f].v)
        if (b > a)
          seen.push_back(b);
    std::sort(seen.begin(), seen.end());
    const auto end = std::unique(seen.begin(), seen.end());
    for (auto b = seen.begin(); b != end; ++b)
      add(edgeKey(a, *b));
    return;
  }
  int32_t highs[kShort];
  int32_t count = 0;
  for (const int32_t f : faces)
    for (const int32_t b : m.faces[f].v) {
      if (b <= a || std::find(highs, highs + count, b) != highs + count)
        continue;
      highs[count++] = b;
      add(edgeKey(a, b));
    }
}

} // namespace

void EdgeCollapseSimplifier::findComponents(const std::vector<std::unique_ptr<CollapseComponent>> &components,
                                            LargePageTable<int32_t> &vertexComponent) {
  const PreviewMesh &m = *mesh;
  // Vertices and faces of one component come in long runs: one addition
  // per run.
  struct RunCounter {
    int32_t CollapseComponent::*field;
    const std::vector<std::unique_ptr<CollapseComponent>> &components;
    int32_t current = -1, run = 0;
    void add(int32_t c) {
      if (c != current) {
        flush();
        current = c;
        run = 0;
      }
      ++run;
    }
    void flush() {
      if (run > 0 && current >= 0)
        std::atomic_ref<int32_t>((*components[static_cast<size_t>(current)]).*field)
            .fetch_add(run, std::memory_order_relaxed);
    }
  };
  // Roots were given theirs by the caller; any other vertex has a face.
  forEachSetupChunk(m.vertices.count, [&](int64_t begin, int64_t end) {
    RunCounter vertices{&CollapseComponent::vertexCount, components};
    for (int64_t v = begin; v < end; ++v) {
      const int32_t root = findRoot(vertexComponents, static_cast<int32_t>(v));
      if (root != v)
        vertexComponent[static_cast<int32_t>(v)] = vertexComponent[root];
      vertices.add(vertexComponent[static_cast<int32_t>(v)]);
    }
    vertices.flush();
  });
  forEachSetupChunk(m.faces.count, [&](int64_t begin, int64_t end) {
    RunCounter faces{&CollapseComponent::faceCount, components};
    for (int64_t f = begin; f < end; ++f)
      faces.add(vertexComponent[m.faces[static_cast<int32_t>(f)].v[0]]);
    faces.flush();
  });
}

void EdgeCollapseSimplifier::addEdgeKeys(EdgeHeap *const *heaps, const LargePageTable<int32_t> &vertexComponent) {
  const PreviewMesh &m = *mesh;
  if (setupPool(m.vertices.count)) {
    enterEdgeKeys(heaps, vertexComponent, listEdgeKeys());
    return;
  }
  // One thread: the faces' edges in face order, each entered unless its
  // heap holds it already, costs less than listing them first.
  for (int32_t f = 0; f < m.faces.count; ++f) {
    if (f + kAhead < m.faces.count) {
      const FaceRecord &ahead = m.faces[f + kAhead];
      const EdgeMap &map = *heaps[vertexComponent[ahead.v[0]]]->map;
      map.prefetch(edgeKey(ahead.v[0], ahead.v[1]));
      map.prefetch(edgeKey(ahead.v[1], ahead.v[2]));
      map.prefetch(edgeKey(ahead.v[0], ahead.v[2]));
    }
    const FaceRecord &face = m.faces[f];
    EdgeHeap &heap = *heaps[vertexComponent[face.v[0]]];
    const int32_t pairs[3][2] = {{face.v[0], face.v[1]}, {face.v[1], face.v[2]}, {face.v[0], face.v[2]}};
    for (const auto &p : pairs) {
      if (p[0] == p[1] || heap.contains(edgeKey(p[0], p[1])))
        continue;
      EdgeRecord record;
      record.lowVertex = std::min(p[0], p[1]);
      record.highVertex = std::max(p[0], p[1]);
      heap.pushUnordered(record);
    }
  }
}

EdgeKeyList EdgeCollapseSimplifier::listEdgeKeys(int reserved) {
  const PreviewMesh &m = *mesh;
  const int32_t n = m.vertices.count;
  // Counted first, so that the keys go into one table allocated once.
  std::vector<int64_t> offsets(static_cast<size_t>(chunkCount(n, kSetupChunk)) + 1, 0);
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    std::vector<int32_t> seen;
    int64_t count = 0;
    for (int64_t a = begin; a < end; ++a)
      forLowEdges(m, vertexFaces[a], static_cast<int32_t>(a), seen, [&](EdgeKey) { ++count; });
    offsets[static_cast<size_t>(begin / kSetupChunk) + 1] = count;
  }, reserved);
  for (size_t c = 1; c < offsets.size(); ++c)
    offsets[c] += offsets[c - 1];
  EdgeKeyList list;
  list.count = static_cast<size_t>(offsets.back());
  list.keys.reset(new EdgeKey[list.count]);
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    std::vector<int32_t> seen;
    EdgeKey *out = list.keys.get() + offsets[static_cast<size_t>(begin / kSetupChunk)];
    for (int64_t a = begin; a < end; ++a)
      forLowEdges(m, vertexFaces[a], static_cast<int32_t>(a), seen, [&](EdgeKey key) { *out++ = key; });
  }, reserved);
  return list;
}

// Keys come by low vertex, which the map keeps on neighbouring lines.
void EdgeCollapseSimplifier::enterEdgeKeys(EdgeHeap *const *heaps, const LargePageTable<int32_t> &vertexComponent,
                                           const EdgeKeyList &list) {
  const EdgeKey *keys = list.keys.get();
  for (size_t i = 0; i < list.count; ++i) {
    if (i + size_t(kAhead) < list.count) {
      const EdgeKey ahead = keys[i + size_t(kAhead)];
      heaps[vertexComponent[keyLow(ahead)]]->map->prefetch(ahead);
    }
    EdgeRecord record;
    record.lowVertex = keyLow(keys[i]);
    record.highVertex = keyHigh(keys[i]);
    heaps[vertexComponent[record.lowVertex]]->pushUnordered(record);
  }
}

} // namespace ZnUtils
