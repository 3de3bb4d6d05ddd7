/*
 * Turns triangles into polygons in two stages. A union-find first joins triangles that meet at an
 * edge hidden on both sides, then the assembler takes each group in order of its smallest triangle
 * and writes a vertex loop and a triangle list. Loops are built at the end of the shared storage
 * and cut off again if they fail the checks, after which the group's triangles are recorded one by
 * one. Records hold offsets until finish() turns them into pointers, so finish() must come after
 * the last group.
 */
#include "znutils/meshfile/views/TriangleGroups.h"

#include <algorithm>
#include <vector>

#include "znutils/core/HashMap.h"

namespace ZnUtils {

namespace {

struct EdgeKey {
  int32_t low;
  int32_t high;
};

/// A visible polygon edge in its triangle's own direction.
struct DirectedEdge {
  int32_t from;
  int32_t to;
};

// Ordering the two ends gives neighbouring triangles the same key even though they normally run
// along a shared edge in opposite directions: 0 to 2 and 2 to 0 both become {0, 2}.
EdgeKey orderedEdge(int32_t a, int32_t b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

/// Union-find over triangles. The root of a group is its smallest member.
/// After `finish`, every member's parent is its root and `next` links the
/// members in ascending order starting at the root. Joining is near
/// constant time, so a polygon of many triangles costs no more than its
/// triangles.
class TriangleUnion {
public:
  explicit TriangleUnion(int32_t n) : parent_(size_t(n), -1), next_(size_t(n), -1) {}

  // The first loop finds the root, the second points every triangle on the way straight at it,
  // which keeps later lookups short.
  int32_t root(int32_t t) {
    int32_t r = t;
    while (parent_[size_t(r)] != -1)
      r = parent_[size_t(r)];
    while (parent_[size_t(t)] != -1) { // path compression
      const int32_t up = parent_[size_t(t)];
      parent_[size_t(t)] = r;
      t = up;
    }
    return r;
  }

  /// Joins the groups of two roots; returns the new (smaller) root.
  int32_t merge(int32_t a, int32_t b) {
    if (a == b)
      return a;
    if (b < a)
      std::swap(a, b);
    // The larger root goes under the smaller, which keeps each root the smallest member. finish()
    // depends on that.
    parent_[size_t(b)] = a;
    return a;
  }

  void finish() {
    std::vector<int32_t> last(parent_.size(), -1);
    // Going upwards, a root is met before its other members, so last[r] is already set when the
    // first of them is linked. For the group {2, 5, 9} this gives next 2 to 5 and 5 to 9.
    for (int32_t t = 0; t < int32_t(parent_.size()); ++t) {
      const int32_t r = root(t);
      if (r != t) {
        next_[size_t(last[size_t(r)])] = t;
        parent_[size_t(t)] = r;
      }
      last[size_t(r)] = t;
    }
  }

  bool isRoot(int32_t t) const { return parent_[size_t(t)] == -1; }
  int32_t next(int32_t t) const { return next_[size_t(t)]; }

private:
  std::vector<int32_t> parent_;
  std::vector<int32_t> next_;
};

void groupTriangles(MeshInfoSubdiv &view, const int32_t *faces, int32_t numFaces, TriangleUnion &groups) {
  HashMap<EdgeKey, int32_t> open(10, 0.8f, 0.25f);
  for (int32_t t = 0; t < numFaces; ++t) {
    int32_t current = t;
    EdgeKey pending[3];
    int pendingCount = 0;
    for (int32_t e = 0; e < 3; ++e) {
      if (view.getEdgeVisibility(t, e) != 0)
        continue;
      const EdgeKey key = orderedEdge(faces[3 * t + e], faces[3 * t + (e + 1) % 3]);
      // A match uses up the open edge, so the two triangles on it are joined and a third one with
      // the same hidden edge starts waiting afresh.
      if (int32_t *partner = open.findValue(key)) {
        const int32_t other = *partner;
        open.remove(key);
        current = groups.merge(groups.root(other), groups.root(current));
      } else {
        pending[pendingCount++] = key;
      }
    }
    // Edges are opened only after all three have been looked up, so a triangle that names the same
    // edge twice cannot be matched with itself.
    for (int i = 0; i < pendingCount; ++i)
      open.findOrInsert(pending[i], current);
  }
  groups.finish();
}

/// Builds polygon loops group by group into the output storage.
class PolygonAssembler {
public:
  PolygonAssembler(MeshInfoSubdiv &view, const int32_t *faces, int32_t numVerts, MeshPolygons &out)
      : view_(view), faces_(faces), out_(out), slots_(size_t(numVerts) * 2, -1), stamp_(size_t(numVerts), 0) {
    starts_ = view.getPolygonStarts();
  }

  void addGroup(const std::vector<int32_t> &tris) {
    const size_t vertexBase = out_.vertexStorage.size();
    const int32_t j = int32_t(tris.size());
    bool wellFormed = true;
    if (j == 1)
      appendCorners(tris[0]);
    else if (j == 2)
      wellFormed = appendPair(tris[0], tris[1]);
    else
      wellFormed = appendWalk(tris);
    if (wellFormed)
      wellFormed = distinct(vertexBase);
    if (j >= 3) {
      // A polygon start is used up for every group of three or more triangles, even one that fails
      // the checks. Otherwise the starts after it would be applied to the wrong groups.
      const int32_t start = nextStart_ < starts_.count ? starts_[nextStart_++] : -1;
      if (wellFormed && start >= 0)
        rotateTo(vertexBase, start);
    }
    // Drops the rejected loop, including a partly written one, and records each triangle by itself
    // with its three corners.
    if (!wellFormed) {
      out_.vertexStorage.resize(vertexBase);
      for (int32_t t : tris) {
        const size_t base = out_.vertexStorage.size();
        appendCorners(t);
        record(base, 3, &t, 1);
      }
      return;
    }
    record(vertexBase, int32_t(out_.vertexStorage.size() - vertexBase), tris.data(), j);
  }

  /// Points the records into the (now final) storage.
  void finish() {
    // Pointers are set only now because the vectors may move their contents while they grow.
    for (size_t i = 0; i < out_.polygonList.size(); ++i) {
      out_.polygonList[i].verts = out_.vertexStorage.data() + offsets_[i].first;
      out_.polygonList[i].tris = out_.triangleStorage.data() + offsets_[i].second;
    }
    out_.numPolygons = int32_t(out_.polygonList.size());
  }

private:
  int32_t corner(int32_t t, int32_t k) const { return faces_[3 * t + k]; }

  void appendCorners(int32_t t) {
    for (int32_t k = 0; k < 3; ++k)
      out_.vertexStorage.push_back(corner(t, k));
  }

  bool appendPair(int32_t first, int32_t second) {
    appendCorners(first);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t v = corner(second, k);
      if (v != corner(first, 0) && v != corner(first, 1) && v != corner(first, 2)) {
        out_.vertexStorage.push_back(v);
        return true;
      }
    }
    return false;
  }

  void registerEdge(int32_t v, int32_t edge) {
    int32_t *s = &slots_[size_t(v) * 2];
    if (s[0] == -1)
      s[0] = edge;
    else
      s[1] = edge;
  }

  /// Walks the group's visible edges from the first one; true when the walk
  /// closes after exactly (triangles + 2) vertices.
  bool appendWalk(const std::vector<int32_t> &tris) {
    edges_.clear();
    for (int32_t t : tris)
      for (int32_t e = 0; e < 3; ++e)
        if (view_.getEdgeVisibility(t, e) != 0)
          edges_.push_back({corner(t, e), corner(t, (e + 1) % 3)});
    if (edges_.empty())
      return false;
    for (size_t i = 0; i < edges_.size(); ++i) {
      registerEdge(edges_[i].from, int32_t(i));
      registerEdge(edges_[i].to, int32_t(i));
    }
    // Joining n triangles in a chain hides 2(n - 1) of their 3n edge sides and leaves n + 2
    // visible. For a pentagon cut into (0,1,2), (0,2,3) and (0,3,4) the limit is 5, and the walk
    // writes 0, 1, 2, 3, 4 before it is back at 0.
    const int32_t limit = int32_t(tris.size()) + 2;
    const int32_t start = edges_[0].from;
    int32_t vertex = start, edge = 0, written = 0;
    bool closed = false;
    while (written < limit) {
      out_.vertexStorage.push_back(vertex);
      ++written;
      const int32_t other = edges_[size_t(edge)].from == vertex ? edges_[size_t(edge)].to : edges_[size_t(edge)].from;
      if (other == start) {
        closed = true;
        break;
      }
      const int32_t *s = &slots_[size_t(other) * 2];
      const int32_t following = s[0] == edge ? s[1] : s[0];
      // The walk stops at a vertex with no second visible edge, or at an edge whose two ends are
      // the same vertex, since neither leads on.
      if (following == -1 || following == edge)
        break;
      vertex = other;
      edge = following;
    }
    // Resets just the vertices this group touched, so the cost follows the group and not the mesh.
    // The next walk needs its slots at -1.
    for (const DirectedEdge &e : edges_) {
      slots_[size_t(e.from) * 2] = slots_[size_t(e.from) * 2 + 1] = -1;
      slots_[size_t(e.to) * 2] = slots_[size_t(e.to) * 2 + 1] = -1;
    }
    return closed && written == limit;
  }

  bool distinct(size_t base) {
    // A new stamp value for each call makes all older marks invalid without clearing the array.
    // Marks start at 0 and the first value used is 1.
    ++stampValue_;
    for (size_t i = base; i < out_.vertexStorage.size(); ++i) {
      int32_t &s = stamp_[size_t(out_.vertexStorage[i])];
      if (s == stampValue_)
        return false;
      s = stampValue_;
    }
    return true;
  }

  void rotateTo(size_t base, int32_t start) {
    auto first = out_.vertexStorage.begin() + std::ptrdiff_t(base);
    auto found = std::find(first, out_.vertexStorage.end(), start);
    if (found != out_.vertexStorage.end())
      std::rotate(first, found, out_.vertexStorage.end());
  }

  void record(size_t vertexBase, int32_t numVerts, const int32_t *tris, int32_t count) {
    offsets_.push_back({vertexBase, out_.triangleStorage.size()});
    out_.triangleStorage.insert(out_.triangleStorage.end(), tris, tris + count);
    out_.polygonList.push_back(MeshPolygon{numVerts, nullptr, nullptr});
  }

  MeshInfoSubdiv &view_;
  const int32_t *faces_;
  MeshPolygons &out_;
  PtrArray<int32_t> starts_;
  int32_t nextStart_ = 0;
  std::vector<int32_t> slots_; ///< two edge slots per vertex
  std::vector<int32_t> stamp_;
  int32_t stampValue_ = 0;
  std::vector<DirectedEdge> edges_;
  std::vector<std::pair<size_t, size_t>> offsets_;
};

} // namespace

bool buildTriangleGroups(MeshInfoSubdiv &view, MeshPolygons &out) {
  out.clear();
  const int32_t numFaces = view.getNumFaces();
  const int32_t numVerts = view.getNumVerts();
  const int32_t *faces = view.getFaces();
  // A view without faces succeeds with no polygons, while a positive face count without an index
  // array fails.
  if (numFaces <= 0 || !faces)
    return numFaces <= 0;
  // The assembler uses vertex numbers as direct indices into its per-vertex arrays, so they are
  // checked before anything is built.
  for (int64_t i = 0; i < int64_t(numFaces) * 3; ++i)
    if (faces[i] < 0 || faces[i] >= numVerts)
      return false;

  TriangleUnion groups(numFaces);
  groupTriangles(view, faces, numFaces, groups);

  // A group of n triangles needs n + 2 loop entries, at most 3n, so three per triangle is enough:
  // ten separate triangles take 30 and one group of ten takes 12.
  out.vertexStorage.reserve(size_t(numFaces) + 2 * size_t(numFaces));
  out.triangleStorage.reserve(size_t(numFaces));
  PolygonAssembler assembler(view, faces, numVerts, out);
  std::vector<int32_t> members;
  for (int32_t r = 0; r < numFaces; ++r) {
    if (!groups.isRoot(r))
      continue;
    members.clear();
    for (int32_t m = r; m != -1; m = groups.next(m))
      members.push_back(m);
    assembler.addGroup(members);
  }
  assembler.finish();
  return true;
}

} // namespace ZnUtils
