/*
 * Sorts the polygon edges of a topology into a half-edge table, where equal edges lie side by
 * side, and reads from the run lengths which edges are open, shared by two polygons or shared by
 * more. makeManifold turns this into split flags, hands out copies of the flagged vertices,
 * rewrites polygon loops and crease arrays to the new numbering and commits last. The tables are
 * kept once built and use vertex indices as subscripts unchecked, so isValid and
 * dropInconsistentCreases belong before them.
 */
#include "znutils/subdivision/TopologyDescriptor.h"

#include <algorithm>
#include <vector>

namespace ZnUtils {

namespace {

bool zeroed(Table<int32_t> &t, int32_t n) {
  if (!t.setCount(n, true))
    return false;
  std::fill(t.begin(), t.end(), 0);
  return true;
}

bool sameEdge(const HalfEdge &a, const HalfEdge &b) {
  return a.lowVertex == b.lowVertex && a.highVertex == b.highVertex;
}

bool inRange(const PtrArray<int32_t> &indices, int32_t numVerts) {
  for (int32_t v : indices)
    if (v < 0 || v >= numVerts)
      return false;
  return true;
}

} // namespace

// The counts come from the view, because the pure virtual getters cannot be called while the base
// part is under construction. Negative corner counts add nothing, and the 64-bit sum is capped at
// INT32_MAX.
TopologyDescriptor::TopologyDescriptor(MeshInfoSubdiv *view) : mesh(view) {
  const MeshPolygon *polygons = view->getPolygons();
  int64_t sum = 0;
  for (int32_t p = 0, n = view->getNumPolygons(); p < n && polygons; ++p)
    sum += std::max<int32_t>(polygons[p].numVerts, 0);
  numFaceVerts = int32_t(std::min<int64_t>(sum, INT32_MAX));
}

// A value belongs to one vertex or to one pair of indices, so 3 edge values need 6 indices. One
// bad index drops both arrays, because the remap steps use the indices as subscripts.
void TopologyDescriptor::dropInconsistentCreases() {
  const int32_t nv = getNumVertices();
  if (creaseVertices.count != creaseVertexValues.count || !inRange(creaseVertices, nv)) {
    creaseVertices.release();
    creaseVertexValues.release();
  }
  if (creaseEdges.count != 2 * creaseEdgeValues.count || !inRange(creaseEdges, nv)) {
    creaseEdges.release();
    creaseEdgeValues.release();
  }
}

// A polygon of n corners owns n - 2 triangles, so a quad lists 2. The covered flags refuse a
// triangle listed twice, and the final sum then proves that none is left out. Corners are tested
// for range only: a polygon that repeats a vertex passes.
bool TopologyDescriptor::isValid() {
  const int32_t np = getNumPolygons(), nt = getNumTriangles(), nv = getNumVertices();
  MeshPolygon *polygons = getPolygons();
  const int32_t *triangles = getTriangles();
  if (np < 0 || nt < 0 || nv < 0 || (np && !polygons) || (nt && !triangles))
    return false;
  for (int64_t i = 0; i < int64_t(nt) * 3; ++i)
    if (triangles[i] < 0 || triangles[i] >= nv)
      return false;
  std::vector<uint8_t> covered(size_t(nt), 0);
  int64_t triangleSum = 0;
  for (int32_t p = 0; p < np; ++p) {
    const MeshPolygon &poly = polygons[p];
    if (poly.numVerts < 3 || !poly.verts || !poly.tris)
      return false;
    for (int32_t j = 0; j < poly.numVerts; ++j) {
      const int32_t v = poly.verts[j];
      if (v < 0 || v >= nv)
        return false;
    }
    for (int32_t k = 0; k < poly.numVerts - 2; ++k) {
      const int32_t t = poly.tris[k];
      if (t < 0 || t >= nt || covered[size_t(t)])
        return false;
      covered[size_t(t)] = 1;
    }
    triangleSum += poly.numVerts - 2;
  }
  return triangleSum == nt;
}

// Enters each loop edge with its lower vertex first, so polygons that run along it in opposite
// directions get equal keys. The polygon (0, 1, 4, 3) yields (0, 1), (1, 4), (3, 4) and (0, 3),
// the last from corner 3 back to corner 0.
bool TopologyDescriptor::buildHalfEdges() {
  if (halfEdges.count)
    return true;
  const int32_t np = getNumPolygons(), nv = getNumVertices();
  const MeshPolygon *polygons = getPolygons();
  std::vector<HalfEdge> entries;
  entries.reserve(size_t(numFaceVerts));
  for (int32_t i = 0; i < np; ++i) {
    const MeshPolygon &poly = polygons[i];
    for (int32_t j = 0; j < poly.numVerts; ++j) {
      const int32_t a = poly.verts[j], b = poly.verts[(j + 1) % poly.numVerts];
      entries.push_back({std::min(a, b), std::max(a, b), i, j});
    }
  }
  // Counting sort by the low vertex (stable), then each run by the high one.
  std::vector<int32_t> start(size_t(nv) + 1, 0);
  for (const HalfEdge &e : entries)
    ++start[size_t(e.lowVertex) + 1];
  // After the prefix sum, start[v] is the first slot of the edges with low vertex v, and start[v +
  // 1] the slot after them.
  for (int32_t v = 0; v < nv; ++v)
    start[size_t(v) + 1] += start[size_t(v)];
  if (!halfEdges.setCount(int32_t(entries.size()), true))
    return false;
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (const HalfEdge &e : entries)
    halfEdges[fill[size_t(e.lowVertex)]++] = e;
  for (int32_t v = 0; v < nv; ++v)
    std::sort(halfEdges.begin() + start[size_t(v)], halfEdges.begin() + start[size_t(v) + 1],
              [](const HalfEdge &a, const HalfEdge &b) { return a.highVertex < b.highVertex; });
  return true;
}

// A run of length 1 is an open edge and counts at both ends, so a vertex on a plain border gets 2.
// halfEdges has to be filled first: without it the counts would be all zero and then be kept.
bool TopologyDescriptor::countBoundaryEdges() {
  if (boundaryEdgeCounts.count)
    return true;
  if (!zeroed(boundaryEdgeCounts, getNumVertices()))
    return false;
  for (int32_t i = 0; i < halfEdges.count;) {
    int32_t j = i + 1;
    while (j < halfEdges.count && sameEdge(halfEdges[i], halfEdges[j]))
      ++j;
    if (j - i == 1) {
      ++boundaryEdgeCounts[halfEdges[i].lowVertex];
      ++boundaryEdgeCounts[halfEdges[i].highVertex];
    }
    i = j;
  }
  return true;
}

// The groups point into halfEdges, so that table must not be resized while they are in use.
bool TopologyDescriptor::buildEdgeGroups() {
  if (edgeGroups.count)
    return true;
  int32_t runs = 0;
  for (int32_t i = 0; i < halfEdges.count; ++i)
    runs += i == 0 || !sameEdge(halfEdges[i - 1], halfEdges[i]);
  if (!edgeGroups.setCount(runs, true))
    return false;
  int32_t g = 0;
  for (int32_t i = 0; i < halfEdges.count;) {
    int32_t j = i + 1;
    while (j < halfEdges.count && sameEdge(halfEdges[i], halfEdges[j]))
      ++j;
    edgeGroups[g++] = EdgeGroup{j - i, &halfEdges[i]};
    i = j;
  }
  return true;
}

// Two triangles that meet in a single vertex give it 4 boundary edges, over the limit of 2. The
// steps depend on each other: propagateSplits completes splitFlags, splitVertices derives
// cornerUses and firstCopy from them, and both remaps read firstCopy. The commit comes after the
// last step that can fail.
TopologyDescriptor::Repair TopologyDescriptor::makeManifold() {
  if (!buildHalfEdges() || !countBoundaryEdges())
    return Repair::kOutOfMemory;
  const int32_t nv = getNumVertices();
  bool needed = false;
  for (int32_t v = 0; v < nv && !needed; ++v)
    needed = boundaryEdgeCounts[v] > 2;
  // Equal edges are adjacent, so entries i and i + 2 match exactly when three or more half-edges
  // share the edge.
  for (int32_t i = 0; i + 2 < halfEdges.count && !needed; ++i)
    needed = sameEdge(halfEdges[i], halfEdges[i + 2]);
  if (!needed)
    return Repair::kUnchanged;

  if (!buildEdgeGroups() || !zeroed(splitFlags, nv))
    return Repair::kOutOfMemory;
  for (const EdgeGroup &g : edgeGroups)
    if (g.numHalfEdges > 2)
      splitFlags[g.first->lowVertex] = splitFlags[g.first->highVertex] = 1;
  for (int32_t v = 0; v < nv; ++v)
    if (boundaryEdgeCounts[v] > 2)
      splitFlags[v] = 1;
  if (!propagateSplits() || !splitVertices() || !remapCorners() || !remapCreases())
    return Repair::kOutOfMemory;
  commitTopology();
  return Repair::kSplit;
}

// Splitting a vertex tears the two-polygon edges that meet there, and each torn edge gives the
// neighbour at its other end two boundary edges. An inner neighbour goes from 0 to 2 and stays
// whole; a second torn edge brings it to 4 and it is split as well. A border vertex starts at 2
// and is split by the first.
bool TopologyDescriptor::propagateSplits() {
  const int32_t nv = getNumVertices();
  // Edge groups touching each vertex, in group order.
  std::vector<int32_t> start(size_t(nv) + 1, 0);
  for (const EdgeGroup &g : edgeGroups) {
    ++start[size_t(g.first->lowVertex) + 1];
    ++start[size_t(g.first->highVertex) + 1];
  }
  for (int32_t v = 0; v < nv; ++v)
    start[size_t(v) + 1] += start[size_t(v)];
  std::vector<int32_t> touching(static_cast<size_t>(start[size_t(nv)]));
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (int32_t i = 0; i < edgeGroups.count; ++i) {
    touching[size_t(fill[size_t(edgeGroups[i].first->lowVertex)]++)] = i;
    touching[size_t(fill[size_t(edgeGroups[i].first->highVertex)]++)] = i;
  }
  std::vector<int32_t> counts(boundaryEdgeCounts.begin(), boundaryEdgeCounts.end());
  std::vector<int32_t> queue;
  for (int32_t v = 0; v < nv; ++v)
    if (splitFlags[v])
      queue.push_back(v);
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t v = queue[head];
    for (int32_t k = start[size_t(v)]; k < start[size_t(v) + 1]; ++k) {
      const EdgeGroup &g = edgeGroups[touching[size_t(k)]];
      // Open edges are already in the counts, and edges of more than two polygons have both ends
      // flagged beforehand.
      if (g.numHalfEdges != 2)
        continue;
      const int32_t w = g.first->lowVertex + g.first->highVertex - v;
      if (splitFlags[w])
        continue;
      counts[size_t(w)] += 2;
      if (counts[size_t(w)] > 2) {
        splitFlags[w] = 1;
        queue.push_back(w);
      }
    }
  }
  return true;
}

