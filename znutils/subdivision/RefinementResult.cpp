/*
 * Wraps OpenSubdiv: it turns a descriptor's polygons and creases into a refiner and carries vertex
 * data down to the last level. The calls go refineTopology, interpolateLevels, lastLevelTriangles,
 * passing one RefinementResult along; the later two dereference result.refiner, so refineTopology
 * must have succeeded. refinedFaceCount needs no refiner and predicts the size beforehand.
 */
#include "znutils/subdivision/RefinementResult.h"

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "znutils/subdivision/TopologyDescriptor.h"

namespace ZnUtils {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

namespace {

/// One vector of a primvar buffer with the operations the primvar refiner
/// needs.
struct PrimvarPoint {
  // Points into the buffer, so Clear and AddWithWeight write through even when operator[] has
  // returned a temporary.
  Vector *v;
  void Clear() { v->x = v->y = v->z = 0.0f; }
  void AddWithWeight(const PrimvarPoint &src, float w) {
    v->x += w * src.v->x;
    v->y += w * src.v->y;
    v->z += w * src.v->z;
  }
};

struct PrimvarBuffer {
  Vector *data;
  PrimvarPoint operator[](int i) const { return {data + i}; }
};

/// Interpolates `source` through levels 1 to L into `last` (the last
/// level's count of vectors); intermediate levels share one array.
bool interpolate(const Far::TopologyRefiner &refiner, Vector *source, Vector *last) {
  const int maxLevel = refiner.GetMaxLevel();
  // Level 0 lives in source and the final level in last, so temp holds only what is between. A
  // cube at level 2 has 8, 26 and 98 vertices, which leaves 26; at level 1 nothing is left, and an
  // empty temp is then no failure.
  const int64_t middle = int64_t(refiner.GetNumVerticesTotal()) - refiner.GetLevel(0).GetNumVertices() -
                         refiner.GetLevel(maxLevel).GetNumVertices();
  PtrArray<Vector> temp = PtrArray<Vector>::allocate(int32_t(middle));
  if (middle > 0 && temp.empty())
    return false;
  Far::PrimvarRefiner primvar(refiner);
  PrimvarBuffer src{source};
  Vector *free = temp.data;
  // Each level reads the one before it, so src moves to the level just written and free moves past
  // it.
  for (int level = 1; level < maxLevel; ++level) {
    PrimvarBuffer dst{free};
    primvar.Interpolate(level, src, dst);
    src = dst;
    free += refiner.GetLevel(level).GetNumVertices();
  }
  PrimvarBuffer dst{last};
  primvar.Interpolate(maxLevel, src, dst);
  return true;
}

} // namespace

int64_t refinedFaceCount(TopologyDescriptor &descriptor, int32_t level) {
  const MeshPolygon *polygons = descriptor.getPolygons();
  int64_t quads = 0;
  for (int32_t p = 0, n = descriptor.getNumPolygons(); p < n; ++p)
    quads += polygons[p].numVerts;
  // The first step is counted above, so level - 1 steps remain: a cube at level 3 gives 24 * 4 * 4
  // = 384. Stopping at 2^40 keeps the product inside 64 bits, and subdivide rejects such a size
  // anyway.
  for (int32_t l = 1; l < level && quads < (int64_t(1) << 40); ++l)
    quads *= 4;
  return quads;
}

bool refineTopology(TopologyDescriptor &descriptor, RefinementResult &result, int32_t level,
                    int32_t boundaryInterpolation) {
  const int32_t np = descriptor.getNumPolygons();
  const MeshPolygon *polygons = descriptor.getPolygons();
  // The library's descriptor holds plain pointers, so these arrays are kept in result and not in
  // locals.
  result.faceSizes = PtrArray<int32_t>::allocate(np);
  result.faceVertIndices = PtrArray<int32_t>::allocate(descriptor.numFaceVerts);
  if ((np && result.faceSizes.empty()) || (descriptor.numFaceVerts && result.faceVertIndices.empty()))
    return false;
  int32_t k = 0;
  for (int32_t p = 0; p < np; ++p) {
    result.faceSizes[p] = polygons[p].numVerts;
    for (int32_t j = 0; j < polygons[p].numVerts; ++j)
      result.faceVertIndices[k++] = polygons[p].verts[j];
  }

  Far::TopologyDescriptor &d = result.farDescriptor;
  d = Far::TopologyDescriptor();
  d.numVertices = descriptor.getNumVertices();
  d.numFaces = np;
  d.numVertsPerFace = result.faceSizes.data;
  d.vertIndicesPerFace = result.faceVertIndices.data;
  d.numCreases = descriptor.creaseEdgeValues.count;
  d.creaseVertexIndexPairs = descriptor.creaseEdges.data;
  d.creaseWeights = descriptor.creaseEdgeValues.data;
  d.numCorners = descriptor.creaseVertexValues.count;
  d.cornerVertexIndices = descriptor.creaseVertices.data;
  d.cornerWeights = descriptor.creaseVertexValues.data;
  result.uniformOptions = Far::TopologyRefiner::UniformOptions(level);

  Sdc::Options sdc;
  sdc.SetVtxBoundaryInterpolation(Sdc::Options::VtxBoundaryInterpolation(boundaryInterpolation));
  Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options options(Sdc::SCHEME_CATMARK, sdc);
  options.validateFullTopology = false;
  result.refiner.reset(Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(d, options));
  if (!result.refiner)
    return false;
  result.refiner->RefineUniform(result.uniformOptions);
  return true;
}

bool interpolateLevels(TopologyDescriptor &descriptor, RefinementResult &result) {
  const Far::TopologyRefiner &refiner = *result.refiner;
  const int maxLevel = refiner.GetMaxLevel();
  if (maxLevel == 0)
    return true;
  const int32_t lastCount = refiner.GetLevel(maxLevel).GetNumVertices();
  const int32_t extra = descriptor.getNumExtraVertices();
  result.refinedVerts = PtrArray<Vector>::allocate(lastCount + extra);
  // interpolate fills the first lastCount entries; the extra ones follow, such as the one a map
  // channel asks for.
  if (result.refinedVerts.count != lastCount + extra ||
      !interpolate(refiner, descriptor.getVertices(), result.refinedVerts.data))
    return false;
  if (descriptor.getNumVelocities() == descriptor.getNumVertices() && descriptor.getNumVelocities() > 0) {
    result.refinedVelocities = PtrArray<Vector>::allocate(lastCount);
    if (result.refinedVelocities.count != lastCount ||
        !interpolate(refiner, descriptor.getVelocities(), result.refinedVelocities.data))
      return false;
  }
  return true;
}

PtrArray<int32_t> lastLevelTriangles(const RefinementResult &result) {
  const Far::TopologyLevel &last = result.refiner->GetLevel(result.refiner->GetMaxLevel());
  const int32_t nf = last.GetNumFaces();
  PtrArray<int32_t> tris = PtrArray<int32_t>::allocate(6 * nf);
  if (tris.count != 6 * nf)
    return {};
  // Every refined Catmull-Clark face is a quad, so v[3] exists. Quad 4, 7, 9, 5 gives (4, 7, 9)
  // and (4, 9, 5), which puts the shared diagonal on edge 2 of the first and edge 0 of the second.
  // kQuadPairVisibility hides exactly those edges, so the corner order and the mask must change
  // together.
  for (int32_t f = 0; f < nf; ++f) {
    const Far::ConstIndexArray v = last.GetFaceVertices(f);
    int32_t *t = tris.data + 6 * f;
    t[0] = v[0], t[1] = v[1], t[2] = v[2];
    t[3] = v[0], t[4] = v[2], t[5] = v[3];
  }
  return tris;
}

} // namespace ZnUtils
