/*
 * Subdivides a voxel through a mesh view: the view is built over the voxel's channels, the
 * subdivider changes the view, and the view is written back. The voxel is written only in that
 * last step, so an error that leaves the view on the voxel's own arrays returns without a write.
 * An ErrorCode tests true when it holds an error; an empty one means success.
 */
#include "znutils/subdivision/SubdivideVoxel.h"

#include <memory>

#include "znutils/subdivision/MeshInfoSubdivider.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/views/MeshVoxelMeshInfo.h"

namespace ZnUtils {

namespace {

constexpr const char *kContext = "subdivideVoxel";

bool hasData(const MeshVoxel &voxel, uint16_t id) {
  const MeshChannel *c = voxel.getChannel(id);
  return c && c->data;
}

/// True while the view still shows the voxel's own arrays: nothing was
/// changed, so there is nothing to write back.
bool untouched(MeshVoxelMeshInfo &view, const MeshVoxel &voxel) {
  // Array addresses are compared, not contents. A map channel in the view that the voxel lacks
  // counts as a change too.
  if (view.verts.data != voxel.getVerticesData() || view.faces.data != voxel.getFacesData())
    return false;
  for (MeshVoxelMapChannel *m : view.mapChannels) {
    const MeshChannel *v = voxel.getChannel(uint16_t(kChMapVertexBase + m->channelIndex));
    if (!v || v->data != m->verts.data)
      return false;
  }
  return true;
}

} // namespace

ErrorCode subdivideVoxel(MeshVoxel &voxel, const SubdivisionSettings &settings, ThreadManager *manager) {
  if (!hasData(voxel, kChVertices) || !hasData(voxel, kChFaces))
    return {};
  MeshVoxelMeshInfo view;
  if (ErrorCode e = buildFromVoxel(view, voxel))
    return ErrorCode::chain(e, kContext, e.getCode(), "The voxel cannot be subdivided");

  SubdividerOptions options;
  options.mesh = &view;
  options.scheme = settings.scheme;
  options.level = settings.level;
  options.mapBorderMode = settings.mapBorderMode;
  options.preserveGeomBorders = settings.preserveGeomBorders;
  options.subdivideUVs = settings.subdivideUVs;

  std::unique_ptr<MeshInfoSubdivider> subdivider(createMeshInfoSubdivider());
  if (!subdivider)
    return ErrorCode(kContext, -1, "Out of memory");
  subdivider->setOptions(options);
  ErrorCode result = subdivider->subdivide(manager);
  // The options point at view, so the subdivider goes first and view outlives it.
  subdivider.reset();
  if (result && untouched(view, voxel))
    return ErrorCode::chain(result, kContext, result.getCode(), "The voxel was left unchanged");
  // Reached also with an error in result: the repaired mesh is stored first and the error reported
  // afterwards.
  ErrorCode written = writeToVoxel(view, voxel);
  if (written)
    return ErrorCode::chain(written, kContext, written.getCode(), "The subdivided mesh could not be stored");
  if (result)
    return ErrorCode::chain(result, kContext, result.getCode(), "The mesh was repaired but not subdivided");
  return {};
}

} // namespace ZnUtils