// firstCopy is a prefix sum in the new numbering: vertex v owns the copies from firstCopy[v] up
// to, not including, firstCopy[v + 1]. With 5 vertices and vertex 0 split over 2 corners it reads
// 0, 2, 3, 4, 5, 6. The loops are rewritten in place, after the allocations have succeeded.
bool TopologyDescriptor::splitVertices() {
  const int32_t nv = getNumVertices(), np = getNumPolygons(), nt = getNumTriangles();
  MeshPolygon *polygons = getPolygons();
  const int32_t *triangles = getTriangles();
  const Vector *positions = getVertices();
  if (!zeroed(cornerUses, nv) || !firstCopy.setCount(nv + 1, true))
    return false;
  for (int32_t p = 0; p < np; ++p)
    for (int32_t j = 0; j < polygons[p].numVerts; ++j)
      ++cornerUses[polygons[p].verts[j]];
  int64_t total = 0;
  for (int32_t v = 0; v < nv; ++v) {
    firstCopy[v] = int32_t(total);
    total += splitFlags[v] ? cornerUses[v] : 1;
  }
  if (total > INT32_MAX)
    return false;
  firstCopy[nv] = int32_t(total);

  splitVerts = PtrArray<Vector>::allocate(int32_t(total));
  splitFaces = PtrArray<int32_t>::allocate(3 * nt);
  if ((total && splitVerts.empty()) || (nt && splitFaces.empty()))
    return false;
  // Velocities are carried over only when there is exactly one for each vertex.
  const bool withVelocities = getNumVelocities() == nv && nv > 0 && getVelocities();
  const Vector *velocities = withVelocities ? getVelocities() : nullptr;
  if (withVelocities) {
    splitVelocities = PtrArray<Vector>::allocate(int32_t(total));
    if (total && splitVelocities.empty())
      return false;
  }
  auto place = [&](int32_t copy, int32_t v) {
    splitVerts[copy] = positions[v];
    if (velocities)
      splitVelocities[copy] = velocities[v];
  };
  std::vector<int32_t> next(firstCopy.begin(), firstCopy.end() - 1);
  for (int32_t v = 0; v < nv; ++v)
    if (!splitFlags[v])
      place(firstCopy[v], v); // also keeps vertices no polygon uses
  for (int32_t p = 0; p < np; ++p) {
    MeshPolygon &poly = polygons[p];
    // The triangles go first: next[v] is still the copy this polygon is about to take, and the
    // corner loop below moves it on.
    for (int32_t k = 0; k < poly.numVerts - 2; ++k) {
      const int32_t t = poly.tris[k];
      for (int32_t c = 0; c < 3; ++c)
        splitFaces[3 * t + c] = next[size_t(triangles[3 * t + c])];
    }
    for (int32_t j = 0; j < poly.numVerts; ++j) {
      const int32_t v = poly.verts[j];
      const int32_t h = next[size_t(v)];
      if (splitFlags[v]) {
        next[size_t(v)] = h + 1;
        place(h, v);
      }
      poly.verts[j] = h;
    }
  }
  return true;
}

