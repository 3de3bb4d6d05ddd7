#pragma once
// The preview of a triangle mesh in one call, as every reader and input
// builds it: the mesh goes into a PreviewMesh, is simplified by the chosen
// type and comes back as arrays; or, for face sampling, evenly spaced faces
// are picked.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "znutils/previewmesh/IndexTriple.h"
#include "znutils/previewmesh/PreviewVector.h"

namespace ZnUtils {

/// Even sampling of `limit` out of `total`: element i is taken when
/// floor(limit*i/total) != floor(limit*(i+1)/total). 64-bit products; a
/// limit or total of 0 takes nothing.
inline bool sampledForPreview(int64_t i, int64_t total, int64_t limit) {
  if (total <= 0 || limit <= 0)
    return false;
  return (limit * i) / total != (limit * (i + 1)) / total;
}

struct PreviewTriangles {
  std::vector<Vector> vertices;    ///< three per face: faces share no vertex
  std::vector<IndexTriple> faces;
  std::vector<int64_t> sourceFaces; ///< face sampling only: the input face of each preview face
};

/// Clears `out`, then fills it with the preview of the mesh (faces index
/// vertices, every index in range). kPreviewFaceSampling takes at most
/// `limit` evenly spaced faces; types 1 to 3 simplify to about `limit`
/// faces. An empty mesh, a limit of 0, an unknown type or a failed
/// simplification leave `out` empty.
void buildPreviewTriangles(const Vector *vertices, size_t vertexCount, const IndexTriple *faces,
                           size_t faceCount, int previewType, int64_t limit, PreviewTriangles &out);

} // namespace ZnUtils
