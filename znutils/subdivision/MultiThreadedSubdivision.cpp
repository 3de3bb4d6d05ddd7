/*
 * Runs each topology's refinement as one item of a parallel loop. processItem takes the index
 * equal to the channel count as the geometry and passes the others to refineMapChannel. Results
 * need no lock because each item writes its own slot of channelResults, or geometryRefined and
 * geometryResult, and the vector keeps its size during the job.
 */
#include "znutils/subdivision/MultiThreadedSubdivision.h"

#include <new>

#include "znutils/subdivision/GeometryDescriptor.h"
#include "znutils/subdivision/MapChannelDescriptor.h"
#include "znutils/subdivision/MeshInfoSubdividerImpl.h"

namespace ZnUtils {

MultiThreadedSubdivision::MultiThreadedSubdivision(MeshInfoSubdividerImpl &s, GeometryDescriptor &g,
                                                   RefinementResult &r, int32_t numMapChannels)
    : subdivider(s), geometry(g), geometryResult(r), channelResults(size_t(numMapChannels)) {}

void MultiThreadedSubdivision::processItem(int index, StopCode *, int, int) {
  // A worker must not let an exception escape: a failed item keeps its
  // topology's data unchanged.
  try {
    const SubdividerOptions &o = subdivider.options;
    if (index == int(channelResults.size())) {
      // A std::bad_alloc here leaves geometryRefined false, which subdivide turns into an error.
      geometryRefined = refineTopology(geometry, geometryResult, o.level, subdivider.boundaryInterpolation) &&
                        interpolateLevels(geometry, geometryResult);
      return;
    }
    refineMapChannel(index);
  } catch (const std::bad_alloc &) {
  }
}

void MultiThreadedSubdivision::refineMapChannel(int32_t index) {
  const SubdividerOptions &o = subdivider.options;
  MeshInfoSubdiv *view = o.mesh;
  MapChannelBase *channel = view->getMapChannel(index);
  // Mesh triangle t is paired with channel face t, so unequal counts cannot be matched. An early
  // return leaves refined false, and subdivide then skips this channel.
  if (!channel || channel->getChannelIndex() < 0 || channel->getNumFaces() != view->getNumFaces() ||
      channel->getNumVerts() < 0)
    return;
  MapChannelDescriptor d(view, channel);
  if (!d.buildChannelPolygons() || !d.indicesInRange())
    return;
  if (d.makeManifold() == TopologyDescriptor::Repair::kOutOfMemory)
    return;
  // preserveMapBorders reads geometry.edgeGroups, which subdivide prepares for the job only when
  // subdivideUVs is set.
  const bool pinned = o.subdivideUVs ? d.transferCorners(geometry) && d.transferCreases(geometry) &&
                                           d.preserveMapBorders(geometry, o.mapBorderMode)
                                     : d.pinAllVertices();
  if (!pinned)
    return;
  RefinementResult r;
  if (!refineTopology(d, r, o.level, subdivider.boundaryInterpolation) || !interpolateLevels(d, r))
    return;
  PtrArray<int32_t> faces = lastLevelTriangles(r);
  if (faces.empty())
    return;
  ChannelResult &out = channelResults[size_t(index)];
  out.verts = r.refinedVerts;
  out.faces = std::move(faces);
  out.refined = true;
}

} // namespace ZnUtils