// An old entry on a split vertex moves to its first copy, which later gets a second, pinned entry.
// Locals hold the old arrays, because resizeCreaseVertices replaces the members.
bool TopologyDescriptor::remapCorners() {
  const PtrArray<int32_t> oldVerts = creaseVertices;
  const PtrArray<float> oldValues = creaseVertexValues;
  const int32_t nv = splitFlags.count;
  int64_t n = oldVerts.count;
  for (int32_t v = 0; v < nv; ++v)
    if (splitFlags[v])
      n += cornerUses[v];
  if (n > INT32_MAX || !resizeCreaseVertices(int32_t(n)))
    return false;
  int32_t k = 0;
  for (int32_t i = 0; i < oldVerts.count; ++i, ++k) {
    creaseVertices[k] = firstCopy[oldVerts[i]];
    creaseVertexValues[k] = oldValues[i];
  }
  for (int32_t v = 0; v < nv; ++v)
    if (splitFlags[v])
      for (int32_t c = firstCopy[v]; c < firstCopy[v + 1]; ++c, ++k) {
        creaseVertices[k] = c;
        creaseVertexValues[k] = kPinnedSharpness;
      }
  return true;
}

// A crease with both ends split is dropped. With one end split into 3 copies it becomes 3 entries,
// from the whole end to each copy, whether or not a polygon edge joins them. The counting loop and
// the filling loop must follow the same rule, or the array size would not fit.
bool TopologyDescriptor::remapCreases() {
  if (creaseEdgeValues.empty())
    return true;
  const PtrArray<int32_t> oldEdges = creaseEdges;
  const PtrArray<float> oldValues = creaseEdgeValues;
  auto copies = [&](int32_t v) { return firstCopy[v + 1] - firstCopy[v]; };
  int64_t n = 0;
  for (int32_t i = 0; i < oldValues.count; ++i) {
    const int32_t a = oldEdges[2 * i], b = oldEdges[2 * i + 1];
    if (splitFlags[a] && splitFlags[b])
      continue;
    n += splitFlags[a] ? copies(a) : splitFlags[b] ? copies(b) : 1;
  }
  if (n > INT32_MAX / 2 || !resizeCreaseEdges(int32_t(n)))
    return false;
  int32_t k = 0;
  auto put = [&](int32_t a, int32_t b, float value) {
    creaseEdges[2 * k] = a;
    creaseEdges[2 * k + 1] = b;
    creaseEdgeValues[k++] = value;
  };
  for (int32_t i = 0; i < oldValues.count; ++i) {
    int32_t a = oldEdges[2 * i], b = oldEdges[2 * i + 1];
    if (splitFlags[a] && splitFlags[b])
      continue;
    if (!splitFlags[a] && !splitFlags[b]) {
      put(firstCopy[a], firstCopy[b], oldValues[i]);
      continue;
    }
    if (splitFlags[b])
      std::swap(a, b); // a is the split end
    for (int32_t c = firstCopy[a]; c < firstCopy[a + 1]; ++c)
      put(firstCopy[b], c, oldValues[i]);
  }
  return true;
}

