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
/// previewType (1, 2 or 3) and returns true. Any other type, a failed
/// allocation of the simplifier, or a mesh with an index out of range (a
/// reader fault; see PreviewMesh::isValid) returns false with the mesh
/// untouched; memory running out while simplifying returns false with the
/// mesh empty. Targets below 0 count as 0.
bool simplifyPreviewMesh(PreviewMesh *mesh, int previewType, int targetFaces);

} // namespace ZnUtils

using ZnUtils::simplifyPreviewMesh;
