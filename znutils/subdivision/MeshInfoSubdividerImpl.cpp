/*
 * Refines a mesh view in place by uniform Catmull-Clark steps. subdivide checks the options and
 * the result size, repairs the geometry, runs one job over the geometry and the map channels, and
 * then hands over the channel arrays. writeBackGeometry comes last and needs the refined result:
 * it traces each refined face to its base polygon to carry over source face numbers and material
 * ids. A std::bad_alloc raised inside subdivide's try block comes back as an error.
 */
#include "znutils/subdivision/MeshInfoSubdividerImpl.h"

#include <memory>
#include <new>
#include <vector>

#include "znutils/subdivision/GeometryDescriptor.h"
#include "znutils/subdivision/MultiThreadedSubdivision.h"
#include "znutils/subdivision/RefinementResult.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

namespace {

constexpr const char *kContext = "MeshInfoSubdivider::subdivide";
/// Three bits per triangle, ten per word: 3 (edges 0 and 1 shown) for the
/// first triangle of each quad, 6 (edges 1 and 2) for the second.
constexpr int32_t kQuadPairVisibility = 0x33CF3CF3;
/// Refined quads of one call, over all its topologies: about 14 GB.
constexpr int64_t kMaxRefinedQuads = int64_t(1) << 26;

struct ManagerDeleter {
  void operator()(WinThreadManager *m) const { WinThreadManager::deleteManager(m); }
};

ErrorCode outOfMemory() { return ErrorCode(kContext, -1, "Out of memory"); }

} // namespace

MeshInfoSubdivider *createMeshInfoSubdivider() { return new (std::nothrow) MeshInfoSubdividerImpl(); }

ErrorCode MeshInfoSubdividerImpl::subdivide(ThreadManager *manager) {
  if (!optionsSet || !options.mesh)
    return ErrorCode(kContext, -1, "No mesh to subdivide");
  // The refiner stores the level in four bits, where 16 would become 0.
  if (options.level < kMinSubdivisionLevel || options.level > kMaxSubdivisionLevel)
    return ErrorCode(kContext, -1, "Subdivision level %d is outside %d to %d", int(options.level),
                     int(kMinSubdivisionLevel), int(kMaxSubdivisionLevel));
  MeshInfoSubdiv *view = options.mesh;
  if (view->getNumFaces() <= 0 || view->getNumPolygons() <= 0)
    return {};
  try {
    GeometryDescriptor geometry(view);
    if (!geometry.isValid())
      return ErrorCode(kContext, -1, "The polygons of the mesh do not match its triangles");
    // Every topology (the geometry and each map channel) refines to the
    // same number of quads; refining costs about 200 bytes per quad.
    const int64_t refinedFaces = refinedFaceCount(geometry, options.level);
    const int64_t topologies = int64_t(view->getNumMapChannels()) + 1;
    // The first test also protects the second: refinedFaceCount can return values near 2^42, and
    // multiplying those by the topology count could overflow 64 bits. INT32_MAX / 6 is the largest
    // quad count whose six triangle indices per quad still fit a 32-bit count.
    if (refinedFaces > INT32_MAX / 6 || refinedFaces * topologies > kMaxRefinedQuads)
      return ErrorCode(kContext, -1, "Level %d would make %lld quads in each of %lld topologies, more than %lld",
                       int(options.level), (long long)refinedFaces, (long long)topologies,
                       (long long)kMaxRefinedQuads);
    if (options.preserveGeomBorders && !geometry.addBorderCorners())
      return outOfMemory();
    if (geometry.makeManifold() == TopologyDescriptor::Repair::kOutOfMemory)
      return outOfMemory();

    std::unique_ptr<WinThreadManager, ManagerDeleter> ownManager;
    if (!manager) {
      ownManager.reset(createWinThreadManager());
      manager = ownManager.get();
    }
    // The items read geometry.edgeGroups concurrently in preserveMapBorders, so the groups are
    // built before the job starts.
    if (options.subdivideUVs && (!geometry.buildHalfEdges() || !geometry.buildEdgeGroups()))
      return outOfMemory();

    RefinementResult geometryResult;
    const int32_t numChannels = view->getNumMapChannels();
    MultiThreadedSubdivision job(*this, geometry, geometryResult, numChannels);
    job.run(manager, numChannels + 1, 0, nullptr, 1);
    // The refined channel arrays wait in channelResults until this check, so a rejected geometry
    // does not leave the view with refined channels on unrefined faces.
    if (!job.geometryRefined)
      return ErrorCode(kContext, -1, "The refiner rejected the topology of the mesh");
    for (int32_t i = 0; i < numChannels; ++i) {
      MultiThreadedSubdivision::ChannelResult &r = job.channelResults[size_t(i)];
      if (r.refined) {
        view->getMapChannel(i)->setVerts(r.verts);
        view->getMapChannel(i)->setFaces(r.faces);
      }
    }
    return writeBackGeometry(geometry, geometryResult);
  } catch (const std::bad_alloc &) {
    return outOfMemory();
  }
}