// The pins are appended, so earlier entries stay in front of them.
bool TopologyDescriptor::addBorderCorners() {
  if (!buildHalfEdges() || !countBoundaryEdges())
    return false;
  std::vector<int32_t> border;
  for (int32_t v = 0; v < boundaryEdgeCounts.count; ++v)
    if (boundaryEdgeCounts[v] == 2)
      border.push_back(v);
  return appendCreaseVertices(border.data(), int32_t(border.size()), kPinnedSharpness);
}

// Both arrays are allocated before either member is replaced, so a failure keeps the old ones. The
// new entries are left for the caller to fill.
bool TopologyDescriptor::resizeCreaseVertices(int32_t n) {
  PtrArray<int32_t> v = PtrArray<int32_t>::allocate(n);
  PtrArray<float> s = PtrArray<float>::allocate(n);
  if (n > 0 && (v.empty() || s.empty()))
    return false;
  creaseVertices = std::move(v);
  creaseVertexValues = std::move(s);
  return true;
}

bool TopologyDescriptor::resizeCreaseEdges(int32_t n) {
  if (n > INT32_MAX / 2)
    return false;
  PtrArray<int32_t> e = PtrArray<int32_t>::allocate(2 * n);
  PtrArray<float> s = PtrArray<float>::allocate(n);
  if (n > 0 && (e.empty() || s.empty()))
    return false;
  creaseEdges = std::move(e);
  creaseEdgeValues = std::move(s);
  return true;
}

// A count of zero or less succeeds and changes nothing, so a mesh without a border needs no
// special case.
bool TopologyDescriptor::appendCreaseVertices(const int32_t *vertices, int32_t n, float sharpness) {
  if (n <= 0)
    return true;
  const PtrArray<int32_t> oldVerts = creaseVertices;
  const PtrArray<float> oldValues = creaseVertexValues;
  if (int64_t(oldVerts.count) + n > INT32_MAX || !resizeCreaseVertices(oldVerts.count + n))
    return false;
  std::copy(oldVerts.begin(), oldVerts.end(), creaseVertices.begin());
  std::copy(oldValues.begin(), oldValues.end(), creaseVertexValues.begin());
  std::copy(vertices, vertices + n, creaseVertices.begin() + oldVerts.count);
  std::fill(creaseVertexValues.begin() + oldVerts.count, creaseVertexValues.end(), sharpness);
  return true;
}

} // namespace ZnUtils
