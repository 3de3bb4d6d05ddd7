/*
 * Shrinks the channels of a preview voxel in place to the elements a bit mask selects. Each filter
 * checks with covers that the mask is long enough, moves the kept elements forward and lowers
 * numElements; the memory itself is not reallocated.
 */
#include "znutils/meshfile/PreviewFilters.h"

#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"

namespace ZnUtils {

namespace {

bool covers(const MeshBitSet &mask, uint32_t elements) {
  // The bit count is tested for being positive before the cast to unsigned, and the byte size is
  // widened to 64 bits so that multiplying by 8 cannot overflow.
  return mask.bitCount > 0 && uint32_t(mask.bitCount) >= elements &&
         uint64_t(mask.byteSize) * 8 >= elements;
}

/// Moves the selected elements of a channel to its front; returns how many stayed.
uint32_t compact(MeshChannel &c, const MeshBitSet &mask, uint32_t elements) {
  // kept does not pass i, so a move cannot overwrite an element still to be read. With bits 1 and
  // 3 set among four elements, 1 moves to 0, 3 moves to 1 and the result is 2.
  auto *bytes = static_cast<uint8_t *>(c.data);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < elements; ++i)
    if (testBit(mask, i)) {
      if (kept != i)
        std::memmove(bytes + size_t(kept) * c.elementSize, bytes + size_t(i) * c.elementSize, c.elementSize);
      ++kept;
    }
  return kept;
}

} // namespace

void filterPreviewFaces(MeshVoxel *voxel, const MeshBitSet &mask) {
  MeshChannel *faces = voxel ? voxel->getChannel(kChFaces) : nullptr;
  if (!faces || !faces->data || !covers(mask, faces->numElements))
    return;
  uint32_t n = faces->numElements;
  // The face info is compacted with the same mask and count, so entry i still belongs to face i
  // afterwards. An info channel shorter than the faces is left as it is.
  MeshChannel *info = voxel->getChannel(kChFaceInfo);
  if (info && info->data && info->numElements >= n)
    info->numElements = compact(*info, mask, n);
  faces->numElements = compact(*faces, mask, n);
}

void filterPreviewStrands(MeshVoxel *voxel, const MeshBitSet &mask) {
  MeshChannel *verts = voxel ? voxel->getChannel(kChHairVertices) : nullptr;
  MeshChannel *strands = voxel ? voxel->getChannel(kChHairStrands) : nullptr;
  if (!verts || !strands || !verts->data || !strands->data || strands->elementSize < 4 ||
      !covers(mask, strands->numElements))
    return;
  auto *counts = static_cast<uint8_t *>(strands->data);
  auto *vb = static_cast<uint8_t *>(verts->data);
  const size_t vsize = verts->elementSize;
  uint64_t readVertex = 0, keptVertices = 0;
  uint32_t keptStrands = 0;
  for (uint32_t s = 0; s < strands->numElements; ++s) {
    uint32_t n = loadU32(counts + size_t(s) * strands->elementSize);
    // Strand vertex counts that run past the vertices end the walk.
    if (readVertex + n > verts->numElements)
      break;
    // Strand counts 3, 2, 4 with the middle one unselected keep vertices 0 to 2 and move 5 to 8
    // down to 3 to 6. Strands after an early end of the walk are dropped.
    if (testBit(mask, s)) {
      if (keptVertices != readVertex)
        std::memmove(vb + keptVertices * vsize, vb + readVertex * vsize, size_t(n) * vsize);
      if (keptStrands != s)
        std::memmove(counts + size_t(keptStrands) * strands->elementSize,
                     counts + size_t(s) * strands->elementSize, strands->elementSize);
      keptVertices += n;
      ++keptStrands;
    }
    readVertex += n;
  }
  strands->numElements = keptStrands;
  verts->numElements = static_cast<uint32_t>(keptVertices);
}

void filterPreviewParticles(MeshVoxel *voxel, const MeshBitSet &mask) {
  MeshChannel *particles = voxel ? voxel->getChannel(kChParticles) : nullptr;
  if (!particles || !particles->data || !covers(mask, particles->numElements))
    return;
  particles->numElements = compact(*particles, mask, particles->numElements);
}

} // namespace ZnUtils
