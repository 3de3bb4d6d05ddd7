#include "znutils/previewmesh/PreviewTriangles.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/previewmesh/PreviewMesh.h"
#include "znutils/previewmesh/SimplifyPreviewMesh.h"

namespace ZnUtils {

namespace {

void sampleFaces(const Vector *vertices, const IndexTriple *faces, size_t faceCount, int64_t limit,
                 PreviewTriangles &out) {
  const int64_t total = static_cast<int64_t>(faceCount);
  for (int64_t i = 0; i < total && static_cast<int64_t>(out.faces.size()) < limit; ++i) {
    if (!sampledForPreview(i, total, limit))
      continue;
    const IndexTriple &f = faces[i];
    const int32_t c = static_cast<int32_t>(out.vertices.size());
    for (int k = 0; k < 3; ++k)
      out.vertices.push_back(vertices[f[k]]);
    out.faces.push_back(IndexTriple{{c, c + 1, c + 2}});
    out.sourceFaces.push_back(i);
  }
}

// Meshes of this many faces are copied into the preview's tables on a pool:
// the copy is also the first write to the tables' fresh pages, which costs
// one thread more than the copy itself.
constexpr size_t kParallelCopyFaces = size_t(1) << 20;
constexpr int64_t kCopyChunk = int64_t(1) << 16;

} // namespace

void buildPreviewTriangles(const Vector *vertices, size_t vertexCount, const IndexTriple *faces,
                           size_t faceCount, int previewType, int64_t limit, PreviewTriangles &out) {
  out.vertices.clear();
  out.faces.clear();
  out.sourceFaces.clear();
  if (faceCount == 0 || limit <= 0)
    return;
  if (previewType == kPreviewFaceSampling) {
    sampleFaces(vertices, faces, faceCount, limit, out);
    return;
  }
  if (previewType < kPreviewClustering || previewType > kPreviewCombined)
    return;
  // A preview mesh's tables count in i32.
  if (vertexCount > size_t(INT32_MAX) || faceCount > size_t(INT32_MAX))
    return;
  PreviewMesh mesh;
  // Sized once: growing by doubling would hold the old and the new table
  // at once, and for faces that is the peak of the whole read.
  mesh.vertices.setCountOrThrow(static_cast<int32_t>(vertexCount), true);
  mesh.faces.setCountOrThrow(static_cast<int32_t>(faceCount), true);
  std::unique_ptr<WinThreadManager> pool(faceCount >= kParallelCopyFaces ? createWinThreadManager() : nullptr);
  forEachChunk(pool.get(), 0, static_cast<int64_t>(vertexCount), kCopyChunk, [&](int64_t b, int64_t e, int64_t) {
    std::copy(vertices + b, vertices + e, mesh.vertices.data + b);
  });
  forEachChunk(pool.get(), 0, static_cast<int64_t>(faceCount), kCopyChunk, [&](int64_t b, int64_t e, int64_t) {
    for (int64_t i = b; i < e; ++i)
      std::copy(std::begin(faces[i].v), std::end(faces[i].v), mesh.faces.data[i].v);
  });
  pool.reset();
  const int target = limit > INT32_MAX ? INT32_MAX : static_cast<int>(limit);
  if (!simplifyPreviewMesh(&mesh, previewType, target))
    return;
  Vector *pv = nullptr;
  IndexTriple *pf = nullptr;
  int32_t nv = 0, nf = 0;
  mesh.getArrays(pv, pf, nv, nf, true);
  if (pv && nv > 0)
    out.vertices.assign(pv, pv + nv);
  if (pf && nf > 0)
    out.faces.assign(pf, pf + nf);
  delete[] pv;
  delete[] pf;
}

} // namespace ZnUtils
