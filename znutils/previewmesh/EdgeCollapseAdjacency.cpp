// Adjacency of the edge-collapse simplifier: each vertex's faces, the
// components, the face normals and the border flags. A large mesh is
// worked on by the pool in chunks; every pass writes either only its own
// chunk's entries or shared entries atomically, and each vertex's face
// list ends in ascending face order, so the result is the same on any
// number of threads.

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SideTask.h"
#include "znutils/previewmesh/UnitBox.h"
#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

int32_t fetchAdd(int32_t &value) { return std::atomic_ref<int32_t>(value).fetch_add(1, std::memory_order_relaxed); }

/// Ascending. The lists are short; a face with a repeated corner is listed
/// twice, side by side, as the serial fill lists it.
void sortList(EdgeCollapseFaceList &list) {
  if (list.count > 32) {
    std::sort(list.begin(), list.end());
    return;
  }
  for (int32_t i = 1; i < list.count; ++i) {
    const int32_t f = list[i];
    int32_t j = i;
    for (; j > 0 && list[j - 1] > f; --j)
      list[j] = list[j - 1];
    list[j] = f;
  }
}

/// Root of i, halving the path on the way (the table is the caller's
/// alone while the faces are united).
inline int32_t rootOf(int32_t *parent, int32_t i) {
  for (int32_t p = parent[i]; p != -1; p = parent[i]) {
    const int32_t g = parent[p];
    if (g == -1)
      return p;
    parent[i] = g;
    i = g;
  }
  return i;
}

/// The faces' components, united in face order: which vertex ends as a
/// root depends on the order of the unions, not on how paths are
/// shortened. unite(v0, v1) leaves v1's root where it was, so the second
/// union searches v2 alone.
void uniteFaces(ParentTable &parents, const LargePageTable<FaceRecord> &faces) {
  int32_t *parent = parents.data;
  for (const FaceRecord &face : faces) {
    const int32_t r0 = rootOf(parent, face.v[0]), r1 = rootOf(parent, face.v[1]);
    if (r0 != r1)
      parent[r0] = r1;
    const int32_t r2 = rootOf(parent, face.v[2]);
    if (r1 != r2)
      parent[r1] = r2;
  }
}

} // namespace

void FaceListArrayDeleter::operator()(EdgeCollapseFaceList *lists) const noexcept {
  for (size_t i = 0; i < count; ++i)
    lists[i].~EdgeCollapseFaceList();
  ::operator delete[](lists, std::align_val_t(alignof(EdgeCollapseFaceList)));
}

WinThreadManager *EdgeCollapseSimplifier::setupPool(int64_t count) {
  constexpr int64_t kParallelFrom = 2 * kSetupChunk; // smaller steps stay on the calling thread
  if (count < kParallelFrom || threadCount == 1)
    return nullptr;
  if (!pool_)
    pool_ = createWinThreadManager(); // null: the calling thread does it all
  return pool_;
}

void EdgeCollapseSimplifier::forEachSetupChunk(int64_t count, const std::function<void(int64_t, int64_t)> &fn,
                                               int reserved) {
  WinThreadManager *pool = setupPool(count);
  int threads = static_cast<int>(threadCount);
  if (pool && reserved > 0)
    threads = std::max(1, (threads > 0 ? threads : getNumDefaultThreads()) - reserved);
  forEachChunk(pool, threads, count, kSetupChunk, [&fn](int64_t begin, int64_t end, int64_t) { fn(begin, end); });
}

double EdgeCollapseSimplifier::enterUnitBox(Bounds &bounds) {
  PreviewMesh &m = *mesh;
  const int32_t n = m.vertices.count;
  std::vector<Bounds> parts(static_cast<size_t>(chunkCount(n, kSetupChunk)));
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    parts[static_cast<size_t>(begin / kSetupChunk)] = computeBounds(m.vertices.data + begin, m.vertices.data + end);
  });
  bounds = Bounds();
  for (const Bounds &part : parts)
    bounds = mergeBounds(bounds, part);
  bounds = unitBoxBounds(m.vertices.data, m.vertices.data + m.vertices.count, bounds);
  float extent;
  const float scale = unitBoxScale(bounds, &extent);
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    normalizeToUnitBox(m.vertices.data + begin, m.vertices.data + end, bounds, scale);
  });
  return extent;
}

void EdgeCollapseSimplifier::buildAdjacency() {
  buildFaceLists();
  buildBorders();
}