ErrorCode MeshInfoSubdividerImpl::writeBackGeometry(GeometryDescriptor &geometry, RefinementResult &result) {
  MeshInfoSubdiv *view = options.mesh;
  const OpenSubdiv::Far::TopologyRefiner &refiner = *result.refiner;
  const int maxLevel = refiner.GetMaxLevel();
  PtrArray<int32_t> triangles = lastLevelTriangles(result);
  const int32_t nf = refiner.GetLevel(maxLevel).GetNumFaces();
  const int32_t nt = 2 * nf;
  if (nf && triangles.empty())
    return outOfMemory();

  // Base polygon of each last-level face, followed down the parent links.
  std::vector<int32_t> base(size_t(refiner.GetLevel(1).GetNumFaces()));
  for (size_t f = 0; f < base.size(); ++f)
    base[f] = refiner.GetLevel(1).GetFaceParentFace(int(f));
  // Each pass replaces base by the polygons of the next level's faces. If face 9 of level 2 has
  // parent 2 and base[2] is 5, next[9] becomes 5.
  for (int level = 2; level <= maxLevel; ++level) {
    const auto &lv = refiner.GetLevel(level);
    std::vector<int32_t> next(size_t(lv.GetNumFaces()));
    for (size_t f = 0; f < next.size(); ++f)
      next[f] = base[size_t(lv.GetFaceParentFace(int(f)))];
    base.swap(next);
  }

  const MeshPolygon *polygons = geometry.getPolygons();
  const int32_t np = geometry.getNumPolygons();
  std::vector<int32_t> number(static_cast<size_t>(np));
  for (int32_t p = 0, n = 0; p < np; ++p) {
    number[size_t(p)] = n;
    // A quad takes two numbers and any other polygon one, so polygons with 4, 3 and 4 corners
    // start at 0, 2 and 3.
    n += polygons[p].numVerts == 4 ? 2 : 1;
  }
  PtrArray<int32_t> sourceFaces = PtrArray<int32_t>::allocate(nt);
  const int32_t *oldIds = view->getMaterialIDs();
  PtrArray<int32_t> ids;
  if (oldIds && np > 0)
    ids = PtrArray<int32_t>::allocate(nt);
  // Ten triangles are five whole quads, so each word starts with the first triangle of a quad and
  // one constant fits all words. For 24 triangles, 24 / 10 + 1 gives 3 words.
  PtrArray<int32_t> visibility = PtrArray<int32_t>::allocate(nt / 10 + 1);
  if (sourceFaces.count != nt || (oldIds && np > 0 && ids.count != nt) || visibility.empty())
    return outOfMemory();
  for (int32_t f = 0; f < nf; ++f) {
    const int32_t b = base[size_t(f)];
    sourceFaces[2 * f] = number[size_t(b)];
    sourceFaces[2 * f + 1] = number[size_t(b)] + 1;
    // Both triangles take the material of the base polygon's first triangle.
    if (!ids.empty())
      ids[2 * f] = ids[2 * f + 1] = oldIds[polygons[b].tris[0]];
  }
  for (int32_t &w : visibility)
    w = kQuadPairVisibility;

  // The lookups through polygons and oldIds are finished and this method's error returns lie
  // above, so the view's geometry can be overwritten from here on.
  view->freePolygons();
  view->setVerts(result.refinedVerts);
  view->setFaces(triangles);
  view->setSourceFaces(sourceFaces);
  view->setVelocities(result.refinedVelocities);
  view->computeNormals();
  view->normalsDone();
  if (view->getMaterialIDs())
    view->setMaterialIDs(ids);
  view->setEdgeVisibility(visibility);
  view->updateDone();
  return {};
}

} // namespace ZnUtils
