#pragma once
// The readers' one entry to the preview simplifiers.

namespace ZnUtils {

class PreviewMesh;

/// Preview types of -previewType.
enum PreviewType : int {
  kPreviewFaceSampling = 0, ///< "face_sampling": the readers pick faces themselves
  kPreviewClustering = 1,   ///< "clustering"
  kPreviewEdgeCollapse = 2, ///< "edge_collapse"
  kPreviewCombined = 3,     ///< "combined"
};

/// Reduces mesh to about targetFaces faces with the simplifier of
/// previewType (1, 2 or 3) and returns true. Any other type, or a mesh with
/// an index out of range (a reader fault; see PreviewMesh::isValid) returns
/// false with the mesh untouched. Targets below 0 count as 0. Running out of
/// memory throws std::bad_alloc; the mesh is then left part-way and must be
/// discarded.
bool simplifyPreviewMesh(PreviewMesh *mesh, int previewType, int targetFaces);

} // namespace ZnUtils

using ZnUtils::simplifyPreviewMesh;
