#pragma once
// Previews of the mesh files a scene references (GeomMeshFile): the file is
// opened with the tool's own mesh-file readers and geometry is taken from
// its voxels (its preview voxel, else a thinned sample of its meshes, plus
// a thinned sample of its hair), or only its box. Every failure is silent:
// the geometry then has no preview for that time.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/PtrArray.h"
#include "znutils/znscene/preview/PreviewTypes.h"

namespace ZnUtils {
class MeshFile;
class MeshVoxel;
} // namespace ZnUtils

namespace ZnUtils::Znscene::Preview {

class ZnsceneGeomMeshFile;
struct MeshFileFrame;

struct MeshFilePreviewRequest {
  MeshFilePreviewRequest(const ZnscenePreviewSettings *s, int32_t *content) : settings(s), contentType(content) {}

  const ZnscenePreviewSettings *settings;
  int32_t *contentType; ///< bit 0 set for mesh content, bit 1 for hair
  PtrArray<Vector> vertices;
  PtrArray<int32_t> faces;
  PtrArray<Vector> hairVertices;
  PtrArray<int32_t> hairVertexCounts;
  int32_t probeOnly = 0; ///< only classify the content
  int32_t flipAxis = 0;  ///< 0 none, 1 (x,y,z)->(x,-z,y), 2 (x,y,z)->(x,z,-y)
};

/// 1 when a preview was made (also an empty one), 0 when the file could not
/// be used (not found, no reader, init failed, no voxels).
int loadMeshFilePreview(MeshFilePreviewRequest &request, const CharString &fileName, const CharString &objectPath,
                        double time);

/// Fills frame for the time: the preview lists and their box.
void readMeshFile(ZnsceneGeomMeshFile &geometry, const CharString &fileName, const CharString &objectPath,
                  MeshFileFrame &frame, double time);

} // namespace ZnUtils::Znscene::Preview
