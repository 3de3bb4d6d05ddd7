#pragma once
// Per-voxel holder of a point-cloud renderer's cache; the renderer object
// itself is never created by this library.

#include <cstdint>
#include <memory>

#include "znutils/meshfile/SDSphereTree.h"

namespace ZnUtils {

struct PointCloudRenderCache {
  int32_t state = 0;
  std::unique_ptr<SDSphereTree> tree;

  void release() {
    state = 0;
    if (tree)
      tree->clear();
    tree.reset();
  }
};

class PointCloudCache {
public:
  ~PointCloudCache() {
    if (cache)
      cache->release();
  }
  std::unique_ptr<PointCloudRenderCache> cache;
  int32_t numMapChannels = 0;
  void *fileData = nullptr;
};

} // namespace ZnUtils
