/*
 * Gives one map channel its own polygon topology and its own creases, so that it can be refined
 * apart from the mesh. buildChannelPolygons must run first, as later steps read channelPolygons,
 * and indicesInRange must pass before a step uses a channel index as an array subscript.
 * transferCorners, transferCreases and preserveMapBorders then carry sharpness and seams over from
 * the geometry, while pinAllVertices is the alternative that ignores it. The geometry descriptor
 * is only read here.
 */
#include "znutils/subdivision/MapChannelDescriptor.h"

#include <algorithm>
#include <vector>

#include "znutils/subdivision/GeometryDescriptor.h"

namespace ZnUtils {

namespace {
constexpr float kSharpnessEpsilon = 1e-6f;

// Compares the vertex pair and ignores polygon and corner, so equal_range returns every half-edge
// that lies on one mesh edge.
bool lessEdge(const HalfEdge &a, const HalfEdge &b) {
  return a.lowVertex != b.lowVertex ? a.lowVertex < b.lowVertex : a.highVertex < b.highVertex;
}
} // namespace

MapChannelDescriptor::MapChannelDescriptor(MeshInfoSubdiv *view, MapChannelBase *mapChannel)
    : TopologyDescriptor(view), channel(mapChannel) {}

void MapChannelDescriptor::commitTopology() {
  channel->setVerts(splitVerts);
  channel->setFaces(splitFaces);
  split = true;
}

bool MapChannelDescriptor::buildChannelPolygons() {
  const int32_t np = mesh->getNumPolygons();
  const MeshPolygon *polygons = mesh->getPolygons();
  if (!channelPolygons.setCount(np, true) || !channelLoops.setCount(numFaceVerts, true))
    return false;
  // Holds the channel vertex last seen for each mesh vertex. It is not reset between polygons,
  // because each polygon's triangles rewrite the entries its loop reads. With triangles (4, 5, 6)
  // and (4, 6, 7) paired with channel faces (10, 11, 12) and (10, 12, 13), the loop 4, 5, 6, 7
  // becomes 10, 11, 12, 13.
  std::vector<int32_t> map(size_t(std::max(mesh->getNumVerts(), 0)), -1);
  const int32_t *meshTris = mesh->getFaces();
  const int32_t *mapTris = channel->getFaces();
  int32_t offset = 0;
  for (int32_t p = 0; p < np; ++p) {
    const MeshPolygon &poly = polygons[p];
    for (int32_t k = 0; k < poly.numVerts - 2; ++k) {
      const int32_t t = poly.tris[k];
      for (int32_t c = 0; c < 3; ++c)
        map[size_t(meshTris[3 * t + c])] = mapTris[3 * t + c];
    }
    // The polygon points into channelLoops and shares the mesh polygon's tris, so neither array
    // may be moved or freed while it is in use.
    channelPolygons[p] = MeshPolygon{poly.numVerts, channelLoops.data + offset, poly.tris};
    for (int32_t j = 0; j < poly.numVerts; ++j)
      channelLoops[offset + j] = map[size_t(poly.verts[j])];
    offset += poly.numVerts;
  }
  return true;
}

bool MapChannelDescriptor::indicesInRange() {
  const int32_t nv = getNumVertices(), nt = getNumTriangles();
  const int32_t *triangles = getTriangles();
  if (nv < 0 || nt < 0 || (nt && !triangles))
    return false;
  // The counter is 64-bit because three corners per triangle can pass the int32 range.
  for (int64_t i = 0; i < int64_t(nt) * 3; ++i)
    if (triangles[i] < 0 || triangles[i] >= nv)
      return false;
  for (int32_t i = 0; i < channelLoops.count; ++i)
    if (channelLoops[i] < 0 || channelLoops[i] >= nv)
      return false;
  return true;
}

bool MapChannelDescriptor::transferCorners(GeometryDescriptor &geometry) {
  if (geometry.creaseVertexValues.empty())
    return true;
  const int32_t nv = getNumVertices();
  std::vector<float> channelSharpness(size_t(nv), 0.0f);
  for (int32_t i = 0; i < creaseVertices.count; ++i)
    channelSharpness[size_t(creaseVertices[i])] = creaseVertexValues[i];
  std::vector<float> meshSharpness(size_t(mesh->getNumVerts()), 0.0f);
  for (int32_t i = 0; i < geometry.creaseVertices.count; ++i)
    meshSharpness[size_t(geometry.creaseVertices[i])] = geometry.creaseVertexValues[i];
  const int32_t *meshTris = mesh->getFaces();
  const int32_t *mapTris = getTriangles();
  for (int64_t i = 0; i < int64_t(getNumTriangles()) * 3; ++i) {
    // Corner i of the mesh triangles pairs with corner i of the channel faces. A map vertex shared
    // by mesh vertices of sharpness 0.5 and 2 ends with 2.
    float &s = channelSharpness[size_t(mapTris[i])];
    s = std::max(s, meshSharpness[size_t(meshTris[i])]);
  }
  // Counts with the same threshold as the fill loop below, so k ends exactly at the new size.
  const auto n = std::count_if(channelSharpness.begin(), channelSharpness.end(),
                               [](float s) { return s > kSharpnessEpsilon; });
  if (!resizeCreaseVertices(int32_t(n)))
    return false;
  int32_t k = 0;
  for (int32_t v = 0; v < nv; ++v)
    if (channelSharpness[size_t(v)] > kSharpnessEpsilon) {
      creaseVertices[k] = v;
      creaseVertexValues[k++] = channelSharpness[size_t(v)];
    }
  return true;
}

bool MapChannelDescriptor::transferCreases(GeometryDescriptor &geometry) {
  const PtrArray<int32_t> &edges = geometry.creaseEdges;
  const PtrArray<float> &values = geometry.creaseEdgeValues;
  if (values.empty() || edges.count != 2 * values.count)
    return true;
  std::vector<HalfEdge> meshEdges;
  meshEdges.reserve(size_t(numFaceVerts));
  const MeshPolygon *polygons = mesh->getPolygons();
  for (int32_t p = 0, np = mesh->getNumPolygons(); p < np; ++p)
    for (int32_t j = 0; j < polygons[p].numVerts; ++j) {
      const int32_t a = polygons[p].verts[j], b = polygons[p].verts[(j + 1) % polygons[p].numVerts];
      meshEdges.push_back({std::min(a, b), std::max(a, b), p, j});
    }
  std::sort(meshEdges.begin(), meshEdges.end(), lessEdge);
  std::vector<int32_t> outEdges;
  std::vector<float> outValues;
  for (int32_t k = 0; k < values.count; ++k) {
    const int32_t a = edges[2 * k], b = edges[2 * k + 1];
    const HalfEdge key{std::min(a, b), std::max(a, b), 0, 0};
    const auto [lo, hi] = std::equal_range(meshEdges.begin(), meshEdges.end(), key, lessEdge);
    // One crease edge yields a channel edge for each polygon that contains it. If mesh edge 3-8 of
    // sharpness 2 lies in two polygons whose loops name it 20-21 and 36-35, both pairs are written
    // with 2.
    for (auto e = lo; e != hi; ++e) {
      const MeshPolygon &loop = channelPolygons[e->polygon];
      outEdges.push_back(loop.verts[e->corner]);
      outEdges.push_back(loop.verts[(e->corner + 1) % loop.numVerts]);
      outValues.push_back(values[k]);
    }
  }
  if (outValues.size() > size_t(INT32_MAX / 2) || !resizeCreaseEdges(int32_t(outValues.size())))
    return false;
  std::copy(outEdges.begin(), outEdges.end(), creaseEdges.begin());
  std::copy(outValues.begin(), outValues.end(), creaseEdgeValues.begin());
  return true;
}

bool MapChannelDescriptor::preserveMapBorders(GeometryDescriptor &geometry, int32_t mode) {
  std::vector<int32_t> pinned;
  if (mode == 1) {
    std::vector<uint8_t> marked(size_t(getNumVertices()), 0);
    for (const EdgeGroup &g : geometry.edgeGroups) {
      if (g.numHalfEdges != 2)
        continue;
      const HalfEdge &A = g.first[0], &B = g.first[1];
      const MeshPolygon &la = channelPolygons[A.polygon], &lb = channelPolygons[B.polygon];
      const int32_t a0 = la.verts[A.corner], a1 = la.verts[(A.corner + 1) % la.numVerts];
      const int32_t b0 = lb.verts[B.corner], b1 = lb.verts[(B.corner + 1) % lb.numVerts];
      // Neighbouring loops run along a shared edge in opposite directions. With A going 20 to 21,
      // B going 21 to 20 means the map is joined, while 36 to 35 means it is cut and all four
      // vertices are marked.
      if (a0 != b1 || a1 != b0)
        for (int32_t v : {a0, a1, b0, b1})
          marked[size_t(v)] = 1;
    }
    for (size_t v = 0; v < marked.size(); ++v)
      if (marked[v])
        pinned.push_back(int32_t(v));
  } else if (mode == 2) {
    // After a split the old table names vertices from before it; the open
    // edges are taken from the split loops instead.
    if (split)
      halfEdges.freeMem();
    edgeGroups.freeMem();
    if (!buildHalfEdges() || !buildEdgeGroups())
      return false;
    // A vertex between two open edges is pushed twice, so pinned can hold duplicates here, unlike
    // in mode 1.
    for (const EdgeGroup &g : edgeGroups)
      if (g.numHalfEdges == 1) {
        pinned.push_back(g.first->lowVertex);
        pinned.push_back(g.first->highVertex);
      }
  }
  return appendCreaseVertices(pinned.data(), int32_t(pinned.size()), kPinnedSharpness);
}

bool MapChannelDescriptor::pinAllVertices() {
  const int32_t nv = getNumVertices();
  if (!resizeCreaseVertices(nv))
    return false;
  for (int32_t v = 0; v < nv; ++v) {
    creaseVertices[v] = v;
    creaseVertexValues[v] = kPinnedSharpness;
  }
  return true;
}

} // namespace ZnUtils