void EdgeCollapseSimplifier::buildFaceLists() {
  PreviewMesh &m = *mesh;
  const int32_t n = m.vertices.count, faceCount = m.faces.count;
  WinThreadManager *pool = setupPool(faceCount);
  vertexComponents.setCountOrThrow(n);
  border.setCountOrThrow(n);
  hubs_.setCountOrThrow(n);
  LargePageTable<int32_t> degree(-1);
  degree.setCountOrThrow(n);
  vertexFaces.reset();
  auto *lists = static_cast<EdgeCollapseFaceList *>(::operator new[](
      sizeof(EdgeCollapseFaceList) * static_cast<size_t>(n), std::align_val_t(alignof(EdgeCollapseFaceList))));
  vertexFaces = FaceListArray(lists, FaceListArrayDeleter{0}); // none to destroy until all are made
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    for (int64_t v = begin; v < end; ++v) {
      new (&lists[v]) EdgeCollapseFaceList();
      vertexComponents[v] = -1;
      border[v] = 0;
      degree[v] = 0;
    }
  });
  vertexFaces.get_deleter().count = static_cast<size_t>(n);

  // The unions need only the corners: they run beside the lists, which
  // read the corners too and write no parent.
  SideTask components(pool, [&] { uniteFaces(vertexComponents, m.faces); });
  const int others = pool ? 1 : 0; // the worker the unions take

  // Exact-size lists: degrees first, so each list is allocated once.
  if (!pool) {
    for (const FaceRecord &face : m.faces)
      for (const int32_t v : face.v)
        ++degree[v];
  } else {
    forEachSetupChunk(faceCount, [&](int64_t begin, int64_t end) {
      for (int64_t f = begin; f < end; ++f)
        for (const int32_t v : m.faces[f].v)
          fetchAdd(degree[v]);
    }, others);
  }
  uint8_t longLists = 0, hubLists = 0;
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    bool anyLong = false, anyHub = false;
    for (int64_t v = begin; v < end; ++v) {
      vertexFaces[v].reserve(degree[v]);
      anyLong |= degree[v] >= kLongList;
      hubs_[v] = degree[v] >= kHubList;
      anyHub |= hubs_[v] != 0;
    }
    if (anyLong)
      std::atomic_ref<uint8_t>(longLists).store(1, std::memory_order_relaxed);
    if (anyHub)
      std::atomic_ref<uint8_t>(hubLists).store(1, std::memory_order_relaxed);
  }, others);
  degree.freeMem();
  lazyCosts_ = false;
  if (longLists)
    noteLongList();
  auto setNormal = [&](int32_t f) {
    FaceRecord &face = m.faces[f];
    face.normal = faceNormalSingle(m.vertices[face.v[0]], m.vertices[face.v[1]], m.vertices[face.v[2]]);
  };
  if (!pool) {
    for (int32_t f = 0; f < faceCount; ++f) {
      setNormal(f);
      for (const int32_t v : m.faces[f].v)
        vertexFaces[v].append(f); // within the reserved size
    }
  } else {
    // Each entry's place comes from its list's count, taken atomically: the
    // lists hold the right faces in some order, sorted next.
    forEachSetupChunk(faceCount, [&](int64_t begin, int64_t end) {
      for (int64_t f = begin; f < end; ++f) {
        setNormal(static_cast<int32_t>(f));
        for (const int32_t v : m.faces[f].v) {
          EdgeCollapseFaceList &list = vertexFaces[v];
          list[fetchAdd(list.count)] = static_cast<int32_t>(f);
        }
      }
    }, others);
    forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
      for (int64_t v = begin; v < end; ++v)
        sortList(vertexFaces[v]);
    }, others);
  }
  makeInitialHubs(hubLists != 0);

  components.join();
}

namespace {

/// The faces of one vertex p, summarised so that whether another face
/// shares an edge (p, q) takes two binary searches instead of a walk over
/// all of p's faces. Every face of p's list holds p once, twice or three
/// times; with k(g, x) the corners of g that are x, the six comparisons of
/// g's corners with (p, q) match exactly twice when
///   q == p: k(g, p) == 1;
///   q != p: k(g, p) == 1 and k(g, q) == 1, or k(g, p) == 2 and k(g, q) == 0.
/// A list names a face once per corner that is p.
class SharedEdgeIndex {
public:
  void build(const LargePageTable<FaceRecord> &faces, const EdgeCollapseFaceList &list, int32_t p) {
    single_ = 0;
    doubleFaces_ = 0;
    singleOthers_.clear();
    doubleThirds_.clear();
    for (const int32_t g : list) {
      const FaceRecord &face = faces[g];
      const int k = corners(face, p);
      if (k == 1) {
        ++single_;
        const int32_t u = face.v[0] == p ? face.v[1] : face.v[0];
        const int32_t w = face.v[2] == p ? face.v[1] : face.v[2];
        if (u != w) { // a corner listed twice is not a shared end
          singleOthers_.push_back(u);
          singleOthers_.push_back(w);
        }
      } else if (k == 2) {
        ++doubleFaces_; // listed twice: halved below
        doubleThirds_.push_back(face.v[0] != p ? face.v[0] : face.v[1] != p ? face.v[1] : face.v[2]);
      }
    }
    doubleFaces_ /= 2;
    std::sort(singleOthers_.begin(), singleOthers_.end());
    std::sort(doubleThirds_.begin(), doubleThirds_.end());
  }

