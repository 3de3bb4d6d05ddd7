/*
 * Collects a triangle mesh in growable tables, checks its indices and exports it as plain arrays.
 * addVertex and addFace append without range checks, so isValid has to pass before face indices
 * are used to look up vertices, as the unshared form of getArrays does. Channel triples sit in
 * tables of their own and are matched to faces by position alone.
 */
#include "znutils/previewmesh/PreviewMesh.h"

#include <memory>

namespace ZnUtils {

namespace {

bool channelValid(const LargePageTable<Vector> &channelVertices, const LargePageTable<IndexTriple> &channelFaces,
                  int32_t faceCount) {
  // A channel without vertices counts as absent, so triples in its face table are not looked at.
  if (channelVertices.count == 0)
    return true;
  if (channelFaces.count != faceCount)
    return false;
  for (const IndexTriple &t : channelFaces)
    for (int32_t i : t.v)
      if (i < 0 || i >= channelVertices.count)
        return false;
  return true;
}

} // namespace

PreviewMesh::PreviewMesh() = default;

PreviewMesh::~PreviewMesh() { clear(); }

int PreviewMesh::addVertex(const Vector &p) {
  vertices.appendOrThrow(p);
  return vertices.count - 1;
}

int PreviewMesh::addFace(const IndexTriple &face, const IndexTriple *channel1,
                         const IndexTriple *channel2, int offset) {
  FaceRecord record;
  for (int k = 0; k < 3; ++k)
    record.v[k] = face.v[k] + offset;
  faces.appendOrThrow(record);
  auto addChannel = [offset](LargePageTable<IndexTriple> &table, const IndexTriple *triple) {
    // The -1 is tested before the offset is added. A skipped triple leaves no gap: three faces of
    // which one has no triple give two entries, which channelValid rejects once the channel has
    // vertices.
    if (!triple || triple->v[0] == -1)
      return;
    IndexTriple shifted;
    for (int k = 0; k < 3; ++k)
      shifted.v[k] = triple->v[k] + offset;
    table.appendOrThrow(shifted);
  };
  addChannel(channel1Faces, channel1);
  addChannel(channel2Faces, channel2);
  return faces.count - 1;
}

void PreviewMesh::getArrays(Vector *&outVertices, IndexTriple *&outFaces, int32_t &vertexCount,
                            int32_t &faceCount, bool unshared) const {
  faceCount = faces.count;
  const int64_t vertexTotal = unshared ? int64_t(faces.count) * 3 : vertices.count;
  // Three vertices per face overflow i32 past 715827882 faces: clamp the
  // faces so that the outputs stay consistent.
  if (vertexTotal > INT32_MAX)
    faceCount = INT32_MAX / 3;
  // With 715827883 faces the total is 2147483649, so faceCount drops to 715827882 and this product
  // is 2147483646, which fits.
  vertexCount = unshared ? faceCount * 3 : vertices.count;
  // The unique_ptr frees the vertex array if the allocation of the faces throws.
  std::unique_ptr<Vector[]> madeVertices(vertexCount > 0 ? new Vector[static_cast<size_t>(vertexCount)] : nullptr);
  outFaces = faceCount > 0 ? new IndexTriple[static_cast<size_t>(faceCount)] : nullptr;
  outVertices = madeVertices.release(); // both made: nothing can fail from here on
  for (int32_t f = 0; f < faceCount; ++f) {
    const FaceRecord &r = faces[f];
    for (int k = 0; k < 3; ++k) {
      if (unshared) {
        outVertices[3 * f + k] = vertices[r.v[k]];
        outFaces[f].v[k] = 3 * f + k;
      } else {
        outFaces[f].v[k] = r.v[k];
      }
    }
  }
  if (!unshared)
    for (int32_t i = 0; i < vertexCount; ++i)
      outVertices[i] = vertices[i];
}

void PreviewMesh::clear() {
  vertices.freeMem();
  channel1Vertices.freeMem();
  channel1Faces.freeMem();
  channel2Vertices.freeMem();
  channel2Faces.freeMem();
  faces.freeMem();
  materialIds.freeMem();
}

bool PreviewMesh::isValid() const {
  for (const FaceRecord &f : faces)
    for (int32_t i : f.v)
      if (i < 0 || i >= vertices.count)
        return false;
  return channelValid(channel1Vertices, channel1Faces, faces.count) &&
         channelValid(channel2Vertices, channel2Faces, faces.count);
}

} // namespace ZnUtils
