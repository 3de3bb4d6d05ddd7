/*
 * Halves a permutation of primitives until each range fits the limit, then builds the output voxel
 * of a range on request. A derived class stores the source voxel, reads the transforms and calls
 * splitAll, which fills the piece list through the virtual size, anchor and box methods. Pieces
 * keep only positions in order_, so order_ and the source voxel must stay unchanged until the last
 * piece is built.
 */
#include "tessaconv/PrimitiveSplitter.h"

#include <algorithm>

#include "tessaconv/SplitGeometry.h"
#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

using namespace Split;

float *PrimitiveSplitter::getVoxelBBox(float *buffer, int index) {
  pieces[static_cast<size_t>(index)].box.toFloats(buffer);
  return buffer;
}

MeshVoxel *PrimitiveSplitter::getVoxel(int index, uint64_t *) {
  if (index < 0 || index >= getNumPieces() || !buildOutputVoxel(index))
    return nullptr;
  if (progress_)
    progress_->setProgress(index);
  return pieces[static_cast<size_t>(index)].voxel.get();
}

void PrimitiveSplitter::readTransforms(const MeshVoxel *voxel) {
  transformScale_ = 1.0f;
  // The transform counts only if it can be read at both time 0 and time 1.
  hasTransform_ = voxel->getInstanceTransform(&transform0_, 0.0f) && voxel->getInstanceTransform(&transform1_, 1.0f);
  if (hasTransform_)
    transformScale_ = transformScale(transform0_, transform1_);
}

void PrimitiveSplitter::splitAll(int32_t count, int64_t limit) {
  limit_ = limit;
  done_ = 0;
  order_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    order_[static_cast<size_t>(i)] = i;
  if (progress_)
    progress_->setTotal(count);
  if (count > 0)
    splitRecursive(0, count - 1, 0);
}

// Recurses into the lower half and loops on the upper one. A range 0..9 with 4 primitives below
// the split recurses into 0..3 and continues with 4..9. An empty half produces no piece.
void PrimitiveSplitter::splitRecursive(int32_t first, int32_t last, int32_t depth) {
  for (;;) {
    MeshBBox box;
    for (int32_t p = first; p <= last; ++p)
      if (const uint8_t *a = anchor(order_[static_cast<size_t>(p)])) {
        float q[3];
        loadVec3(a, q);
        box.extend(q);
      }
    // The depth bound ends the cut when points coincide and no plane can separate them, so such a
    // piece may exceed the limit. A single primitive is never cut, whatever its size.
    if (!(first < last && rangeSize(first, last) > limit_ && depth <= kMaxSplitDepth)) {
      const MeshBBox leaf = leafBox(first, last, box);
      if (!isEmptyBox(leaf) && last >= first) {
        pieces.push_back({first, last, leaf, std::make_unique<MeshVoxel>()});
        done_ += last - first + 1;
        if (progress_)
          progress_->setProgress(done_);
      }
      return;
    }
    const int axis = chooseAxis(box);
    const float split = splitValue(box, axis);
    const int32_t lowCount = partitionBelow(order_, first, last, split, [&](int32_t prim) {
      // A primitive without an anchor is sorted as if it lay at the origin; it adds nothing to the
      // box above.
      float q[3] = {0, 0, 0};
      if (const uint8_t *a = anchor(prim))
        loadVec3(a, q);
      return q[axis];
    });
    ++depth;
    splitRecursive(first, first + lowCount - 1, depth);
    first += lowCount;
    if (first > last)
      return;
  }
}

void PrimitiveSplitter::growByWidth(MeshBBox &box, float width) const {
  // A width of 0.5 with a scale of 2 moves each side out by 1.
  const float grow = width * transformScale_;
  for (int k = 0; k < 3; ++k) {
    box.pmin[k] -= grow;
    box.pmax[k] += grow;
  }
}

bool PrimitiveSplitter::gatherPieceChannels(const PieceVoxel &piece, uint32_t perPrimitiveFlag) {
  MeshVoxel &out = *piece.voxel;
  const uint64_t n = static_cast<uint64_t>(piece.last - piece.first + 1);
  const int32_t count = voxel_->numChannels;
  out.freeData();
  if (!out.allocateChannels(count))
    return false;
  // Channels that are neither block nor per-primitive keep just their header. For a piece 40..49,
  // element 3 of a gathered channel comes from source primitive order_[43].
  for (int32_t c = 0; c < count; ++c) {
    const MeshChannel &in = voxel_->channels[c];
    MeshChannel &o = out.channels[c];
    copyHeader(in, o);
    if (!in.data)
      continue;
    if (in.flags & kChannelBlock) {
      if (!allocate(o, in.numElements))
        return false;
      std::memcpy(o.data, in.data, in.dataSize());
    } else if (in.flags & perPrimitiveFlag) {
      if (!allocate(o, n))
        return false;
      for (uint64_t q = 0; q < n; ++q)
        copyElement(in, static_cast<uint64_t>(order_[static_cast<size_t>(piece.first + static_cast<int64_t>(q))]), o,
                    q);
    }
  }
  return true;
}

// Covers both ends of the motion: the point under the first transform, and the moved point under
// the second. Without transforms, x = 1 with velocity 2 spans 1 to 3. Without velocity the second
// transform matters only if it differs from the first.
void PrimitiveSplitter::widenLeaf(MeshBBox &box, const float *p, const float *velocity) const {
  float q[3];
  if (hasTransform_) {
    transformPoint(transform0_, p, q);
    box.extend(q);
  } else {
    box.extend(p);
  }
  if (velocity) {
    const float moved[3] = {p[0] + velocity[0], p[1] + velocity[1], p[2] + velocity[2]};
    if (hasTransform_) {
      transformPoint(transform1_, moved, q);
      box.extend(q);
    } else {
      box.extend(moved);
    }
  } else if (hasTransform_ && transformsDiffer(transform0_, transform1_)) {
    transformPoint(transform1_, p, q);
    box.extend(q);
  }
}

} // namespace ZnUtils