  /// Whether a face of the list other than f shares edge (p, q) of f.
  bool shared(const FaceRecord &f, int32_t p, int32_t q) const {
    if (q == p)
      return single_ > 0; // f holds p twice, so is not among them
    int64_t count = occurrences(singleOthers_, q);
    const int k = corners(f, p);
    if (k == 1 && corners(f, q) == 1)
      --count; // f itself
    // Faces holding p twice and not q; f, when one of them, holds q.
    count += doubleFaces_ - occurrences(doubleThirds_, q) / 2;
    return count > 0;
  }

private:
  static int corners(const FaceRecord &face, int32_t x) {
    return (face.v[0] == x) + (face.v[1] == x) + (face.v[2] == x);
  }
  static int64_t occurrences(const std::vector<int32_t> &sorted, int32_t x) {
    const auto range = std::equal_range(sorted.begin(), sorted.end(), x);
    return range.second - range.first;
  }

  int64_t single_ = 0;
  int64_t doubleFaces_ = 0;
  std::vector<int32_t> singleOthers_; // the other corners of faces holding p once
  std::vector<int32_t> doubleThirds_; // the third corner of faces holding p twice, per listing
};

} // namespace

void EdgeCollapseSimplifier::buildBorders(int reserved) {
  const PreviewMesh &m = *mesh;
  const int32_t n = m.vertices.count;
  // Edge (a, b) of face f lies on the border when no other face listed by
  // the edge's first end has exactly two of the six comparisons of its
  // corners with the two ends matching. Each vertex checks the edges it is
  // the first end of, so its list and faces are read once for all of them.
  auto setBorder = [&](int32_t v) { std::atomic_ref<uint8_t>(border[v]).store(1, std::memory_order_relaxed); };
  forEachSetupChunk(n, [&](int64_t begin, int64_t end) {
    constexpr int32_t kShort = EdgeCollapseFaceList::kInline;
    int32_t others[2 * kShort]; // the corners besides p of p's faces
    SharedEdgeIndex index;      // for long lists and faces with a repeated corner
    for (int64_t k = begin; k < end; ++k) {
      const int32_t p = static_cast<int32_t>(k);
      const EdgeCollapseFaceList &list = vertexFaces[p];
      // When each of p's faces has three distinct corners, each lists p
      // once, and another face shares edge (p, q) exactly when q is a
      // corner of two of p's faces.
      bool plain = list.count <= kShort;
      int32_t count = 0;
      for (int32_t i = 0; plain && i < list.count; ++i) {
        const FaceRecord &face = m.faces[list[i]];
        plain = face.v[0] != face.v[1] && face.v[0] != face.v[2] && face.v[1] != face.v[2];
        for (const int32_t v : face.v)
          if (v != p)
            others[count++] = v;
      }
      auto checkPlain = [&](int32_t q) {
        int32_t seen = 0;
        for (int32_t i = 0; i < count; ++i)
          seen += others[i] == q;
        if (seen < 2) {
          setBorder(p);
          setBorder(q);
        }
      };
      if (!plain && list.count > 0)
        index.build(m.faces, list, p);
      for (const int32_t f : list) {
        const FaceRecord &face = m.faces[f];
        const int32_t a = face.v[0], b = face.v[1], c = face.v[2];
        if (plain) {
          // p is the first end of (a, b) and (a, c) as a, of (b, c) as b.
          if (a == p) {
            checkPlain(b);
            checkPlain(c);
          } else if (b == p) {
            checkPlain(c);
          }
          continue;
        }
        // The edges whose first end is p: (a, b) and (a, c) when a is p,
        // (b, c) when b is p.
        const int32_t ends[3][3] = {{a, b, a}, {b, c, b}, {a, c, a}};
        for (const auto &e : ends)
          if (e[2] == p && !index.shared(face, e[0], e[1])) {
            setBorder(e[0]);
            setBorder(e[1]);
          }
      }
    }
  }, reserved);
}

} // namespace ZnUtils
