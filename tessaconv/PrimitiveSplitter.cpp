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
  hasTransform_ = voxel->getInstanceTransform(&transform0_, 0.0f) && voxel->getInstanceTransform(&transform1_, 1.0f);
  if (hasTransform_)
    transformScale_ = transformScale(transform0_, transform1_);
}

void PrimitiveSplitter::splitAll(int32_t count, int64_t limit) {
  limit_ = std::max<int64_t>(1, limit);
  done_ = 0;
  order_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    order_[static_cast<size_t>(i)] = i;
  if (progress_)
    progress_->setTotal(count);
  if (count > 0)
    splitRecursive(0, count - 1, 0);
}

void PrimitiveSplitter::splitRecursive(int32_t first, int32_t last, int32_t depth) {
  for (;;) {
    MeshBBox box;
    for (int32_t p = first; p <= last; ++p)
      if (const uint8_t *a = anchor(order_[static_cast<size_t>(p)])) {
        float q[3];
        loadVec3(a, q);
        box.extend(q);
      }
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
    int32_t j = first, i = last, lowCount = 0;
    while (j <= i) {
      const uint8_t *a = anchor(order_[static_cast<size_t>(j)]);
      float q[3] = {0, 0, 0};
      if (a)
        loadVec3(a, q);
      if (q[axis] >= split) {
        std::swap(order_[static_cast<size_t>(j)], order_[static_cast<size_t>(i)]);
        --i;
      } else {
        ++lowCount;
        ++j;
      }
    }
    ++depth;
    splitRecursive(first, first + lowCount - 1, depth);
    first += lowCount;
    if (first > last)
      return;
  }
}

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
